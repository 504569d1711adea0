"""How the v86, DOSBox, DOSBox-X and Bochs runners turn a key script into
their emulator's own key input, and the batch files the DOSBox runners
write. The emulators themselves run in test_emulator_runners.py and in the
conformance matrix."""

import importlib.util
import os
import sys
import unittest

EMULATORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(EMULATORS, "lib"))
import kbdrun  # noqa: E402


def runner(emulator):
    """An emulator's run.py as a module of its own (all four share the name)."""
    module_spec = importlib.util.spec_from_file_location(f"{emulator}_run", os.path.join(EMULATORS, emulator, "run.py"))
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


v86, dosbox, dosboxx = (runner(name) for name in ("v86", "dosbox", "dosboxx"))


class V86ScanCodes(unittest.TestCase):
    def testMakeAndBreakWithPrefixesAndTheSharedRepeats(self):
        events = kbdrun.key_events("at 1s tap Up\nat 2s hold A for 600ms")
        first_repeat_ms = 2000.0 + kbdrun.TYPEMATIC_DELAY_MS
        self.assertEqual(v86.key_bytes(events), [
            [1000.0, [0xE0, 0x48]], [1100.0, [0xE0, 0xC8]],
            [2000.0, [0x1E]], [first_repeat_ms, [0x1E]],
            [first_repeat_ms + kbdrun.TYPEMATIC_PERIOD_MS, [0x1E]], [2600.0, [0x9E]],
        ])


class DosboxKeys(unittest.TestCase):
    def testHeldKeyIsOnePressAndOneRelease(self):
        # DOSBox and DOSBox-X repeat a held key themselves, and they and the
        # X server take a second press of a key already down for nothing.
        events = kbdrun.key_events("at 1s hold B for 1.5s\nat 1.2s tap A\nat 3s tap B")
        self.assertEqual(dosbox.dosshell.presses_and_releases(events), [
            (1000.0, "B", True), (1200.0, "A", True), (1300.0, "A", False),
            (2500.0, "B", False), (3000.0, "B", True), (3100.0, "B", False),
        ])

    def testEveryPcsimKeyHasAKeyOfItsOwn(self):
        for name, table in (("js-dos key codes", dosboxx.KEY_CODES), ("X key names", dosbox.xkeys.X_KEYS)):
            with self.subTest(table=name):
                self.assertEqual(set(table), set(kbdrun.KEYS))
                self.assertEqual(len(set(table.values())), len(table))


class BatchFiles(unittest.TestCase):
    def testProgramLineWithAndWithoutCommandTail(self):
        for module in (dosbox, dosboxx):
            for args, line in (("-T", "SCANMON.COM -T"), ("", "SCANMON.COM")):
                with self.subTest(runner=module.__name__, args=args):
                    lines = module.batch_file("SCANMON.COM", args).split("\r\n")
                    self.assertIn(line, lines)
                    self.assertEqual(lines.index(line) + 1, lines.index("SCRDUMP.COM"))
                    self.assertEqual(lines[-1], "", "every line ends with CR LF")

    def testScreenWatchFirstAndScreenClearedJustBeforeTheProgram(self):
        # The start marks (DOSBox's a file, DOSBox-X's a line on its console)
        # come before the screen is cleared, so that they never show.
        self.assertEqual(dosbox.batch_file("A.COM", "").split("\r\n")[:5],
                         ["@echo off", "SCRWATCH.COM", "echo start>START.TXT", "cls", "A.COM"])
        self.assertEqual(dosboxx.batch_file("A.COM", "").split("\r\n")[:5],
                         ["@echo off", "SCRWATCH.COM", "echo KBDRUN START", "cls", "A.COM"])

    def testDosboxBatchEndsDosbox(self):
        # DOSBox never reaches a -c command given after the batch file.
        self.assertEqual(dosbox.batch_file("A.COM", "").split("\r\n")[-2], "exit")


if __name__ == "__main__":
    unittest.main()
