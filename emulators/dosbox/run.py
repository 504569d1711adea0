"""Runs one .COM program under DOSBox 0.74 and its own DOS, headless.

The program runs from a mounted folder through a batch file. Its output
goes to screen memory, which no redirection sees, so the batch file runs
our screen dump (screendump.asm) right after it: the dump writes B800:0000
and the program's exit status to files in the same folder. Nothing outside
can read DOSBox's screen memory while the program runs, so the batch file
first leaves our screen watch (screenwatch.asm) resident, which writes the
screen to LIMIT.BIN about once a second: a program that never ends leaves
its screen there, unless it keeps interrupts disabled.

DOSBox takes no key input when it has no window, so a run with keys gets
one: DOSBox runs on a virtual X server of its own (Xvfb), and the keys go
to its window as X key presses and releases (xdotool, through the XTEST
extension). The batch file marks the program's start by writing START.TXT,
and the keys are timed from the moment it appears. DOSBox repeats a held
key itself, so a held key is one press and one release.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
sys.path.insert(0, HERE)
import dosshell  # noqa: E402
import kbdrun  # noqa: E402
import xkeys  # noqa: E402

DOSBOX = "dosbox"
KILL_GRACE_S = 5   # after the time limit, before DOSBox is killed outright
WINDOW_LIMIT_S = 20.0  # DOSBox's start to the program's start mark
POLL_S = 0.005

CONFIG = os.path.join(HERE, "headless.conf")



def batch_file(program_name, args):
    # cls just before the program, so that the screen holds what the program
    # wrote and none of DOSBox's greeting; START.TXT marks the program's
    # start for the keys. The batch file ends with exit: DOSBox never
    # reaches a later -c command.
    lines = ["@echo off", "SCRWATCH.COM", "echo start>START.TXT", "cls",
             f"{program_name} {args}".rstrip(), "SCRDUMP.COM", "exit"]
    return "".join(line + "\r\n" for line in lines)


def run(args, output):
    open(output.path("screen.txt"), "w").close()
    events = dosshell.presses_and_releases(kbdrun.read_key_events(args.keys))
    # Keys need a window, and so a virtual X server and a way to type on it.
    absent = kbdrun.missing(tools=[DOSBOX, "nasm"] + (["Xvfb", "xdotool"] if events else []))
    if absent:
        output.outcome(f"did not run: not installed ({absent})")
        return
    program_name = dosshell.dos_program_name(args.com)
    if not program_name:
        output.outcome(f"did not run: {args.com} is not a .COM file")
        return
    drive = os.path.abspath(output.path("drive"))
    dosshell.fill_drive(drive, args.com, program_name, batch_file(program_name, args.args))
    command = [DOSBOX, "-conf", CONFIG, "-c", f'mount c "{drive}"', "-c", "c:", "-c", "RUN.BAT"]
    output.log("command: " + " ".join(command))
    x_server = xkeys.XServer(output.path("xvfb-output.txt")) if events else None
    if x_server:
        environment = dict(os.environ, DISPLAY=x_server.display, SDL_AUDIODRIVER="dummy")
        output.log(f"on the virtual X display {x_server.display}")
    else:
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    console = open(output.path("dosbox-output.txt"), "wb")
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=console,
                               stderr=console, env=environment)
    try:
        started = time.monotonic()
        if x_server:
            if not x_server.focus("dosbox"):
                output.outcome("did not run: DOSBox's window never appeared")
                return
        start_mark = os.path.join(drive, "START.TXT")
        while not os.path.exists(start_mark):
            if process.poll() is not None or time.monotonic() > started + WINDOW_LIMIT_S:
                output.outcome("did not run: DOSBox never started the program")
                return
            time.sleep(POLL_S)
        program_start = time.monotonic()
        pending = list(events)
        while process.poll() is None and time.monotonic() < program_start + args.timeout:
            if x_server:
                x_server.send_due(pending, program_start, output)
            time.sleep(POLL_S)
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=KILL_GRACE_S)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            limit_screen = os.path.join(drive, "LIMIT.BIN")
            if os.path.exists(limit_screen):
                with open(limit_screen, "rb") as f:
                    output.screen(f.read())
            else:
                output.log("no screen: the program kept interrupts disabled, or DOS stayed busy")
            if pending:
                output.log(f"{len(pending)} key events not sent")
            output.outcome("did not end")
            return
        screen = os.path.join(drive, "SCREEN.BIN")
        if not os.path.exists(screen):
            output.outcome(f"did not run: DOSBox stopped (status {process.returncode}) before the program ended")
            return
        with open(os.path.join(drive, "STATUS.TXT")) as f:
            output.log(f"exit status {f.read().strip()}")
        with open(screen, "rb") as f:
            output.screen(f.read())
        output.outcome("ended")
    finally:
        kbdrun.stop(process)
        console.close()
        if x_server:
            x_server.close()


if __name__ == "__main__":
    sys.exit(kbdrun.main_guard(run))
