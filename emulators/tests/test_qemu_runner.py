"""The loader and the QEMU runner end to end, with small .COM fixtures."""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "..", "qemu", "run.sh")
FIXTURES = os.path.join(HERE, "fixtures")


@unittest.skipUnless(
    shutil.which("qemu-system-i386") and shutil.which("nasm"), "needs QEMU and nasm"
)
class QemuRunner(unittest.TestCase):
    def run_fixture(self, name, *options):
        work = tempfile.mkdtemp(prefix="qemu-runner-")
        self.addCleanup(shutil.rmtree, work)
        com = os.path.join(work, name.upper() + ".COM")
        subprocess.run(
            [
                "nasm",
                "-f",
                "bin",
                "-I",
                FIXTURES + "/",
                "-o",
                com,
                os.path.join(FIXTURES, name + ".asm"),
            ],
            check=True,
        )
        out = os.path.join(work, "out")
        status = subprocess.run(
            ["bash", RUNNER, "--com", com, "--out", out] + list(options)
        ).returncode
        self.assertEqual(status, 0)
        texts = []
        for file in ("outcome", "screen.txt", "log.txt"):
            with open(os.path.join(out, file), encoding="utf-8") as f:
                texts.append(f.read())
        return texts[0].strip(), texts[1], texts[2]

    def testProgramSegmentPrefixAsDosBuildsIt(self):
        outcome, screen, _ = self.run_fixture("psp", "--args", "-T x")
        self.assertEqual(outcome, "ended")
        # tail length, tail, CR; the zero word at SP FFFE; INT 20h at PSP:0000
        self.assertEqual(screen, "05  -T x 0D 0000 FFFE 20CD one segment\n")

    def testProgramThatNeverEndsShowsItsScreenAtTheLimit(self):
        outcome, screen, _ = self.run_fixture("loops", "--timeout", "1")
        self.assertEqual(outcome, "did not end")
        self.assertEqual(screen, "waiting for ever\n")

    def testMachineThatResetsItselfDidNotEnd(self):
        outcome, screen, log = self.run_fixture("resets")
        self.assertEqual(outcome, "did not end")
        self.assertEqual(screen, "resetting\n")
        self.assertIn("stopped itself", log)

    def testProgramsRunInTurnInOneBoot(self):
        work = tempfile.mkdtemp(prefix="qemu-runner-")
        self.addCleanup(shutil.rmtree, work)
        coms = []
        for name in ("psp", "loops"):
            coms.append(os.path.join(work, name.upper() + ".COM"))
            subprocess.run(
                [
                    "nasm",
                    "-f",
                    "bin",
                    "-I",
                    FIXTURES + "/",
                    "-o",
                    coms[-1],
                    os.path.join(FIXTURES, name + ".asm"),
                ],
                check=True,
            )
        out = os.path.join(work, "out")
        subprocess.run(
            [
                "bash",
                RUNNER,
                "--com",
                coms[0],
                "--com",
                coms[0],
                "--args",
                "-T",
                "--com",
                coms[1],
                "--timeout",
                "1",
                "--out",
                out,
            ],
            check=True,
        )
        texts = []
        for file in ("outcome", "screen.txt", "screen.2.txt", "screen.3.txt"):
            with open(os.path.join(out, file), encoding="utf-8") as f:
                texts.append(f.read())
        # Each program's own command tail; the third never ends.
        self.assertEqual(
            texts,
            [
                "did not end\n",
                "00  0D 0000 FFFE 20CD one segment\n",
                "03  -T 0D 0000 FFFE 20CD one segment\n",
                "waiting for ever\n",
            ],
        )

    def testDosFunctionNotOfferedFailsAndIsLogged(self):
        outcome, screen, log = self.run_fixture("dos-function")
        self.assertEqual(outcome, "ended")
        self.assertEqual(screen, "1 0001\n")  # carry set, AX = 1: invalid function
        self.assertIn("exit status 7", log)
        self.assertIn("INT 21h function 09h", log)


if __name__ == "__main__":
    unittest.main()
