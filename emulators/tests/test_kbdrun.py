"""The runners' shared pieces: floppy image, serial report, screen text,
key events."""

import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import kbdrun  # noqa: E402

PCSIM = os.path.join(os.environ.get("KIT_HOST_BUILD_DIR", ""), "host", "pcsim")


def cells_of(rows):
    """Screen memory holding these rows of text, light grey on black."""
    cells = bytearray()
    for row in range(kbdrun.ROWS):
        text = rows[row] if row < len(rows) else b""
        text = text.ljust(kbdrun.COLUMNS, b" ")
        for byte in text:
            cells += bytes([byte, 0x07])
    return bytes(cells)


class ScreenText(unittest.TestCase):
    def testTrimsRowsAndTrailingEmptyRows(self):
        cells = cells_of([b"", b"  two  ", b"", b"four", b"", b""])
        self.assertEqual(kbdrun.screen_text(cells), "\n  two\n\nfour\n")

    def testEmptyScreenIsNoText(self):
        self.assertEqual(kbdrun.screen_text(cells_of([])), "")

    def testBytesAsTheirCodePage437Glyphs(self):
        cases = [
            (b"\x9Abersetzung", "Übersetzung"),  # Scanmon's Ü
            (b"\x00x", " x"),                      # a cell never written is a blank
            (b"\x01\x1B\x7F", "\u263A\u2190\u2302"),  # control bytes and DEL as glyphs
            (b"\xB0\xDB\xFF", "\u2591\u2588\u00A0"),
        ]
        for row, text in cases:
            with self.subTest(row=row):
                self.assertEqual(kbdrun.screen_text(cells_of([row])), text + "\n")

    def testAttributesAreNotText(self):
        cells = bytearray(cells_of([b"ab"]))
        cells[1] = ord("Z")  # the attribute of the first cell
        self.assertEqual(kbdrun.screen_text(bytes(cells)), "ab\n")

    def testFullRowKeepsAllEightyColumns(self):
        row = bytes(range(0x41, 0x41 + 26)) * 3 + b"12"
        self.assertEqual(kbdrun.screen_text(cells_of([row])), row.decode() + "\n")


class CommandTail(unittest.TestCase):
    def testAsDosStoresIt(self):
        cases = [
            ("", b"\x00\r"),
            ("-T", b"\x03 -T\r"),  # DOS keeps the blank after the program's name
            ("-T x", b"\x05 -T x\r"),
        ]
        for args, start in cases:
            with self.subTest(args=args):
                tail = kbdrun.command_tail(args)
                self.assertEqual(len(tail), kbdrun.COMMAND_TAIL_BYTES)
                self.assertEqual(tail, start + bytes(kbdrun.COMMAND_TAIL_BYTES - len(start)))

    def testLongestTailFitsAndOneMoreFails(self):
        self.assertEqual(kbdrun.command_tail("x" * 125)[0], 126)
        with self.assertRaises(ValueError):
            kbdrun.command_tail("x" * 126)


