"""The seven .COM programs on an 8086 and on a 286: DOSBox-X (the npm
package emulators, js-dos's build, as emulators/dosboxx/ runs it) with
cputype=8086 and cputype=286 runs each program in turn from one batch file,
with SHOWSTAT.COM after each writing its exit status; the screen dump after
the last one is read back. Each program must write its one line (the
start code's, in the program's language) and end with status 1. On
cputype=386 VEMO.COM, run without a file name, goes past the check and
says so in its own words, with its own status.

    old_processor_test.py COM_DIR

Exit status 0 when every program did so on both processors, 1 when one did
not, 77 (skipped) when node, npm or nasm is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
DOSBOXX = os.path.join(ROOT, "emulators", "dosboxx")
LIB = os.path.join(ROOT, "emulators", "lib")
sys.path.insert(0, LIB)
import dosboxx_config  # noqa: E402
import kbdrun  # noqa: E402
import node  # noqa: E402

SKIPPED = 77
BOOT_LIMIT_S = 60.0
RUN_LIMIT_S = 30.0
TRIES = 3  # this build of DOSBox-X now and then dies inside its wasm

# The line each program writes and the status it ends with (start.S: 1
# for a processor older than the 386), per cputype.
REFUSED = {
    "VEMO.COM": ("VEMO braucht einen 386 oder neueren Prozessor.", 1),
    "SCANMON.COM": ("SCANMON braucht einen 386 oder neueren Prozessor.", 1),
    "TASTKENN.COM": ("TASTKENN needs a 386 or later.", 1),
    "XLATTEST.COM": ("XLATTEST needs a 386 or later.", 1),
    "CTLTEST.COM": ("CTLTEST needs a 386 or later.", 1),
    "SETPROBE.COM": ("SETPROBE needs a 386 or later.", 1),
    "ERWTEST.COM": ("ERWTEST needs a 386 or later.", 1),
}
RUNS = {
    "8086": REFUSED,
    "286": REFUSED,
    # vemo's own message and status for a missing file name (checker/driver.cpp).
    "386": {"VEMO.COM": ("Parameter Filename fehlt", 10)},
}


class Log:
    """What ensure_npm_packages and node.run_machine report, on standard
    output."""

    def log(self, text):
        print(text.rstrip("\n"))


def batch_file(programs):
    lines = ["@echo off", "echo KBDRUN START", "cls"]
    for name in programs:
        lines += [name, "SHOWSTAT.COM"]
    lines.append("SCRDUMP.COM")
    return "".join(line + "\r\n" for line in lines)


def run_dosboxx(cputype, programs, com_dir, work):
    """The screen after the batch file as text, or None with the reason."""
    drive, results = os.path.join(work, "drive"), os.path.join(work, "results")
    os.makedirs(drive)
    os.makedirs(results)
    for name in programs:
        shutil.copyfile(os.path.join(com_dir, name), os.path.join(drive, name))
    for source, name in (
        (os.path.join(HERE, "showstatus.asm"), "SHOWSTAT.COM"),
        (os.path.join(LIB, "screendump.asm"), "SCRDUMP.COM"),
    ):
        subprocess.run(
            ["nasm", "-f", "bin", "-I", LIB + os.sep]
            + ["-o", os.path.join(drive, name), source],
            check=True,
        )
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write(batch_file(programs))
    config = os.path.join(work, "dosbox-x.conf")
    # The normal core: DOSBox-X's cputype picks the 8086 or 286 decoder
    # there (src/cpu/cpu.cpp, CPU_Init), and its flags follow the processor
    # (CPU_SetFlags).
    with open(config, "w") as f:
        f.write(dosboxx_config.config_text({"core": "normal", "cputype": cputype}))
    setup = {
        "config": config,
        "results": results,
        "files": [os.path.join(drive, n) for n in sorted(os.listdir(drive))],
        "limit_ms": RUN_LIMIT_S * 1000.0,
        "boot_limit_ms": BOOT_LIMIT_S * 1000.0,
        "keys": [],
    }
    verdict = node.run_machine(
        os.path.join(DOSBOXX, "machine.cjs"),
        setup,
        os.path.join(work, "machine.json"),
        work,
        BOOT_LIMIT_S + RUN_LIMIT_S + 30.0,
        Log(),
        TRIES,
    )
    if verdict != "ended":
        return None, f"DOSBox-X: {verdict or 'died'}"
    with open(os.path.join(results, "SCREEN.BIN"), "rb") as f:
        return kbdrun.screen_text(f.read()), None


def check(cputype, programs, screen):
    """The failures on one processor's screen: each program's line, then
    its status line, in batch order."""
    lines = [line for line in screen.splitlines() if line.strip()]
    failures = []
    expected = []
    for name, (line, status) in programs.items():
        expected += [(name, line), (name, f"status {status}")]
    for index, (name, line) in enumerate(expected):
        seen = lines[index] if index < len(lines) else "(nothing)"
        if seen != line:
            failures.append(
                f"cputype={cputype} {name}: expected {line!r}, saw {seen!r}"
            )
    if len(lines) > len(expected):
        failures.append(
            f"cputype={cputype}: more lines than expected: {lines[len(expected):]}"
        )
    return failures


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    com_dir = argv[1]
    absent = kbdrun.missing(tools=["node", "npm", "nasm"])
    if absent:
        print(f"skipped: not installed ({absent})")
        return SKIPPED
    problem = kbdrun.ensure_npm_packages(DOSBOXX, Log())
    if problem:
        print(f"skipped: {problem}")
        return SKIPPED
    failures = []
    for cputype, programs in RUNS.items():
        with tempfile.TemporaryDirectory() as work:
            screen, problem = run_dosboxx(cputype, programs, com_dir, work)
        if screen is None:
            failures.append(f"cputype={cputype}: {problem}")
            continue
        print(f"---- cputype={cputype}\n{screen}", end="")
        failures += check(cputype, programs, screen)
    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
