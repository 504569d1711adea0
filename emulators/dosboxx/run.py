"""Runs .COM programs, one after the other, in DOSBox-X, as the npm
package emulators (js-dos) builds it, under Node, with DOSBox-X's own DOS.

The programs run from DOSBox-X's C: drive through a batch file that leaves
our screen watch (lib/screenwatch.asm) resident, marks each program's start
on DOSBox-X's console output, and runs our screen dump after each; the
dumps' files, or the watch's at the time limit, are read back from the
drive. Shell redirection is left alone: in this build it now and then takes
Node down. Keys go in as js-dos key codes, one press and one release per
key, which DOSBox-X's keyboard (src/hardware/keyboard.cpp KEYBOARD_AddKey)
turns into scan codes.
"""

import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import dosboxx_config  # noqa: E402
import dosshell  # noqa: E402
import kbdrun  # noqa: E402
import node  # noqa: E402

BOOT_LIMIT_S = 60.0  # Node's start to the batch file's start mark
TRIES = 3  # this build of DOSBox-X now and then dies inside its wasm

# js-dos's key codes (GLFW's numbering) for pcsim's key names.
# fmt: off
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
# fmt: on
KEY_CODES.update({f"F{n}": 289 + n for n in range(1, 13)})
KEY_CODES.update({f"Keypad{d}": 320 + d for d in range(10)})
KEY_CODES.update({chr(c): c for c in range(ord("A"), ord("Z") + 1)})
KEY_CODES.update({str(d): ord(str(d)) for d in range(10)})


def batch_file(programs):
    lines = ["@echo off", "SCRWATCH.COM"]
    lines += dosshell.program_lines(programs, lambda i: f"echo KBDRUN START {i + 1}")
    return "".join(line + "\r\n" for line in lines)


def run(args, output):
    programs_events = kbdrun.programs_key_events(args.programs)
    if not kbdrun.prerequisites(
        output,
        tools=["node", "nasm"],
        more=lambda: kbdrun.ensure_npm_packages(HERE, output),
    ):
        return
    if not dosshell.all_com_files(args.programs, output):
        return

    drive, results = output.path("drive"), output.path("results")
    shutil.rmtree(results, ignore_errors=True)
    os.makedirs(results)
    files = dosshell.fill_drive(drive, args.programs, batch_file(args.programs))
    config = output.path("dosbox-x.conf")
    with open(config, "w") as f:
        f.write(dosboxx_config.config_text())
    dumps = [dosshell.dump_names(i) for i in range(len(args.programs))]
    limits, limit_s = node.limits(args, BOOT_LIMIT_S)
    setup = {
        "config": config,
        "results": results,
        "files": files,
        "dumps": [name for pair in dumps for name in pair],
        **limits,
        "keys": node.key_list(
            programs_events, lambda key, down: [KEY_CODES[key], down]
        ),
    }
    verdict = node.run_machine(
        os.path.join(HERE, "machine.cjs"),
        setup,
        output.path("machine.json"),
        output.dir,
        limit_s,
        output,
        TRIES,
    )
    if verdict == "did not start":
        output.did_not_run("the batch file never started the program")
    elif verdict is None:
        output.outcome(
            "no screen", f"DOSBox-X died {TRIES} times, or did not stop (see log.txt)"
        )
    else:
        dosshell.report_screens(output, results, len(args.programs))


if __name__ == "__main__":
    sys.exit(kbdrun.main_guard(run))
