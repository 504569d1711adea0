"""The runners' shared pieces: floppy image, serial report, screen text,
key events."""

import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib")
)
import kbdrun  # noqa: E402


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
            (b"\x00x", " x"),  # a cell never written is a blank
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
                self.assertEqual(
                    tail, start + bytes(kbdrun.COMMAND_TAIL_BYTES - len(start))
                )

    def testLongestTailFitsAndOneMoreFails(self):
        self.assertEqual(kbdrun.command_tail("x" * 125)[0], 126)
        with self.assertRaises(ValueError):
            kbdrun.command_tail("x" * 126)


class FloppyImage(unittest.TestCase):
    def testEachProgramAfterItsHeaderInOrder(self):
        with tempfile.TemporaryDirectory() as work:
            first, second, image = (
                os.path.join(work, n) for n in ("P.COM", "Q.COM", "P.IMG")
            )
            program = bytes(range(256)) * 3  # 768 bytes: two sectors
            with open(first, "wb") as f:
                f.write(program)
            with open(second, "wb") as f:
                f.write(b"\xC3")
            kbdrun.build_image([(first, "-T"), (second, "x")], image)
            with open(image, "rb") as f:
                data = f.read()
        sector = kbdrun.SECTOR_BYTES
        self.assertEqual(len(data), kbdrun.FLOPPY_BYTES)
        self.assertEqual(data[510:512], b"\x55\xAA")
        # The first program in the loader's parameter block: from sector 2,
        # two sectors, its tail, the list going on after it.
        self.assertEqual(data[0x178:0x17E], b"\x02\x00\x00\x00\x02\x00")
        self.assertEqual(
            data[0x17E : 0x17E + kbdrun.COMMAND_TAIL_BYTES], kbdrun.command_tail("-T")
        )
        self.assertEqual(data[2 * sector : 2 * sector + len(program)], program)
        # Sector 4: the second program's header, sector 5 its program, then the end.
        header = data[4 * sector : 5 * sector]
        self.assertEqual(header[:2], b"\x01\x00")
        self.assertEqual(
            header[2 : 2 + kbdrun.COMMAND_TAIL_BYTES], kbdrun.command_tail("x")
        )
        self.assertEqual(data[5 * sector : 5 * sector + 2], b"\xC3\x00")
        self.assertEqual(data[6 * sector :].count(0), kbdrun.FLOPPY_BYTES - 6 * sector)

    def testRefusesWhatIsNoComFile(self):
        with tempfile.TemporaryDirectory() as work:
            for size in (0, kbdrun.COM_BYTES_MOST + 1):
                com = os.path.join(work, f"{size}.COM")
                with open(com, "wb") as f:
                    f.write(bytes(size))
                with self.subTest(size=size), self.assertRaises(ValueError):
                    kbdrun.build_image([(com, "")], os.path.join(work, "X.IMG"))

    def testByHandFromTheCommandLine(self):
        script = os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "..", "lib", "kbdrun.py"
        )
        with tempfile.TemporaryDirectory() as work:
            com, image = os.path.join(work, "P.COM"), os.path.join(work, "P.IMG")
            with open(com, "wb") as f:
                f.write(b"\xC3")
            run = subprocess.run(
                [sys.executable, script, "image", com, image, "-T", "x", "--", com],
                capture_output=True,
                text=True,
            )
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(image, "rb") as f:
                data = f.read()
            sector = kbdrun.SECTOR_BYTES
            tail = data[0x17E : 0x17E + kbdrun.COMMAND_TAIL_BYTES]
            self.assertEqual(tail, kbdrun.command_tail("-T x"))
            # The second program's header, no tail, after the first's sector.
            self.assertEqual(data[3 * sector : 3 * sector + 3], b"\x01\x00\x00")
            missing = subprocess.run(
                [sys.executable, script, "image", os.path.join(work, "NO.COM"), image],
                capture_output=True,
                text=True,
            )
            self.assertEqual(
                (missing.returncode, "NO.COM" in missing.stderr), (1, True)
            )
            usage = subprocess.run(
                [sys.executable, script, "image", image], capture_output=True, text=True
            )
            self.assertEqual(
                (usage.returncode, usage.stderr), (2, kbdrun.IMAGE_USAGE + "\n")
            )


