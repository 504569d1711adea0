"""Runs one .COM program under DOSBox 0.74 and its own DOS, headless.

The program runs from a mounted folder through a batch file. Its output
goes to screen memory, which no redirection sees, so the batch file runs
our screen dump (screendump.asm) right after it: the dump writes B800:0000
and the program's exit status to files in the same folder. Nothing outside
can read DOSBox's screen memory while the program runs, so the batch file
first leaves our screen watch (screenwatch.asm) resident, which writes the
screen to LIMIT.BIN about once a second: a program that never ends leaves
its screen there, unless it keeps interrupts disabled. DOSBox takes no key
input when it has no window, so a run with keys does not run at all.
"""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import kbdrun  # noqa: E402

DOSBOX = "dosbox"
KILL_GRACE_S = 5   # after the time limit, before DOSBox is killed outright
# Our programs that read the screen, each assembled into the drive under
# its DOS name; the DOSBox-X runner uses them too.
SCREEN_PROGRAMS = (("screendump.asm", "SCRDUMP.COM"), ("screenwatch.asm", "SCRWATCH.COM"))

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
    # wrote and none of DOSBox's greeting. The batch file ends with exit:
    # DOSBox never reaches a later -c command.
    lines = ["@echo off", "SCRWATCH.COM", "cls", f"{program_name} {args}".rstrip(), "SCRDUMP.COM", "exit"]
    return "".join(line + "\r\n" for line in lines)


def run(args, output):
    open(output.path("screen.txt"), "w").close()
    if args.keys:
        output.outcome("did not run: DOSBox 0.74 takes no key input when it runs without a window")
        return
    for tool in (DOSBOX, "nasm"):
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
    for source, name in SCREEN_PROGRAMS:
        subprocess.run(["nasm", "-f", "bin", "-o", os.path.join(drive, name),
                        os.path.join(HERE, source)], check=True)
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write(batch_file(program_name, args.args))
    config = output.path("dosbox.conf")
    with open(config, "w") as f:
        f.write(CONFIG)

    command = [DOSBOX, "-conf", config, "-c", f'mount c "{drive}"', "-c", "c:", "-c", "RUN.BAT"]
    output.log("command: " + " ".join(command))
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    with open(output.path("dosbox-output.txt"), "wb") as console:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=console,
                                   stderr=console, env=environment)
        try:
            process.wait(timeout=args.timeout)
        except subprocess.TimeoutExpired:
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


if __name__ == "__main__":
    sys.exit(kbdrun.main_guard(run))
