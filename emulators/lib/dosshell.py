"""What the DOSBox and DOSBox-X runners share: both run the programs under
the emulator's own DOS from a drive of files, through a batch file, with our
screen programs (screendump.asm, screenwatch.asm) beside them."""

import os
import shutil
import subprocess

import kbdrun

HERE = os.path.dirname(os.path.abspath(__file__))

# Our programs that read the screen, by source and DOS name: the dump run
# after the program, and the watch left resident before it.
SCREEN_PROGRAMS = (
    ("screendump.asm", "SCRDUMP.COM"),
    ("screenwatch.asm", "SCRWATCH.COM"),
)
# The screen watch's file: the screen of a program still running at the
# limit (screenwatch.asm), and the runners' reason when there is none.
LIMIT_NAME = "LIMIT.BIN"
NO_SCREEN = "the program kept interrupts disabled, or DOS stayed busy: the screen watch wrote nothing"


def assemble_screen_programs(drive):
    """The screen programs, assembled into the drive folder; their DOS names."""
    for source, name in SCREEN_PROGRAMS:
        subprocess.run(
            [
                "nasm",
                "-f",
                "bin",
                "-I",
                os.path.join(HERE, ""),
                "-o",
                os.path.join(drive, name),
                os.path.join(HERE, source),
            ],
            check=True,
        )
    return [name for _, name in SCREEN_PROGRAMS]


def dos_program_name(com_path):
    """The name DOS finds the program by: its 8.3 name in upper case; None
    for a file that is no .COM file."""
    name = os.path.basename(com_path).upper()
    return name if name.endswith(".COM") else None


def all_com_files(programs, output):
    """True when every program is a .COM file (dos_program_name); else
    False, with the run's outcome "did not run" written for the first that
    is not."""
    for program in programs:
        if not dos_program_name(program.com):
            output.did_not_run(f"{program.com} is not a .COM file")
            return False
    return True


def fill_drive(drive, programs, batch_text):
    """The drive folder made afresh: the run's programs (Program) under their
    DOS names, the screen programs, and RUN.BAT with batch_text (CR LF line
    ends already). Gives the path of each file it wrote, in that order."""
    shutil.rmtree(drive, ignore_errors=True)
    os.makedirs(drive)
    names = [dos_program_name(program.com) for program in programs]
    for program, name in zip(programs, names):
        shutil.copyfile(program.com, os.path.join(drive, name))
    names += assemble_screen_programs(drive)
    names.append("RUN.BAT")
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write(batch_text)
    return [os.path.join(drive, name) for name in names]


def dump_names(index):
    """The screen dump's files of program number `index` (from 0), as the
    batch file renames SCREEN.BIN and STATUS.TXT after it."""
    return f"SCREEN{index + 1}.BIN", f"STATUS{index + 1}.TXT"


def report_screens(output, folder, programs, stopped=None):
    """The end of a run told by the screen programs' files, read from
    `folder` (the drive, or where the run copied them): the dump of each of
    the `programs` that ended, in order, and the screen watch's LIMIT.BIN,
    the screen of a program still running at the limit. `stopped`: why the
    emulator stopped by itself before the limit, where it did; then a
    program without its dump has no screen. output: the run's RunnerOutput."""
    ended = 0
    for index in range(programs):
        screen, status = (os.path.join(folder, name) for name in dump_names(index))
        if not os.path.exists(screen):
            break
        with open(status, encoding="ascii", errors="replace") as f:
            output.log(f"program {index + 1}: exit status {f.read().strip()}")
        with open(screen, "rb") as f:
            output.screen(f.read(), index)
        ended += 1
    if ended == programs:
        output.outcome("ended")
        return
    if stopped:
        output.outcome("no screen", stopped)
        return
    cells = kbdrun.read_if_there(os.path.join(folder, LIMIT_NAME))
    output.at_limit(ended, cells or None, NO_SCREEN)


def program_lines(programs, start_line):
    """The batch lines that run each program in turn: its start mark
    (start_line(index) gives it), a cleared screen, the program, and the
    screen dump, whose files are renamed for the program."""
    lines = []
    for index, program in enumerate(programs):
        screen, status = dump_names(index)
        lines += [
            start_line(index),
            "cls",
            f"{dos_program_name(program.com)} {program.args}".rstrip(),
            "SCRDUMP.COM",
            f"ren SCREEN.BIN {screen}",
            f"ren STATUS.TXT {status}",
        ]
    return lines