class FloppyImage(unittest.TestCase):
    def testLoaderParametersAndProgramInPlace(self):
        with tempfile.TemporaryDirectory() as work:
            com, image = os.path.join(work, "P.COM"), os.path.join(work, "P.IMG")
            program = bytes(range(256)) * 3  # 768 bytes: two sectors
            with open(com, "wb") as f:
                f.write(program)
            kbdrun.build_image(com, "-T", image)
            with open(image, "rb") as f:
                data = f.read()
        self.assertEqual(len(data), kbdrun.FLOPPY_BYTES)
        self.assertEqual(data[510:512], b"\x55\xAA")
        self.assertEqual(data[kbdrun.PROGRAM_SECTORS_OFFSET:kbdrun.PROGRAM_SECTORS_OFFSET + 2], b"\x02\x00")
        tail = data[kbdrun.COMMAND_TAIL_OFFSET:kbdrun.COMMAND_TAIL_OFFSET + kbdrun.COMMAND_TAIL_BYTES]
        self.assertEqual(tail, kbdrun.command_tail("-T"))
        self.assertEqual(data[1024:1024 + len(program)], program)
        self.assertEqual(data[1024 + len(program):].count(0), kbdrun.FLOPPY_BYTES - 1024 - len(program))

    def testRefusesWhatIsNoComFile(self):
        with tempfile.TemporaryDirectory() as work:
            for size in (0, kbdrun.COM_BYTES_MOST + 1):
                com = os.path.join(work, f"{size}.COM")
                with open(com, "wb") as f:
                    f.write(bytes(size))
                with self.subTest(size=size), self.assertRaises(ValueError):
                    kbdrun.build_image(com, "", os.path.join(work, "X.IMG"))


    def testByHandFromTheCommandLine(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib", "kbdrun.py")
        with tempfile.TemporaryDirectory() as work:
            com, image = os.path.join(work, "P.COM"), os.path.join(work, "P.IMG")
            with open(com, "wb") as f:
                f.write(b"\xC3")
            run = subprocess.run([sys.executable, script, "image", com, image, "-T", "x"],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(image, "rb") as f:
                data = f.read()
            tail = data[kbdrun.COMMAND_TAIL_OFFSET:kbdrun.COMMAND_TAIL_OFFSET + kbdrun.COMMAND_TAIL_BYTES]
            self.assertEqual(tail, kbdrun.command_tail("-T x"))
            missing = subprocess.run([sys.executable, script, "image", os.path.join(work, "NO.COM"), image],
                                     capture_output=True, text=True)
            self.assertEqual((missing.returncode, "NO.COM" in missing.stderr), (1, True))
            usage = subprocess.run([sys.executable, script, "image", com], capture_output=True, text=True)
            self.assertEqual((usage.returncode, usage.stderr), (2, kbdrun.IMAGE_USAGE + "\n"))


class NpmPackages(unittest.TestCase):
    def testRunsStartedDuringTheInstallWaitForItsEnd(self):
        # npm ci makes the package folder long before it has finished; a run
        # must not go on until the install is complete, and npm runs once.
        with tempfile.TemporaryDirectory() as work:
            folder, bin_dir = os.path.join(work, "emu"), os.path.join(work, "bin")
            os.makedirs(folder)
            os.makedirs(bin_dir)
            with open(os.path.join(bin_dir, "npm"), "w") as f:
                f.write("#!/bin/sh\nmkdir -p node_modules/pkg\necho run >> ../npm-runs\n"
                        "sleep 0.5\ntouch node_modules/pkg/complete\n")
            os.chmod(os.path.join(bin_dir, "npm"), 0o755)

            class Log:
                def log(self, text):
                    pass

            complete = os.path.join(folder, "node_modules", "pkg", "complete")
            seen = []

            def one_run():
                problem = kbdrun.ensure_npm_packages(folder, Log())
                seen.append((problem, os.path.exists(complete)))

            saved_path = os.environ["PATH"]
            os.environ["PATH"] = bin_dir + os.pathsep + saved_path
            try:
                runs = [threading.Thread(target=one_run) for _ in range(3)]
                runs[0].start()
                while not os.path.isdir(os.path.join(folder, "node_modules", "pkg")):
                    time.sleep(0.01)
                for thread in runs[1:]:  # while npm is still at work
                    thread.start()
                for thread in runs:
                    thread.join()
            finally:
                os.environ["PATH"] = saved_path
            with open(os.path.join(work, "npm-runs")) as f:
                npm_runs = f.read().count("run")
        self.assertEqual(seen, [(None, True)] * 3)
        self.assertEqual(npm_runs, 1)


class SerialReport(unittest.TestCase):
    def testEndedRun(self):
        cells = cells_of([b"hello"])
        data = (kbdrun.START_MARK + b"KBDRUN INT21 09\r\n" + b"\r\nKBDRUN SCREEN 07\r\n" + cells)
        report = kbdrun.SerialReport(data)
        self.assertTrue(report.started)
        self.assertEqual(report.exit_status, 7)
        self.assertEqual(report.screen_cells, cells)
        self.assertEqual(report.unsupported_dos, [9])

    def testScreenNotYetWholeIsNoScreen(self):
        data = kbdrun.START_MARK + b"\r\nKBDRUN SCREEN 00\r\n" + bytes(kbdrun.SCREEN_BYTES - 1)
        report = kbdrun.SerialReport(data)
        self.assertIsNone(report.screen_cells)
        self.assertIsNone(report.exit_status)

    def testScreenBytesThatLookLikeAMarkStayScreen(self):
        # The program's own screen may hold the loader's words.
        cells = cells_of([b"KBDRUN START"])
        report = kbdrun.SerialReport(kbdrun.START_MARK + b"\r\nKBDRUN SCREEN 00\r\n" + cells)
        self.assertEqual(report.screen_cells, cells)

    def testNothingYet(self):
        report = kbdrun.SerialReport(b"")
        self.assertFalse(report.started)
        self.assertFalse(report.failed)
        self.assertIsNone(report.screen_cells)


class KeyEvents(unittest.TestCase):
    def testTapPressReleaseAndMachineLines(self):
        script = "\n".join([
            "controller command-byte 65   # for pcsim only",
            "at 1s tap A",
            "at 250ms press LShift",
            "at 1.5s release LShift",
            "at 2s send F0 1C",
        ])
        self.assertEqual(kbdrun.key_events(script), [
            (250.0, "LShift", True), (1000.0, "A", True), (1100.0, "A", False), (1500.0, "LShift", False)])

    def testHoldRepeatsAfterTheDelayAtTheTypematicRate(self):
        events = kbdrun.key_events("at 1s hold B for 730ms")
        times = [round(at) for at, _, _ in events]
        self.assertEqual(times, [1000, 1500, 1592, 1683, 1730])
        self.assertEqual([down for _, _, down in events], [True] * 4 + [False])

    def testSameTimeKeepsLineOrder(self):
        events = kbdrun.key_events("at 1s release A\nat 1s press A")
        self.assertEqual(events, [(1000.0, "A", False), (1000.0, "A", True)])

    def testBadLinesNameTheLine(self):
        for script in ["at 1s tap Nokey", "at 1x tap A", "at 1s hold A 2s", "at 1s wiggle A"]:
            with self.subTest(script=script), self.assertRaisesRegex(ValueError, "line 1|bad time"):
                kbdrun.key_events(script)

    @unittest.skipUnless(os.access(PCSIM, os.X_OK), "needs KIT_HOST_BUILD_DIR with host/pcsim")
    def testHoldSendsAsManyMakesAsPcsimsKeyboard(self):
        # Scanmon with translation off shows each make of B as 32, its
        # break as F0 32.
        for hold_ms in (300, 520, 600, 1000, 2000):
            with self.subTest(hold_ms=hold_ms), tempfile.NamedTemporaryFile("w", suffix=".script") as f:
                script = f"at 1s hold B for {hold_ms}ms\nat 4s tap Esc\n"
                f.write(script)
                f.flush()
                screen = subprocess.run([PCSIM, "--screen", "--script", f.name, "scanmon", "-T"],
                                        capture_output=True, text=True, check=True).stdout
                shown = screen.split()
                shown_makes = sum(1 for i, b in enumerate(shown) if b == "32" and shown[i - 1] != "F0")
                makes = sum(1 for at, key, down in kbdrun.key_events(script) if key == "B" and down)
                self.assertEqual(shown_makes, makes)


class KeyNames(unittest.TestCase):
    def testSetOneCodes(self):
        cases = [("Esc", [0x01], [0x81]), ("A", [0x1E], [0x9E]), ("0", [0x0B], [0x8B]),
                 ("1", [0x02], [0x82]), ("Up", [0xE0, 0x48], [0xE0, 0xC8]),
                 ("KeypadDivide", [0xE0, 0x35], [0xE0, 0xB5]), ("M", [0x32], [0xB2]),
                 ("Pause", [0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5], [])]
        for key, make, brk in cases:
            with self.subTest(key=key):
                self.assertEqual(kbdrun.set1_make(key), make)
                self.assertEqual(kbdrun.set1_break(key), brk)

    def testEveryPcsimKeyHasAQcode(self):
        names = ("Esc Enter Space Tab Backspace LShift RShift LCtrl RCtrl LAlt RAlt CapsLock NumLock "
                 "ScrollLock PrintScreen Pause Up Down Left Right Insert Delete Home End PageUp PageDown "
                 "Minus Equals LeftBracket RightBracket Semicolon Quote Backquote Backslash IntlBackslash "
                 "Comma Period Slash KeypadPeriod KeypadEnter KeypadPlus KeypadMinus KeypadMultiply "
                 "KeypadDivide").split()
        names += [f"F{n}" for n in range(1, 13)] + [chr(c) for c in range(65, 91)]
        names += [str(d) for d in range(10)] + [f"Keypad{d}" for d in range(10)]
        self.assertEqual(sorted(names), sorted(kbdrun.KEYS))


if __name__ == "__main__":
    unittest.main()
