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
import shutil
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

CONFIG = """\
[sdl]
fullscreen=false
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
"""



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
    events = []
    if args.keys:
        with open(args.keys, encoding="utf-8") as f:
            events = dosshell.presses_and_releases(kbdrun.key_events(f.read()))
    # Keys need a window, and so a virtual X server and a way to type on it.
    for tool in (DOSBOX, "nasm") + (("Xvfb", "xdotool") if events else ()):
        if shutil.which(tool) is None:
            output.outcome(f"did not run: not installed ({tool})")
            return
    # DOS finds the program by its 8.3 name, in upper case.
    program_name = os.path.basename(args.com).upper()
    if not program_name.endswith(".COM"):
        output.outcome(f"did not run: {args.com} is not a .COM file")
        return
    drive = os.path.abspath(output.path("drive"))
    shutil.rmtree(drive, ignore_errors=True)
    os.makedirs(drive)
    shutil.copyfile(args.com, os.path.join(drive, program_name))
    dosshell.assemble_screen_programs(drive)
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write(batch_file(program_name, args.args))
    config = output.path("dosbox.conf")
    with open(config, "w") as f:
        f.write(CONFIG)

    command = [DOSBOX, "-conf", config, "-c", f'mount c "{drive}"', "-c", "c:", "-c", "RUN.BAT"]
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
            now_ms = (time.monotonic() - program_start) * 1000.0
            while pending and pending[0][0] <= now_ms:
                at_ms, key, down = pending.pop(0)
                x_server.key(key, down)
                output.log(f"{now_ms:8.1f} ms  {'down' if down else 'up  '} {key} (due {at_ms:.1f} ms)")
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
        if process.poll() is None:
            process.kill()
            process.wait()
        console.close()
        if x_server:
            x_server.close()


if __name__ == "__main__":
    sys.exit(kbdrun.main_guard(run))
