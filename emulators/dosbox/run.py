"""Runs .COM programs, one after the other, under DOSBox 0.74 and its own
DOS, headless.

The programs run from a mounted folder through a batch file. Their output
goes to screen memory, which no redirection sees, so the batch file runs
our screen dump (lib/screendump.asm) right after each: the dump writes
B800:0000 and the program's exit status to files in the same folder, which
the batch file renames for the program. Nothing outside can read DOSBox's
screen memory while a program runs, so the batch file first leaves our
screen watch (lib/screenwatch.asm) resident, which writes the screen to
LIMIT.BIN about once a second: a program that never ends leaves its screen
there, unless it keeps interrupts disabled.

DOSBox takes no key input when it has no window, so a run with keys gets
one: DOSBox runs on a virtual X server of its own (Xvfb, key repeat off),
and the keys go to its window as X key presses and releases (xdotool,
through the XTEST extension), one press and one release per key. The batch
file marks each program's start by writing STARTn.TXT, and the program's
keys are timed from the moment it appears.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import dosshell  # noqa: E402
import kbdrun  # noqa: E402
import xkeys  # noqa: E402

DOSBOX = "dosbox"
KILL_GRACE_S = 5  # after the time limit, before DOSBox is killed outright
WINDOW_LIMIT_S = 20.0  # DOSBox's start to the first program's start mark
POLL_S = 0.005

CONFIG = os.path.join(HERE, "headless.conf")


def start_mark(index):
    return f"START{index + 1}.TXT"


def batch_file(programs):
    # cls just before each program, so that the screen holds what the
    # program wrote and none of DOSBox's greeting; STARTn.TXT marks the
    # program's start for its keys. The batch file ends with exit: DOSBox
    # never reaches a later -c command.
    lines = ["@echo off", "SCRWATCH.COM"]
    lines += dosshell.program_lines(programs, lambda i: f"echo start>{start_mark(i)}")
    lines.append("exit")
    return "".join(line + "\r\n" for line in lines)


def run(args, output):
    programs_events = kbdrun.programs_key_events(args.programs)
    with_keys = any(programs_events)
    # Keys need a window, and so a virtual X server and a way to type on it.
    if not kbdrun.prerequisites(
        output, tools=[DOSBOX, "nasm"] + (xkeys.TOOLS if with_keys else [])
    ):
        return
    if not dosshell.all_com_files(args.programs, output):
        return
    drive = output.path("drive")
    dosshell.fill_drive(drive, args.programs, batch_file(args.programs))
    command = [
        DOSBOX,
        "-conf",
        CONFIG,
        "-c",
        f'mount c "{drive}"',
        "-c",
        "c:",
        "-c",
        "RUN.BAT",
    ]
    x_server = xkeys.XServer(output) if with_keys else None
    screen = {"DISPLAY": x_server.display} if x_server else {"SDL_VIDEODRIVER": "dummy"}
    environment = dict(os.environ, SDL_AUDIODRIVER="dummy", **screen)
    process = kbdrun.start_emulator(
        command, output.path("dosbox-output.txt"), output, env=environment
    )
    try:
        started = time.monotonic()
        if x_server and not x_server.focus("dosbox"):
            output.did_not_run("DOSBox's window never appeared")
            return
        while not os.path.exists(os.path.join(drive, start_mark(0))):
            if (
                process.poll() is not None
                or time.monotonic() > started + WINDOW_LIMIT_S
            ):
                output.did_not_run("DOSBox never started the program")
                return
            time.sleep(POLL_S)
        starts = []
        keys = output.keys = kbdrun.KeyPump(
            programs_events, x_server.key if x_server else None, output
        )
        while process.poll() is None:
            while len(starts) < len(args.programs) and os.path.exists(
                os.path.join(drive, start_mark(len(starts)))
            ):
                starts.append(time.monotonic())
            running = len(starts) - 1
            if time.monotonic() > starts[running] + args.timeout:
                break
            keys.send_due(running, starts[running])  # none without an X server
            time.sleep(POLL_S)
        stopped = None
        if process.poll() is not None:
            stopped = (
                f"DOSBox stopped (status {process.returncode}) before the program ended"
            )
        else:
            process.terminate()
            try:
                process.wait(timeout=KILL_GRACE_S)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        dosshell.report_screens(output, drive, len(args.programs), stopped)
    finally:
        kbdrun.stop(process)
        if x_server:
            x_server.close()


if __name__ == "__main__":
    sys.exit(kbdrun.main_guard(run))
