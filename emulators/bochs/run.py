"""Runs .COM programs, one after the other in one boot, in Bochs: boots the
loader's floppy with Bochs's BIOS and VGA BIOS, presses and releases the
scripts' keys in Bochs's window, and reads the screens from COM1 when the
programs end.

Debian's Bochs has no display that needs nothing at all. A run without keys
uses its terminal display, which, built with the debugger, opens a
pseudo-terminal of its own and names it on standard error ("Bochs
connected to screen ..."); the runner drains what Bochs draws there. That
display turns each character it reads into a press and an immediate
release, so a run with keys uses Bochs's X display instead, on a virtual X
server of its own with its key repeat off, where xdotool presses and
releases keys apart: a held key is one press and one release.

The debugger starts stopped; its command file sets a time breakpoint at the
run's limit, continues, and at the breakpoint writes the text screen to a
file and quits. A program that ends first writes "Shutdown" to port 8900h
through the loader, which ends Bochs before the breakpoint.
"""

import os
import sys
import termios
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import kbdrun  # noqa: E402
import xkeys  # noqa: E402

BOCHS = "bochs"
BIOS = "/usr/share/bochs/BIOS-bochs-latest"
VGA_BIOS = "/usr/share/vgabios/vgabios.bin"
X_DISPLAY_PLUGIN = (
    "/usr/lib/x86_64-linux-gnu/bochs/plugins/libbx_x_gui.so"  # Debian's bochs-x
)
FREE_INSTRUCTIONS_PER_S = 4_000_000  # the emulated second when the clock runs free
TIMED_INSTRUCTIONS_PER_S = (
    16_000_000  # the emulated second when it follows the wall clock
)
BOOT_S = 6  # emulated time from the BIOS's start to the loader's start mark, with room to spare
BOOT_LIMIT_S = 20.0  # wall clock, Bochs's start to the loader's start mark
WALL_GRACE_S = 20.0  # beyond the emulated limit, before Bochs is killed
POLL_S = 0.005


def bochs_config(image, serial, log, instructions_per_s, sync, display):
    return f"""\
megs: 16
cpu: ips={instructions_per_s}
romimage: file={BIOS}
vgaromimage: file={VGA_BIOS}
floppya: 1_44="{image}", status=inserted
boot: floppy
floppy_bootsig_check: disabled=0
display_library: {display}
com1: enabled=1, mode=file, dev="{serial}"
clock: sync={sync}, time0=local
log: "{log}"
panic: action=fatal
error: action=report
info: action=report
debug: action=ignore
"""


def debugger_commands(limit_ticks, screen_dump):
    return (
        f"sba {limit_ticks}\n"
        "c\n"
        f'writemem "{screen_dump}" 0xb8000 {kbdrun.SCREEN_BYTES}\n'
        "q\n"
    )


