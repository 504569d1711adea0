"""Runs one .COM program in DOSBox-X, as the npm package emulators (js-dos)
builds it, under Node, with DOSBox-X's own DOS.

The program runs from DOSBox-X's C: drive through a batch file that leaves
the DOSBox runner's screen watch resident, marks the program's start on
DOSBox-X's console output, and runs the DOSBox runner's screen dump after
it; the dump's files, or the watch's at the time limit, are read back from
the drive. Shell redirection is left alone: in this build it now and then
takes Node down. Keys go in as js-dos key codes, press and release apart;
DOSBox-X repeats a held key itself.
"""

import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import dosshell  # noqa: E402
import kbdrun  # noqa: E402

BOOT_LIMIT_S = 60.0        # Node's start to the batch file's start mark
WALL_GRACE_S = 30.0
TRIES = 3                  # this build of DOSBox-X now and then dies inside its wasm
LOG_LINE_MOST = 300        # Node prints a minified source line with its error

CONFIG = """\
[sdl]
autolock=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[serial]
serial1=disabled
serial2=disabled
[dos]
keyboardlayout=none
[autoexec]
echo off
mount c .
c:
RUN.BAT
"""

# js-dos's key codes (GLFW's numbering) for pcsim's key names.
KEY_CODES = {
    "Esc": 256, "Enter": 257, "Tab": 258, "Backspace": 259, "Insert": 260, "Delete": 261,
    "Right": 262, "Left": 263, "Down": 264, "Up": 265, "PageUp": 266, "PageDown": 267,
    "Home": 268, "End": 269, "CapsLock": 280, "ScrollLock": 281, "NumLock": 282,
    "PrintScreen": 283, "Pause": 284, "Space": 32, "Quote": 39, "Comma": 44, "Minus": 45,
    "Period": 46, "Slash": 47, "Semicolon": 59, "Equals": 61, "LeftBracket": 91,
    "Backslash": 92, "RightBracket": 93, "Backquote": 96, "IntlBackslash": 161,
    "LShift": 340, "LCtrl": 341, "LAlt": 342, "RShift": 344, "RCtrl": 345, "RAlt": 346,
    "KeypadPeriod": 330, "KeypadDivide": 331, "KeypadMultiply": 332, "KeypadMinus": 333,
    "KeypadPlus": 334, "KeypadEnter": 335,
}
KEY_CODES.update({f"F{n}": 289 + n for n in range(1, 13)})
KEY_CODES.update({f"Keypad{d}": 320 + d for d in range(10)})
KEY_CODES.update({chr(c): c for c in range(ord("A"), ord("Z") + 1)})
KEY_CODES.update({str(d): ord(str(d)) for d in range(10)})


def batch_file(program_name, args):
    lines = ["@echo off", "SCRWATCH.COM", "echo KBDRUN START", "cls", f"{program_name} {args}".rstrip(),
             "SCRDUMP.COM"]
    return "".join(line + "\r\n" for line in lines)


def run(args, output):
    open(output.path("screen.txt"), "w").close()
    events = dosshell.presses_and_releases(kbdrun.read_key_events(args.keys))
    absent = kbdrun.missing(tools=["node", "nasm"]) or kbdrun.ensure_npm_packages(HERE, output)
    if absent:
        output.outcome(f"did not run: not installed ({absent})")
        return
    program_name = dosshell.dos_program_name(args.com)
    if not program_name:
        output.outcome(f"did not run: {args.com} is not a .COM file")
        return

    work = os.path.abspath(args.out)
    drive, results = os.path.join(work, "drive"), os.path.join(work, "results")
    shutil.rmtree(results, ignore_errors=True)
    os.makedirs(results)
    screen_programs = dosshell.fill_drive(drive, args.com, program_name, batch_file(program_name, args.args))
    config = os.path.join(work, "dosbox-x.conf")
    with open(config, "w") as f:
        f.write(CONFIG)
    setup_path = os.path.join(work, "machine.json")
    setup = {"config": config, "results": results,
            "files": [os.path.join(drive, n) for n in [program_name, *screen_programs, "RUN.BAT"]],
            "limit_ms": args.timeout * 1000.0, "boot_limit_ms": BOOT_LIMIT_S * 1000.0,
            "keys": [[at_ms, KEY_CODES[key], down] for at_ms, key, down in events]}
    with open(setup_path, "w") as f:
        json.dump(setup, f)

    command = ["node", os.path.join(HERE, "machine.cjs"), setup_path]
    output.log("command: " + " ".join(command))
    for attempt in range(1, TRIES + 1):
        try:
            result = subprocess.run(command, cwd=work, capture_output=True, text=True,
                                    timeout=BOOT_LIMIT_S + args.timeout + WALL_GRACE_S)
        except subprocess.TimeoutExpired:
            output.outcome("did not run: DOSBox-X did not stop at its time limit")
            return
        for line in result.stderr.splitlines():
            output.log(line if len(line) <= LOG_LINE_MOST else line[:LOG_LINE_MOST] + " ...")
        verdict = (result.stdout.strip().splitlines() or [""])[-1]
        if verdict in ("ended", "did not end", "did not start"):
            break
        output.log(f"try {attempt}: Node stopped (status {result.returncode}) with no verdict")
    if verdict == "ended":
        with open(os.path.join(results, "STATUS.TXT")) as f:
            output.log(f"exit status {f.read().strip()}")
        with open(os.path.join(results, "SCREEN.BIN"), "rb") as f:
            output.screen(f.read())
        output.outcome("ended")
    elif verdict == "did not end":
        limit_screen = os.path.join(results, "LIMIT.BIN")
        if os.path.exists(limit_screen):
            with open(limit_screen, "rb") as f:
                output.screen(f.read())
        else:
            output.log("no screen: the program kept interrupts disabled, or DOS stayed busy")
        output.outcome("did not end")
    elif verdict == "did not start":
        output.outcome("did not run: the batch file never started the program")
    else:
        output.outcome(f"did not run: DOSBox-X died {TRIES} times (Node status {result.returncode})")


if __name__ == "__main__":
    sys.exit(kbdrun.main_guard(run))
