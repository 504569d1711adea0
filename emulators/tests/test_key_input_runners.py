"""How the Bochs, v86, DOSBox and DOSBox-X runners turn a key script into
their emulator's own key input, and the batch files the DOSBox runners
write. The emulators themselves run in the conformance matrix."""

import importlib.util
import os
import sys
import unittest

EMULATORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(EMULATORS, "lib"))
import kbdrun  # noqa: E402


def runner(emulator):
    """An emulator's run.py as a module of its own (all four share the name)."""
    spec = importlib.util.spec_from_file_location(f"{emulator}_run", os.path.join(EMULATORS, emulator, "run.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


bochs, v86, dosbox, dosboxx = (runner(name) for name in ("bochs", "v86", "dosbox", "dosboxx"))


class BochsTerminalTaps(unittest.TestCase):
    def testTapsInTimeOrderWithMachineLinesLeftToPcsim(self):
        script = ("controller command-byte 05\n"
                  "at 2s tap Esc\n"
                  "at 300ms tap A   # a comment\n"
                  "at 1s send F0 1C\n")
        self.assertEqual(bochs.terminal_taps(script), ([(300.0, "A"), (2000.0, "Esc")], None))

    def testEveryWayOfHoldingAKeyDoesNotRun(self):
        cases = [
            ("at 1s hold B for 730ms", "cannot hold B (line 1)"),
            ("at 1s press Up", "cannot press Up (line 1)"),
            ("at 1s tap A\nat 2s release A", "cannot release A (line 2)"),
        ]
        for script, reason_end in cases:
            with self.subTest(script=script):
                taps, reason = bochs.terminal_taps(script)
                self.assertIsNone(taps)
                self.assertTrue(reason.endswith(reason_end), reason)

    def testKeysTheTerminalCannotTypeDoNotRun(self):
        # No modifier keys and no main Enter: the display turns a carriage
        # return into keypad Delete and a line feed into keypad Enter.
        for key in ("LShift", "Enter", "Pause", "Keypad5"):
            with self.subTest(key=key):
                taps, reason = bochs.terminal_taps(f"at 1s tap {key}")
                self.assertIsNone(taps)
                self.assertIn(f"cannot type {key}", reason)

    def testLettersGoInUnshiftedAndKeysCarryTheirTerminalSequences(self):
        # An upper-case letter would reach the keyboard with Shift around it.
        cases = [("A", b"a"), ("Z", b"z"), ("7", b"7"), ("Esc", b"\x1b"), ("Up", b"\x1bOA"),
                 ("F5", b"\x1b[15~"), ("KeypadEnter", b"\n"), ("Backquote", b"`")]
        for key, sequence in cases:
            with self.subTest(key=key):
                self.assertEqual(bochs.TERMINAL_KEYS[key], sequence)

    def testEveryTerminalKeyIsAPcsimKey(self):
        self.assertLessEqual(set(bochs.TERMINAL_KEYS), set(kbdrun.KEYS))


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
        # DOSBox and DOSBox-X repeat a held key themselves; the shared
        # repeats would be ignored as presses of a key already down.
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
