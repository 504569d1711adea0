"""The Bochs, v86, DOSBox and DOSBox-X runners end to end, with the small
.COM fixtures: each emulator that is installed here runs them."""

import os
import shutil
import subprocess
import sys
import unittest

import fixture_runs

sys.path.insert(0, os.path.join(fixture_runs.EMULATORS, "lib"))
import xkeys  # noqa: E402

bochs = fixture_runs.runner_module("bochs")

PSP_SCREEN = "05  -T x 0D 0000 FFFE 20CD one segment\n"
NEVER_ENDS_SCREEN = "waiting for ever\n"

# (runner, fixture, runner options, outcome, screen). DOSBox's and DOSBox-X's
# own DOS offers every function, so the loader's refusal is not theirs to
# show; their screen at the limit comes from the screen watch, which writes
# once a second, hence their longer limit.
CASES = [
    ("bochs", "psp", ["--args", "-T x"], "ended", PSP_SCREEN),
    ("bochs", "loops", ["--timeout", "1"], "did not end", NEVER_ENDS_SCREEN),
    ("bochs", "dos-function", [], "ended", "1 0001\n"),
    ("v86", "psp", ["--args", "-T x"], "ended", PSP_SCREEN),
    ("v86", "loops", ["--timeout", "1"], "did not end", NEVER_ENDS_SCREEN),
    ("v86", "dos-function", [], "ended", "1 0001\n"),
    ("dosbox", "psp", ["--args", "-T x"], "ended", PSP_SCREEN),
    ("dosbox", "loops", ["--timeout", "3"], "did not end", NEVER_ENDS_SCREEN),
    ("dosboxx", "psp", ["--args", "-T x"], "ended", PSP_SCREEN),
    ("dosboxx", "loops", ["--timeout", "4"], "did not end", NEVER_ENDS_SCREEN),
]


def installed(emulator):
    """Whether the emulator can run here: the runner says "not installed"
    for a missing one, and nasm builds the fixtures."""
    tools = {
        "bochs": ["bochs"],
        "v86": ["node", "npm"],
        "dosbox": ["dosbox"],
        "dosboxx": ["node", "npm"],
    }
    return shutil.which("nasm") is not None and all(
        shutil.which(t) for t in tools[emulator]
    )


def keys_installed(emulator):
    """Whether the emulator can take keys here: DOSBox and Bochs need a
    virtual X server and xdotool, Bochs its X display too."""
    if not installed(emulator):
        return False
    if emulator not in ("dosbox", "bochs"):
        return True
    x_display = emulator != "bochs" or os.path.exists(bochs.X_DISPLAY_PLUGIN)
    return all(shutil.which(tool) for tool in xkeys.TOOLS) and x_display


class EmulatorRunners(unittest.TestCase):
    def testFixturesInEachInstalledEmulator(self):
        ran = 0
        for emulator, fixture, options, outcome, screen in CASES:
            if not installed(emulator):
                continue
            with self.subTest(emulator=emulator, fixture=fixture):
                got_outcome, got_screen, log = fixture_runs.run_fixture(
                    self, emulator, fixture, options
                )
                self.assertEqual((got_outcome, got_screen), (outcome, screen), log)
                ran += 1
        if ran == 0:
            self.skipTest("none of Bochs, v86, DOSBox and DOSBox-X is installed")

    def testKeysReachTheBiosInEachInstalledEmulator(self):
        # A tap, and a key held past the typematic delay, each one press
        # and one release: DOSBox and DOSBox-X repeat it themselves, Bochs
        # and v86 have no repeat. Key-word shows the first key only, so
        # every emulator shows the same word.
        key_cases = [
            ("at 1s tap A\n", "1E61\n"),
            ("at 1s hold Up for 800ms\n", "4800\n"),
        ]
        work = fixture_runs.work_folder(self, "key-script-")
        ran = 0
        for number, (key_line, word) in enumerate(key_cases):
            keys = os.path.join(work, f"keys{number}.script")
            with open(keys, "w") as f:
                f.write(key_line)
            for emulator in ("bochs", "v86", "dosbox", "dosboxx"):
                if not keys_installed(emulator):
                    continue
                with self.subTest(emulator=emulator, keys=key_line.strip()):
                    outcome, screen, log = fixture_runs.run_fixture(
                        self,
                        emulator,
                        "key-word",
                        ["--keys", keys, "--timeout", "6"],
                    )
                    self.assertEqual((outcome, screen), ("ended", word), log)
                    ran += 1
        if ran == 0:
            self.skipTest("none of Bochs, v86, DOSBox and DOSBox-X can take keys here")

    def testProgramsRunInTurnInOneBoot(self):
        # Two programs, one boot: each screen in its own file, and the run
        # ended once both have.
        ran = 0
        for emulator in ("bochs", "v86", "dosbox", "dosboxx"):
            if not installed(emulator):
                continue
            with self.subTest(emulator=emulator):
                work = fixture_runs.work_folder(self, f"{emulator}-two-")
                com = fixture_runs.assemble("psp", work)
                out = os.path.join(work, "out")
                subprocess.run(
                    [
                        "bash",
                        fixture_runs.runner(emulator),
                        "--com",
                        com,
                        "--args",
                        "-T x",
                        "--com",
                        com,
                        "--out",
                        out,
                    ],
                    check=True,
                )
                screens = fixture_runs.read_outputs(
                    out, ("outcome", "screen.txt", "screen.2.txt")
                )
                self.assertEqual(
                    screens,
                    ["ended\n", PSP_SCREEN, "00  0D 0000 FFFE 20CD one segment\n"],
                )
                ran += 1
        if ran == 0:
            self.skipTest("none of Bochs, v86, DOSBox and DOSBox-X is installed")


if __name__ == "__main__":
    unittest.main()
