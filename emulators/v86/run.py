"""Runs one .COM program in v86 under Node: boots the loader's floppy with
Debian's SeaBIOS, sends the script's keys as set-1 scan codes through
keyboard_send_scancodes (v86's keyboard has no typematic repeat, so a held
key is the repeated makes of the shared key script), and reads the screen
from COM1 when the program ends, or from what the VGA has drawn at the time limit.

The machine itself runs in machine.mjs; this side builds the image, turns
the key script into bytes, and writes the runner's outputs.
"""

import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import kbdrun  # noqa: E402

BIOS = "/usr/share/seabios/bios.bin"
# The standard VGA BIOS: seabios's vgabios.bin is the ISA VGA one, with
# which v86 shows a blank screen.
VGA_BIOS = "/usr/share/seabios/vgabios-stdvga.bin"
BOOT_LIMIT_S = 30.0        # Node's start to the loader's start mark
WALL_GRACE_S = 30.0        # beyond both limits, before Node is killed


def key_bytes(events):
    """The shared key events as v86 takes them: [time_ms, [bytes...]]."""
    return [[at_ms, kbdrun.set1_make(key) if down else kbdrun.set1_break(key)]
            for at_ms, key, down in events]


def run(args, output):
    open(output.path("screen.txt"), "w").close()
    events = []
    events = kbdrun.read_key_events(args.keys)
    absent = (kbdrun.missing(tools=["node"], files=[(BIOS, "Debian's seabios"), (VGA_BIOS, "Debian's seabios")])
              or kbdrun.ensure_npm_packages(HERE, output))
    if absent:
        output.outcome(f"did not run: not installed ({absent})")
        return

    work = os.path.abspath(args.out)
    image, serial, screen_dump, setup_path = kbdrun.run_files(
        work, ["floppy.img", "serial.bin", "screen-at-limit.bin", "machine.json"],
        stale=["serial.bin", "screen-at-limit.bin"])
    kbdrun.build_image(args.com, args.args, image)
    setup = {"floppy": image, "bios": BIOS, "vga_bios": VGA_BIOS, "serial": serial,
            "screen_at_limit": screen_dump, "limit_ms": args.timeout * 1000.0,
            "boot_limit_ms": BOOT_LIMIT_S * 1000.0, "keys": key_bytes(events)}
    with open(setup_path, "w") as f:
        json.dump(setup, f)
    command = ["node", os.path.join(HERE, "machine.mjs"), setup_path]
    output.log("command: " + " ".join(command))
    try:
        result = subprocess.run(command, cwd=HERE, capture_output=True, text=True,
                                timeout=BOOT_LIMIT_S + args.timeout + WALL_GRACE_S)
    except subprocess.TimeoutExpired:
        output.outcome("did not run: v86 did not stop at its time limit")
        return
    output.log(result.stderr)
    verdict = result.stdout.strip().splitlines()[-1:] or [""]
    report = kbdrun.read_serial(serial)
    if verdict[0] == "ended" and report.screen_cells is not None:
        output.ended(report)
    elif verdict[0] == "did not end" and os.path.exists(screen_dump):
        with open(screen_dump, "rb") as f:
            output.screen(f.read())
        output.outcome("did not end")
    elif verdict[0] == "did not start":
        reason = "the program could not be read" if report.failed else "the loader never started it"
        output.outcome(f"did not run: {reason}")
    else:
        output.outcome(f"did not run: Node stopped (status {result.returncode}) with no verdict")


if __name__ == "__main__":
    sys.exit(kbdrun.main_guard(run))
