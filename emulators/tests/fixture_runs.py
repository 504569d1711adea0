"""What the runner tests share: a work folder of the test's own, the small
.COM fixtures assembled into it, a runner run over them, and the run's
output files read back."""

import importlib.util
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EMULATORS = os.path.join(HERE, "..")
FIXTURES = os.path.join(HERE, "fixtures")


def work_folder(test, prefix):
    """A fresh folder, removed when the test has ended."""
    work = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, work)
    return work


def assemble(fixture, work):
    """fixtures/FIXTURE.asm assembled into work; the .COM file's path, an
    8.3 name that DOS finds too."""
    com = os.path.join(work, fixture.upper().replace("-", "") + ".COM")
    subprocess.run(
        [
            "nasm",
            "-f",
            "bin",
            "-I",
            FIXTURES + "/",
            "-o",
            com,
            os.path.join(FIXTURES, fixture + ".asm"),
        ],
        check=True,
    )
    return com


def runner(emulator):
    return os.path.join(EMULATORS, emulator, "run.sh")


def runner_module(emulator):
    """An emulator's run.py as a module of its own (all share the name)."""
    module_spec = importlib.util.spec_from_file_location(
        f"{emulator}_run", os.path.join(EMULATORS, emulator, "run.py")
    )
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


def read_outputs(out, names):
    """The texts of the run's output files of these names, in turn."""
    texts = []
    for name in names:
        with open(os.path.join(out, name), encoding="utf-8") as f:
            texts.append(f.read())
    return texts


def run_fixture(test, emulator, fixture, options):
    """One fixture through the emulator's runner, which must end with
    status 0: its outcome, screen and log."""
    work = work_folder(test, f"{emulator}-runner-")
    com = assemble(fixture, work)
    out = os.path.join(work, "out")
    status = subprocess.run(
        ["bash", runner(emulator), "--com", com, "--out", out] + list(options)
    ).returncode
    test.assertEqual(status, 0)
    outcome, screen, log = read_outputs(out, ("outcome", "screen.txt", "log.txt"))
    return outcome.strip(), screen, log