class NpmPackages(unittest.TestCase):
    def testRunsStartedDuringTheInstallWaitForItsEnd(self):
        # npm ci makes the package folder long before it has finished; a run
        # must not go on until the install is complete, and npm runs once.
        with tempfile.TemporaryDirectory() as work:
            folder, bin_dir = os.path.join(work, "emu"), os.path.join(work, "bin")
            os.makedirs(folder)
            os.makedirs(bin_dir)
            with open(os.path.join(bin_dir, "npm"), "w") as f:
                f.write(
                    "#!/bin/sh\nmkdir -p node_modules/pkg\necho run >> ../npm-runs\n"
                    "sleep 0.5\ntouch node_modules/pkg/complete\n"
                )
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
    def testEachProgramsScreenInOrder(self):
        first, second = cells_of([b"hello"]), cells_of([b"again"])
        data = (
            kbdrun.START_MARK
            + b"KBDRUN INT21 09\r\n"
            + b"\r\nKBDRUN SCREEN 07\r\n"
            + first
            + kbdrun.START_MARK
            + b"\r\nKBDRUN SCREEN 00\r\n"
            + second
        )
        report = kbdrun.SerialReport(data)
        self.assertEqual(report.starts, 2)
        self.assertEqual(report.screens, [(7, first), (0, second)])
        self.assertEqual(report.unsupported_dos, [9])

    def testScreenNotYetWholeIsNoScreen(self):
        data = (
            kbdrun.START_MARK
            + b"\r\nKBDRUN SCREEN 00\r\n"
            + bytes(kbdrun.SCREEN_BYTES - 1)
        )
        self.assertEqual(kbdrun.SerialReport(data).screens, [])

    def testScreenBytesThatLookLikeAMarkStayScreen(self):
        # The program's own screen may hold the loader's words.
        cells = cells_of([b"KBDRUN START"])
        report = kbdrun.SerialReport(
            kbdrun.START_MARK + b"\r\nKBDRUN SCREEN 00\r\n" + cells
        )
        self.assertEqual(report.screens, [(0, cells)])

    def testNothingYet(self):
        report = kbdrun.SerialReport(b"")
        self.assertEqual(
            (report.started, report.failed, report.screens), (False, False, [])
        )


class KeyEvents(unittest.TestCase):
    def testTapPressReleaseAndMachineLines(self):
        script = "\n".join(
            [
                "controller command-byte 65   # for pcsim only",
                "at 1s tap A",
                "at 250ms press LShift",
                "at 1.5s release LShift",
                "at 2s send F0 1C",
            ]
        )
        self.assertEqual(
            kbdrun.key_events(script),
            [
                (250.0, "LShift", True),
                (1000.0, "A", True),
                (1100.0, "A", False),
                (1500.0, "LShift", False),
            ],
        )

    def testHeldKeyIsOnePressAndOneRelease(self):
        # A keyboard's key goes down once and up once; the repeats are the
        # emulated keyboard's own.
        self.assertEqual(
            kbdrun.key_events("at 1s hold B for 730ms"),
            [(1000.0, "B", True), (1730.0, "B", False)],
        )

    def testSameTimeKeepsLineOrder(self):
        events = kbdrun.key_events("at 1s release A\nat 1s press A")
        self.assertEqual(events, [(1000.0, "A", False), (1000.0, "A", True)])

    def testBadLinesNameTheLine(self):
        for script in [
            "at 1s tap Nokey",
            "at 1x tap A",
            "at 1s hold A 2s",
            "at 1s wiggle A",
            "at 1s tap A B",
        ]:
            with self.subTest(script=script), self.assertRaisesRegex(
                ValueError, "line 1|bad time"
            ):
                kbdrun.key_events(script)