class TerminalDisplay:
    """Bochs's pseudo-terminal: set raw and 80x25, drained into a file by a
    thread of its own (a full terminal would stop Bochs)."""

    def __init__(self, path, transcript):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        attributes = termios.tcgetattr(self.fd)
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(self.fd, termios.TCSANOW, attributes)
        termios.tcsetwinsize(self.fd, (25, 80))
        self._transcript = open(transcript, "wb")
        self._thread = threading.Thread(target=self._drain, daemon=True)
        self._thread.start()

    def _drain(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            self._transcript.write(data)

    def close(self):
        os.close(self.fd)
        self._thread.join(timeout=1)
        self._transcript.close()


def connected_screen(console_path):
    try:
        with open(console_path, "rb") as f:
            text = f.read().decode("latin-1")
    except FileNotFoundError:
        return None
    mark = 'Bochs connected to screen "'
    start = text.find(mark)
    if start < 0:
        return None
    end = text.find('"', start + len(mark))
    return text[start + len(mark) : end] if end > 0 else None


def run(args, output):
    programs_events = kbdrun.programs_key_events(args.programs)
    with_keys = any(programs_events)
    needed = [(BIOS, "Debian's bochsbios"), (VGA_BIOS, "Debian's vgabios")]
    tools = [BOCHS]
    if with_keys:
        needed.append((X_DISPLAY_PLUGIN, "Debian's bochs-x"))
        tools += xkeys.TOOLS
    if not kbdrun.prerequisites(output, tools=tools, files=needed):
        return

    image, serial, screen_dump, console = kbdrun.run_files(
        output.dir,
        ["floppy.img", "serial.bin", "screen-at-limit.bin", "bochs-console.txt"],
        stale=["serial.bin", "screen-at-limit.bin"],
    )
    kbdrun.build_image([(p.com, p.args) for p in args.programs], image)
    config, commands = output.path("bochsrc"), output.path("debugger-commands")
    # Without keys the emulated clock runs free, so that a run is quick and
    # the same every time. With keys it is slowed down to the wall clock
    # (never faster, "slowdown"), so that the keys arrive at the script's
    # times and the debugger's ticks still count emulated time; "realtime"
    # would let the ticks race ahead while the processor waits.
    instructions_per_s, sync = (
        (TIMED_INSTRUCTIONS_PER_S, "slowdown")
        if with_keys
        else (FREE_INSTRUCTIONS_PER_S, "none")
    )
    with open(config, "w") as f:
        f.write(
            bochs_config(
                image,
                serial,
                output.path("bochs-log.txt"),
                instructions_per_s,
                sync,
                "x" if with_keys else "term",
            )
        )
    limit_s = BOOT_S + args.timeout * len(args.programs)
    limit_ticks = int(limit_s * instructions_per_s)
    with open(commands, "w") as f:
        f.write(debugger_commands(limit_ticks, screen_dump))

    command = [BOCHS, "-q", "-f", config, "-rc", commands]
    x_server = xkeys.XServer(output) if with_keys else None
    environment = dict(os.environ, TERM="xterm")
    if x_server:
        environment["DISPLAY"] = x_server.display
    process = kbdrun.start_emulator(
        command, console, output, env=environment, cwd=output.dir
    )
    display = None
    try:
        started = time.monotonic()
        if x_server and not x_server.focus("bochs"):
            output.did_not_run("Bochs's window never appeared")
            return
        while display is None and not x_server:
            path = connected_screen(console)
            if path:
                display = TerminalDisplay(path, output.path("terminal.bin"))
            elif (
                process.poll() is not None or time.monotonic() > started + BOOT_LIMIT_S
            ):
                output.did_not_run(
                    "Bochs never opened its terminal display (see bochs-console.txt)"
                )
                return
            else:
                time.sleep(POLL_S)
        starts = kbdrun.first_start(
            process, serial, started, BOOT_LIMIT_S, POLL_S, output, "Bochs"
        )
        if starts is None:
            return
        wall_deadline = starts.times[0] + limit_s + WALL_GRACE_S
        keys = output.keys = kbdrun.KeyPump(
            programs_events, x_server.key if x_server else None, output
        )
        while process.poll() is None and time.monotonic() < wall_deadline:
            starts.send_keys(keys)  # none without an X server: no keys
            time.sleep(POLL_S)
        if process.poll() is None:
            output.log("Bochs passed its emulated time limit by far on the wall clock")
            process.kill()
        process.wait()
        report = kbdrun.read_serial(serial)
        if output.from_serial(report, len(args.programs)):
            return
        output.at_limit(
            len(report.screens),
            kbdrun.read_if_there(screen_dump),
            f"Bochs stopped (status {process.returncode}) with no screen (see bochs-log.txt)",
        )
    finally:
        kbdrun.stop(process)
        if display is not None:
            display.close()
        if x_server:
            x_server.close()


if __name__ == "__main__":
    sys.exit(kbdrun.main_guard(run))
