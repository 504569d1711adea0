"""DOSBox-X's configuration file for our runs in the npm package emulators
(js-dos's build of DOSBox-X, as emulators/dosboxx/machine.cjs starts it):
an S3 SVGA machine with 16 MB, no sound, no serial ports, no keyboard
layout, and an autoexec that mounts the run's folder as C: and runs
RUN.BAT from it. The DOSBox-X runner and the DOS layer's processor test
(dos/tests/old_processor_test.py) both write it from here."""


def config_text(cpu=None):
    """The configuration file's text; `cpu` gives the [cpu] section's
    settings other than cycles=max (default: core=auto alone)."""
    cpu_lines = "".join(
        f"{name}={value}\n" for name, value in (cpu or {"core": "auto"}).items()
    )
    return f"""\
[sdl]
autolock=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
{cpu_lines}cycles=max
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
