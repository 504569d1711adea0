"""The matrix's decisions: scenario file, screen comparison, cell texts,
the check against the kept matrix."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import matrix  # noqa: E402

HEADER = "Übersetzung in PC-Codes aktiv.\n\n"


class Scenarios(unittest.TestCase):
    def testKeptFileNamesEveryProgramOnce(self):
        scenarios = matrix.parse_scenarios()
        programs = sorted({s["program"] for s in scenarios})
        self.assertEqual(programs, ["ctltest", "erwtest", "scanmon", "setprobe", "tastkenn", "xlattest"])
        self.assertEqual(len({s["name"] for s in scenarios}), len(scenarios))

    def testBlockParts(self):
        text = "# comment\n[scanmon -T]\nprogram scanmon -T\ncompare bytes\nat 1s tap A  # A\n\n[erwtest]\nprogram erwtest\n"
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
            f.write(text)
            f.flush()
            scenarios = matrix.parse_scenarios(f.name)
        self.assertEqual(scenarios, [
            {"name": "scanmon -T", "program": "scanmon", "args": "-T", "keys": "at 1s tap A\n",
             "compare_bytes": True},
            {"name": "erwtest", "program": "erwtest", "args": "", "keys": "", "compare_bytes": False}])

    def testFaultsNameTheLine(self):
        for text in ["program scanmon\n", "[x]\nwhatever\n", "[x]\nat 1s tap A\n"]:
            with self.subTest(text=text), tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
                f.write(text)
                f.flush()
                with self.assertRaises(ValueError):
                    matrix.parse_scenarios(f.name)


class FirstDifference(unittest.TestCase):
    def testStrictComparison(self):
        cases = [
            ("a\nb\n", "a\nb\n", None),
            ("a\nc\n", "a\nb\n", (2, "c", "b")),
            ("a\n", "a\nb\n", (2, "", "b")),        # a screen that stops early
            ("a\nb\nc\n", "a\nb\n", (3, "c", "")),
            ("1E\n9E\n", "1E 9E\n", (1, "1E", "1E 9E")),  # batches count without "compare bytes"
        ]
        for actual, expected, difference in cases:
            with self.subTest(actual=actual):
                self.assertEqual(matrix.first_difference(actual, expected, False), difference)

    def testBytesInOrderWhateverTheirBatches(self):
        cases = [
            (HEADER + "1E\n9E 01\n", HEADER + "1E 9E\n01\n", None),
            (HEADER + "1E\n01\n", HEADER + "1E\n9E\n01\n", (3, "1E 01", "1E 9E 01")),  # a byte lost
            (HEADER + "9E\n1E\n01\n", HEADER + "1E\n9E\n01\n", (3, "9E 1E 01", "1E 9E 01")),  # order kept
            ("Status : 28\n1C\n", "Status : 24\n1C\n", (1, "Status : 28", "Status : 24")),  # text stays strict
            ("Status : 16\n1C\nF0 1C\n", "Status : 16\n\n1C F0 1C\n", None),  # a pause's empty line
            ("Status : 16\n\n\n1C\n", "Status : 16\n\n1C\n", (3, "", "1C")),  # only the one before
        ]
        for actual, expected, difference in cases:
            with self.subTest(actual=actual):
                self.assertEqual(matrix.first_difference(actual, expected, True), difference)


class CellText(unittest.TestCase):
    def testOutcomeAgainstRealHardware(self):
        diff = (3, "01", "43")
        differs = 'differs at line 3: "01" (real hardware: "43")'
        cases = [
            ("ended", True, None, "as the real hardware"),
            ("ended", True, diff, differs),
            ("did not end", True, None, "did not end; screen as the real hardware"),
            ("did not end", True, diff, "did not end; " + differs),
            ("did not end", False, None, "did not end, as the real hardware"),
            ("did not end", False, diff, "did not end, as the real hardware; " + differs),
            ("ended", False, None, "ended, where the real hardware does not; screen as the real hardware"),
            ("did not run: not installed (x)", True, None, "did not run: not installed (x)"),
        ]
        for outcome, real_ended, difference, cell in cases:
            with self.subTest(outcome=outcome, real_ended=real_ended, difference=difference):
                self.assertEqual(matrix.cell_text(outcome, real_ended, difference), cell)


class Check(unittest.TestCase):
    SCENARIOS = [{"name": "ctltest"}, {"name": "erwtest"}]

    def changes(self, kept, now, emulators=("qemu",)):
        cells = {key: {"cell": cell} for key, cell in now.items()}
        with tempfile.NamedTemporaryFile("w", suffix=".json") as f:
            json.dump(kept, f)
            f.flush()
            return matrix.check(f.name, list(emulators), self.SCENARIOS, cells)

    def testSameCellsPass(self):
        kept = {"ctltest": {"qemu": "as the real hardware", "bochs": "x"}, "erwtest": {"qemu": "y"}}
        now = {("qemu", "ctltest"): "as the real hardware", ("qemu", "erwtest"): "y"}
        self.assertEqual(self.changes(kept, now), ([], []))

    def testChangedAndMissingCellsAreNamed(self):
        kept = {"ctltest": {"qemu": "as the real hardware"}}
        now = {("qemu", "ctltest"): "did not end", ("qemu", "erwtest"): "as the real hardware"}
        changes, new_columns = self.changes(kept, now)
        self.assertEqual(len(changes), 2)
        self.assertIn("kept: as the real hardware", changes[0])
        self.assertIn("erwtest: not in the kept matrix", changes[1])
        self.assertEqual(new_columns, [])

    def testColumnNotKeptYetIsNamedNotFailed(self):
        kept = {"ctltest": {"qemu": "a"}, "erwtest": {"qemu": "b"}}
        now = {("qemu", "ctltest"): "a", ("qemu", "erwtest"): "b",
               ("v86", "ctltest"): "c", ("v86", "erwtest"): "d"}
        self.assertEqual(self.changes(kept, now, ("qemu", "v86")), ([], ["v86"]))

    def testVaryingCellKeepsOnlyItsKind(self):
        cases = [
            ("differs (varies from run to run)", 'differs at line 13: "30 30 B0"', True),
            ("differs (varies from run to run)", "as the real hardware", False),
            ("differs (varies from run to run)", 'did not end; differs at line 1: "x"', False),
            ("did not end; differs (varies from run to run)", 'did not end; differs at line 1: "x"', True),
            ("did not end; differs (varies from run to run)", 'differs at line 1: "x"', False),
            ('differs at line 13: "30 B0"', 'differs at line 13: "30 30 B0"', False),
        ]
        for kept, now, matches in cases:
            with self.subTest(kept=kept, now=now):
                self.assertEqual(matrix.cell_matches(kept, now), matches)

    def testUpdateKeepsAVaryingCellThatStillMatches(self):
        old = {"ctltest": {"qemu": "differs (varies from run to run)"},
               "erwtest": {"qemu": "differs (varies from run to run)"}}
        cells = {("qemu", "ctltest"): {"cell": 'differs at line 2: "y"'},
                 ("qemu", "erwtest"): {"cell": "as the real hardware"}}
        self.assertEqual(matrix.kept_cells(["qemu"], self.SCENARIOS, cells, old), {
            "ctltest": {"qemu": "differs (varies from run to run)"},
            "erwtest": {"qemu": "as the real hardware"}})

    def testUninstalledEmulatorLeftOut(self):
        scenarios = [{"name": "ctltest"}, {"name": "erwtest"}]
        cells = {("qemu", "ctltest"): {"cell": "as the real hardware"},
                 ("qemu", "erwtest"): {"cell": "did not run: not installed (qemu)"},
                 ("bochs", "ctltest"): {"cell": "did not run: not installed (bochs)"},
                 ("bochs", "erwtest"): {"cell": "did not run: not installed (bochs)"}}
        self.assertEqual(matrix.installed(["bochs", "qemu"], scenarios, cells), ["qemu"])


class Explanations(unittest.TestCase):
    def testKeptEntriesAreWhole(self):
        for entry in matrix.load_differences():
            with self.subTest(case=entry.get("case")):
                self.assertIn(sorted(entry), [["case", "emulator", "fact", "line", "scenario"],
                                              ["case", "emulator", "fact", "pattern", "scenario"]])
                self.assertRegex(entry["case"], r"^[A-Z][A-Za-z0-9]+$")

    def testMatchesEmulatorScenarioAndLine(self):
        known = [{"case": "C", "emulator": "qemu", "scenario": "xlattest", "line": "x", "fact": "f"}]
        self.assertEqual(matrix.explain("qemu", "xlattest", (1, "x", "y"), known)["case"], "C")
        for emulator, scenario, line in [("bochs", "xlattest", "x"), ("qemu", "ctltest", "x"),
                                         ("qemu", "xlattest", "z")]:
            self.assertIsNone(matrix.explain(emulator, scenario, (1, line, "y"), known))

    def testPatternForALineThatVaries(self):
        known = [{"case": "C", "emulator": "dosbox", "scenario": "scanmon", "pattern": "30( 30)* B0", "fact": "f"}]
        self.assertEqual(matrix.explain("dosbox", "scanmon", (1, "30 30 30 B0", "30 B0"), known)["case"], "C")
        self.assertIsNone(matrix.explain("dosbox", "scanmon", (1, "30 30 B0 01", "30 B0"), known))


if __name__ == "__main__":
    unittest.main()
