"""What the DOSBox and DOSBox-X runners share: both run the program under
the emulator's own DOS from a drive of files, with our screen programs
beside it, and both emulators repeat a held key themselves."""

import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# Our programs that read the screen, by source and DOS name: the dump run
# after the program, and the watch left resident before it.
SCREEN_PROGRAMS = (("screendump.asm", "SCRDUMP.COM"), ("screenwatch.asm", "SCRWATCH.COM"))


def assemble_screen_programs(drive):
    """The screen programs, assembled into the drive folder; their DOS names."""
    for source, name in SCREEN_PROGRAMS:
        subprocess.run(["nasm", "-f", "bin", "-o", os.path.join(drive, name),
                        os.path.join(HERE, source)], check=True)
    return [name for _, name in SCREEN_PROGRAMS]


def dos_program_name(com_path):
    """The name DOS finds the program by: its 8.3 name in upper case; None
    for a file that is no .COM file."""
    name = os.path.basename(com_path).upper()
    return name if name.endswith(".COM") else None


def fill_drive(drive, com_path, program_name, batch_text):
    """The drive folder made afresh: the program under its DOS name, the
    screen programs, and RUN.BAT with batch_text (CR LF line ends already).
    Gives the screen programs' DOS names."""
    shutil.rmtree(drive, ignore_errors=True)
    os.makedirs(drive)
    shutil.copyfile(com_path, os.path.join(drive, program_name))
    screen_programs = assemble_screen_programs(drive)
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write(batch_text)
    return screen_programs


def presses_and_releases(events):
    """The shared key events without the repeated makes of a held key: the
    emulator's keyboard repeats a held key by itself, and takes a second
    press of a key already down for nothing."""
    down_keys, kept = set(), []
    for at_ms, key, down in events:
        if down and key in down_keys:
            continue
        (down_keys.add if down else down_keys.discard)(key)
        kept.append((at_ms, key, down))
    return kept
