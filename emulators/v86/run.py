"""Runs .COM programs, one after the other in one boot, in v86 under Node:
boots the loader's floppy with Debian's SeaBIOS, sends each script's keys
through keyboard_send_scancodes, and reads the screens from COM1 when the
programs end, or from what the VGA has drawn at the time limit.

keyboard_send_scancodes puts bytes straight into v86's controller
(src/ps2.js kbd_send_code), past the keyboard: v86's keyboard is its
browser side (src/browser/keyboard.js), which Node does not run. So the
bytes are ours to choose: a key's set-1 make once when it goes down and its
break once when it comes up, the key alone, whatever else is held. What a
keyboard itself does (its typematic, its codes for a key with modifiers
held, its scan-code set) is therefore not measured in v86; the runner says
so in DIR/keyboard, and the matrix marks the cells that depend on it.

The machine itself runs in machine.mjs; this side builds the image, turns
the key scripts into bytes, and writes the runner's outputs.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import kbdrun  # noqa: E402
import node  # noqa: E402

BIOS = "/usr/share/seabios/bios.bin"
# The standard VGA BIOS: seabios's vgabios.bin is the ISA VGA one, with
# which v86 shows a blank screen.
VGA_BIOS = "/usr/share/seabios/vgabios-stdvga.bin"
BOOT_LIMIT_S = 30.0  # Node's start to the loader's start mark
KEYBOARD_NOTE = (
    "the runner sends set-1 bytes into the controller through keyboard_send_scancodes "
    "(src/ps2.js kbd_send_code); v86's keyboard (src/browser/keyboard.js) is not in the path"
)


def key_bytes(key, down):
    """A key's bytes as the runner gives them to v86: [[set-1 bytes...]]."""
    return [kbdrun.set1_make(key) if down else kbdrun.set1_break(key)]


def run(args, output):
    with open(output.path("keyboard"), "w", encoding="utf-8") as f:
        f.write(f"not measured: {KEYBOARD_NOTE}\n")
    programs_events = kbdrun.programs_key_events(args.programs)
    if not kbdrun.prerequisites(
        output,
        tools=["node"],
        files=[(BIOS, "Debian's seabios"), (VGA_BIOS, "Debian's seabios")],
        more=lambda: kbdrun.ensure_npm_packages(HERE, output),
    ):
        return

    image, serial, screen_dump, setup_path = kbdrun.run_files(
        output.dir,
        ["floppy.img", "serial.bin", "screen-at-limit.bin", "machine.json"],
        stale=["serial.bin", "screen-at-limit.bin"],
    )
    kbdrun.build_image([(p.com, p.args) for p in args.programs], image)
    limits, limit_s = node.limits(args, BOOT_LIMIT_S)
    setup = {
        "floppy": image,
        "bios": BIOS,
        "vga_bios": VGA_BIOS,
        "serial": serial,
        "screen_at_limit": screen_dump,
        **limits,
        "programs": len(args.programs),
        "keys": node.key_list(programs_events, key_bytes),
    }
    verdict = node.run_machine(
        os.path.join(HERE, "machine.mjs"), setup, setup_path, HERE, limit_s, output
    )
    report = kbdrun.read_serial(serial)
    if verdict == "ended" and output.from_serial(report, len(args.programs)):
        return
    if verdict == "did not end":
        output.serial_screens(report, len(args.programs))  # those that ended before
        output.at_limit(len(report.screens), kbdrun.read_if_there(screen_dump))
    elif verdict == "did not start":
        output.did_not_run(kbdrun.not_started(report))
    else:
        output.outcome("no screen", "Node stopped with no verdict (see log.txt)")


if __name__ == "__main__":
    sys.exit(kbdrun.main_guard(run))
