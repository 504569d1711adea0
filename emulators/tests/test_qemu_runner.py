"""The loader and the QEMU runner end to end, with small .COM fixtures."""

import os
import shutil
import subprocess
import unittest

import fixture_runs


@unittest.skipUnless(
    shutil.which("qemu-system-i386") and shutil.which("nasm"), "needs QEMU and nasm"
)
class QemuRunner(unittest.TestCase):
    def run_fixture(self, name, *options):
        return fixture_runs.run_fixture(self, "qemu", name, options)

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
        work = fixture_runs.work_folder(self, "qemu-runner-")
        coms = [fixture_runs.assemble(name, work) for name in ("psp", "loops")]
        out = os.path.join(work, "out")
        subprocess.run(
            [
                "bash",
                fixture_runs.runner("qemu"),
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
        texts = fixture_runs.read_outputs(
            out, ("outcome", "screen.txt", "screen.2.txt", "screen.3.txt")
        )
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
