"""How the v86, DOSBox, DOSBox-X and Bochs runners turn a key script into
their emulator's own key input, and the batch files the DOSBox runners
write. The emulators themselves run in test_emulator_runners.py and in the
conformance matrix."""

import os
import sys
import unittest

import fixture_runs

sys.path.insert(0, os.path.join(fixture_runs.EMULATORS, "lib"))
import kbdrun  # noqa: E402
import node  # noqa: E402
import xkeys  # noqa: E402

v86, dosbox, dosboxx = (
    fixture_runs.runner_module(name) for name in ("v86", "dosbox", "dosboxx")
)


class V86ScanCodes(unittest.TestCase):
    def testMakeOnceAndBreakOnceEachProgramApart(self):
        first = kbdrun.key_events("at 1s tap Up\nat 2s hold A for 600ms")
        second = kbdrun.key_events("at 1s tap Pause")
        self.assertEqual(
            node.key_list([first, second], v86.key_bytes),
            [
                [0, 1000.0, [0xE0, 0x48]],
                [0, 1100.0, [0xE0, 0xC8]],
                [0, 2000.0, [0x1E]],
                [0, 2600.0, [0x9E]],
                [1, 1000.0, [0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5]],
                [1, 1100.0, []],
            ],
        )


class KeyNames(unittest.TestCase):
    def testEveryPcsimKeyHasAKeyOfItsOwn(self):
        for name, table in (
            ("js-dos key codes", dosboxx.KEY_CODES),
            ("X key names", xkeys.X_KEYS),
        ):
            with self.subTest(table=name):
                self.assertEqual(set(table), set(kbdrun.KEYS))
                self.assertEqual(len(set(table.values())), len(table))

    def testModifierKeysByTheirEmulatorNames(self):
        # QMP qcodes (qapi/ui.json), X keysyms, GLFW key codes (js-dos).
        cases = [
            ("LCtrl", "ctrl", "Control_L", 341),
            ("RAlt", "alt_r", "Alt_R", 346),
            ("PrintScreen", "print", "Print", 283),
            ("Pause", "pause", "Pause", 284),
            ("NumLock", "num_lock", "Num_Lock", 282),
            ("KeypadDivide", "kp_divide", "KP_Divide", 331),
        ]
        for key, qcode, keysym, glfw in cases:
            with self.subTest(key=key):
                self.assertEqual(
                    (kbdrun.qcode(key), xkeys.X_KEYS[key], dosboxx.KEY_CODES[key]),
                    (qcode, keysym, glfw),
                )


class BatchFiles(unittest.TestCase):
    PROGRAMS = [kbdrun.Program("/x/SETPROBE.COM"), kbdrun.Program("/x/scanmon.com")]

    def setUp(self):
        self.PROGRAMS[1].args = "-T"

    def testEachProgramWithItsMarkClearedScreenAndRenamedDump(self):
        for module, mark in (
            (dosbox, "echo start>START{n}.TXT"),
            (dosboxx, "echo KBDRUN START {n}"),
        ):
            with self.subTest(runner=module.__name__):
                lines = module.batch_file(self.PROGRAMS).split("\r\n")
                self.assertEqual(lines[:2], ["@echo off", "SCRWATCH.COM"])
                for n, program in ((1, "SETPROBE.COM"), (2, "SCANMON.COM -T")):
                    at = lines.index(program)
                    self.assertEqual(
                        lines[at - 2 : at + 4],
                        [
                            mark.format(n=n),
                            "cls",
                            program,
                            "SCRDUMP.COM",
                            f"ren SCREEN.BIN SCREEN{n}.BIN",
                            f"ren STATUS.TXT STATUS{n}.TXT",
                        ],
                    )
                self.assertEqual(lines[-1], "", "every line ends with CR LF")

    def testDosboxBatchEndsDosbox(self):
        # DOSBox never reaches a -c command given after the batch file.
        self.assertEqual(dosbox.batch_file(self.PROGRAMS).split("\r\n")[-2], "exit")


if __name__ == "__main__":
    unittest.main()