class KeyPump(unittest.TestCase):
    class Log:
        def __init__(self):
            self.lines = []

        def log(self, text):
            self.lines.append(text)

    def testEachProgramsKeysFromItsOwnStart(self):
        sent = []
        pump = kbdrun.KeyPump(
            [[(0.0, "A", True)], [(0.0, "B", True), (60000.0, "B", False)]],
            lambda key, down: sent.append((key, down)),
            self.Log(),
        )
        now = time.monotonic()
        pump.send_due(1, now)
        pump.send_due(0, now)
        self.assertEqual(sent, [("B", True), ("A", True)])
        self.assertEqual(pump.unsent(), 1)

    def testRefusedKeyMakesTheOutcomeKeysNotDelivered(self):
        def refuse(key, down):
            raise RuntimeError("xdotool status 1")

        with tempfile.TemporaryDirectory() as work:
            output = kbdrun.RunnerOutput(work)
            output.keys = kbdrun.KeyPump(
                [[(0.0, "A", True), (1.0, "A", False)]], refuse, output
            )
            output.keys.send_due(0, time.monotonic() - 1)
            output.outcome("ended")
            with open(os.path.join(work, "outcome")) as f:
                self.assertEqual(
                    f.read(), "keys not delivered: A down at 0 ms: xdotool status 1\n"
                )
        self.assertEqual(output.keys.unsent(), 1)  # nothing after a refused key

    def testOutcomesAreAClosedSet(self):
        with tempfile.TemporaryDirectory() as work:
            with self.assertRaises(ValueError):
                kbdrun.RunnerOutput(work).outcome("as good as ended")


class RunnerArguments(unittest.TestCase):
    def testArgsAndKeysBelongToTheProgramBeforeThem(self):
        args = kbdrun.parse_runner_args(
            [
                "--com",
                "A.COM",
                "--args",
                "-T",
                "--keys",
                "k",
                "--com",
                "B.COM",
                "--timeout",
                "5",
                "--out",
                "x",
            ]
        )
        self.assertEqual(
            [(p.com, p.args, p.keys) for p in args.programs],
            [("A.COM", "-T", "k"), ("B.COM", "", None)],
        )
        self.assertEqual((args.timeout, args.out), (5.0, "x"))


class KeyNames(unittest.TestCase):
    def testSetOneCodes(self):
        cases = [
            ("Esc", [0x01], [0x81]),
            ("A", [0x1E], [0x9E]),
            ("0", [0x0B], [0x8B]),
            ("1", [0x02], [0x82]),
            ("Up", [0xE0, 0x48], [0xE0, 0xC8]),
            ("KeypadDivide", [0xE0, 0x35], [0xE0, 0xB5]),
            ("M", [0x32], [0xB2]),
            ("Pause", [0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5], []),
            ("PrintScreen", [0xE0, 0x2A, 0xE0, 0x37], [0xE0, 0xB7, 0xE0, 0xAA]),
        ]
        for key, make, brk in cases:
            with self.subTest(key=key):
                self.assertEqual(kbdrun.set1_make(key), make)
                self.assertEqual(kbdrun.set1_break(key), brk)

    def testEveryPcsimKeyHasAQcode(self):
        names = (
            "Esc Enter Space Tab Backspace LShift RShift LCtrl RCtrl LAlt RAlt CapsLock NumLock "
            "ScrollLock PrintScreen Pause Up Down Left Right Insert Delete Home End PageUp PageDown "
            "Minus Equals LeftBracket RightBracket Semicolon Quote Backquote Backslash IntlBackslash "
            "Comma Period Slash KeypadPeriod KeypadEnter KeypadPlus KeypadMinus KeypadMultiply "
            "KeypadDivide"
        ).split()
        names += [f"F{n}" for n in range(1, 13)] + [chr(c) for c in range(65, 91)]
        names += [str(d) for d in range(10)] + [f"Keypad{d}" for d in range(10)]
        self.assertEqual(sorted(names), sorted(kbdrun.KEYS))


if __name__ == "__main__":
    unittest.main()
