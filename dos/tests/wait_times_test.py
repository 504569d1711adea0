"""The keyboard programs' millisecond wait, measured in emulators.

Runs WAITTIME.COM (WaitTime.cpp) in QEMU, whose SeaBIOS leaves channel 0 of
the timer in mode 2, and in DOSBox, whose BIOS leaves it in mode 3, each as
found and with channel 0 at 1 kHz, and checks what it measured: every wait
lasts its time (no less, and at most half a millisecond more, the cost of
the call in a slow emulator), whatever channel 0 does, with interrupts
enabled or disabled, and leaves the interrupt flag as it found it; a
status poll bounded by 20 ms whose match never comes lasts as long, with
one read a millisecond and one at the start; and
Ctltest's 10 ms wait takes the same time in both emulators, within a
millisecond.

    wait_times_test.py WAITTIME.COM EMULATORS_DIR

Ends with status 77 (skipped) when QEMU or DOSBox is not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

CLOCK_KHZ = 1193.182  # the 8254's input clock
SLOWER_MOST_MS = 0.5  # what a wait may take beyond its time
# What a bounded status poll may take beyond its bound: one stopwatch runs
# through the whole poll, so the cost of a call comes once, not once a
# millisecond (a stopwatch started anew for each millisecond made a 20 ms
# poll take 20.28 ms in DOSBox).
POLL_SLOWER_MOST_MS = 0.1
# Ticks the emulator's timer interrupt lost while the host was busy: QEMU
# delivered 489 ticks of 1 ms for a 500 ms wait on a loaded machine. A wait
# that ignores the divisor is off by a factor of ten or more, far beyond this.
TICK_SLACK = 0.10
SAME_WITHIN_MS = 1.0  # the same wait in two emulators
CTLTEST_WAIT_MS = 10  # kbd/tools/Ctltest.cpp: CommandByteSettle_ms

SINGLE = re.compile(
    r"^(wait|poll) (\d+) ms, interrupts (on|off): (\d+) clocks, (?:(\d+) reads, )?"
    r"flag (kept|changed)$"
)
RUN = re.compile(
    r"^wait (\d+) ms x (\d+), interrupts on: (\d+) ticks, flag (kept|changed)$"
)


def run(emulators, emulator, com, args, work):
    out = os.path.join(work, f"{emulator}-{args or 'found'}")
    command = [
        "bash",
        os.path.join(emulators, emulator, "run.sh"),
        "--com",
        com,
        "--out",
        out,
        "--timeout",
        "90",
    ]
    if args:
        command += ["--args", args]
    subprocess.run(command, check=True)
    with open(os.path.join(out, "outcome"), encoding="utf-8") as f:
        outcome = f.read().strip()
    with open(os.path.join(out, "screen.txt"), encoding="utf-8") as f:
        screen = f.read().splitlines()
    return outcome, screen


def check(name, outcome, screen, mode, fast, failures):
    """The run's lines against the rules; gives {(ms, interrupts): ms measured}."""

    def fail(text):
        failures.append(f"{name}: {text}")

    if outcome != "ended":
        fail(f"outcome {outcome!r}, screen {screen!r}")
        return {}
    divisor = 1193 if fast else 65536
    expected = [f"channel 0 mode {mode}", f"divisor {divisor}"]
    if screen[:2] != expected:
        fail(f"starts {screen[:2]!r}, not {expected!r}")
    tick_ms = divisor / CLOCK_KHZ
    singles = {}
    for line in screen[2:]:
        single, many = SINGLE.match(line), RUN.match(line)
        if single:
            kind, wait_ms, interrupts = (
                single.group(1),
                int(single.group(2)),
                single.group(3),
            )
            took_ms = int(single.group(4)) / CLOCK_KHZ
            if kind == "wait":
                singles[(wait_ms, interrupts)] = took_ms
            slower_most = SLOWER_MOST_MS if kind == "wait" else POLL_SLOWER_MOST_MS
            if not wait_ms <= took_ms + 1 / CLOCK_KHZ <= wait_ms + slower_most:
                fail(f"{line!r}: {took_ms:.3f} ms")
            reads = single.group(5)
            if (kind == "poll") != (reads is not None) or (
                reads is not None and int(reads) != wait_ms + 1
            ):
                fail(f"{line!r}: reads")
            if single.group(6) != "kept":
                fail(f"{line!r}")
        elif many:
            wait_ms, repeats, ticks = (int(many.group(n)) for n in (1, 2, 3))
            # The run started just after a tick: it took at least `ticks`
            # ticks and less than one more.
            shortest, longest = ticks * tick_ms, (ticks + 1) * tick_ms
            wanted = repeats * wait_ms
            if longest < wanted * (1 - TICK_SLACK) or shortest > repeats * (
                wait_ms + SLOWER_MOST_MS
            ):
                fail(f"{line!r}: {shortest:.1f} to {longest:.1f} ms for {wanted} ms")
            if many.group(4) != "kept":
                fail(f"{line!r}")
        else:
            fail(f"unexpected line {line!r}")
    if len(screen) < 5:
        fail(f"only {len(screen)} lines")
    return singles


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    com, emulators = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    for tool in ("qemu-system-i386", "dosbox", "nasm"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed")
            return 77
    failures = []
    measured = {}
    with tempfile.TemporaryDirectory(prefix="wait-times-") as work:
        for emulator, mode in (("qemu", 2), ("dosbox", 3)):
            for fast in (False, True):
                name = f"{emulator}{' with channel 0 at 1 kHz' if fast else ''}"
                outcome, screen = run(
                    emulators, emulator, com, "1K" if fast else "", work
                )
                print(f"{name}:")
                for line in screen:
                    print(f"  {line}")
                singles = check(name, outcome, screen, mode, fast, failures)
                if not fast:
                    measured[emulator] = singles.get((CTLTEST_WAIT_MS, "on"))
    qemu_ms, dosbox_ms = measured.get("qemu"), measured.get("dosbox")
    if qemu_ms is not None and dosbox_ms is not None:
        print(
            f"Ctltest's {CTLTEST_WAIT_MS} ms wait: {qemu_ms:.3f} ms in QEMU, {dosbox_ms:.3f} ms in DOSBox"
        )
        if abs(qemu_ms - dosbox_ms) > SAME_WITHIN_MS:
            failures.append("Ctltest's wait differs by more than a millisecond")
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
