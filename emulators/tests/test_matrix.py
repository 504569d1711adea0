"""The matrix's decisions: scenario file, screen comparison, cell records,
named cases, the check against the kept matrix, and the README's table."""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import matrix  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def kit_programs():
    """The keyboard programs, from the build's one list of them."""
    with open(os.path.join(ROOT, "kbd", "sources.cmake")) as f:
        words = re.search(r"set\(kbd_programs ([^)]*)\)", f.read()).group(1)
    return sorted(word.lower() for word in words.split())


HEADER = "Übersetzung in PC-Codes aktiv.\n\n"


def scenario(name="xlattest", programs=1, keyboard=(), compare_bytes=False):
    return {
        "name": name,
        "programs": [{"program": "p", "args": "", "keys": ""}] * programs,
        "compare_bytes": compare_bytes,
        "keyboard": list(keyboard),
    }


class Scenarios(unittest.TestCase):
    def parse(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
            f.write(text)
            f.flush()
            return matrix.parse_scenarios(f.name)

    def testKeptFileNamesEveryProgramAndEachRowOnce(self):
        scenarios = matrix.parse_scenarios()
        programs = sorted({p["program"] for s in scenarios for p in s["programs"]})
        self.assertEqual(programs, kit_programs())
        self.assertEqual(len({s["name"] for s in scenarios}), len(scenarios))

    def testBlockPartsAndKeysOfEachProgram(self):
        text = (
            "# comment\n[two]\nprogram setprobe\nprogram scanmon -T\ncompare bytes\n"
            "measures keyboard: typematic, set\nat 1s tap A  # A\n\n[erwtest]\nprogram erwtest\n"
        )
        self.assertEqual(
            self.parse(text),
            [
                {
                    "name": "two",
                    "compare_bytes": True,
                    "keyboard": ["typematic", "set"],
                    "programs": [
                        {"program": "setprobe", "args": "", "keys": ""},
                        {"program": "scanmon", "args": "-T", "keys": "at 1s tap A\n"},
                    ],
                },
                {
                    "name": "erwtest",
                    "compare_bytes": False,
                    "keyboard": [],
                    "programs": [{"program": "erwtest", "args": "", "keys": ""}],
                },
            ],
        )

    def testFaultsNameTheLine(self):
        for text in [
            "program scanmon\n",
            "[x]\nwhatever\n",
            "[x]\nat 1s tap A\n",
            "[x]\nprogram scanmon\nat 1s tap Nokey\n",
            "[x]\nprogram p\nmeasures keyboard: mood\n",
        ]:
            with self.subTest(text=text), self.assertRaises(ValueError):
                self.parse(text)


class Differences(unittest.TestCase):
    def testEveryDifferingLineAndNoneForAMissingLine(self):
        cases = [
            ("a\nb\n", "a\nb\n", []),
            ("a\nc\nd\n", "a\nb\ne\n", [(2, "c", "b"), (3, "d", "e")]),
            (
                "a\n",
                "a\n\n",
                [(2, None, "")],
            ),  # a screen that stops early is no blank line
            ("a\nb\nc\n", "a\nb\n", [(3, "c", None)]),
            ("", "a\n", [(1, None, "a")]),
            (
                "1E\n9E\n",
                "1E 9E\n",
                [(1, "1E", "1E 9E"), (2, "9E", None)],
            ),  # batches count here
        ]
        for actual, expected, found in cases:
            with self.subTest(actual=actual):
                self.assertEqual(matrix.differences(actual, expected, False), found)

    def testBytesInOrderWhateverTheirBatches(self):
        cases = [
            (HEADER + "1E\n9E 01\n", HEADER + "1E 9E\n01\n", []),
            (
                HEADER + "1E\n01\n",
                HEADER + "1E\n9E\n01\n",
                [(3, "1E 01", "1E 9E 01")],
            ),  # a byte lost
            (
                HEADER + "9E\n1E\n01\n",
                HEADER + "1E\n9E\n01\n",
                [(3, "9E 1E 01", "1E 9E 01")],
            ),
            (
                "Status : 28\n1C\n",
                "Status : 24\n1C\n",
                [(1, "Status : 28", "Status : 24")],
            ),
            (
                "Status : 16\n1C\nF0 1C\n",
                "Status : 16\n\n1C F0 1C\n",
                [],
            ),  # a pause's empty line
            (
                "Status : 16\n\n\n1C\n",
                "Status : 16\n\n1C\n",
                [(3, "", None)],
            ),
        ]
        for actual, expected, found in cases:
            with self.subTest(actual=actual):
                self.assertEqual(matrix.differences(actual, expected, True), found)

    def testAScreenThatScrolledIsOneDifferenceAndTheRestInLine(self):
        expected = "".join(f"line {n}\n" for n in range(1, 26))  # a full screen
        further = "".join(f"line {n}\n" for n in range(3, 26)) + "more\nmore\n"
        self.assertEqual(
            matrix.differences(further, expected, False),
            [
                (0, "(scrolled 2 rows further)", None),
                (26, "more", None),
                (26, "more", None),
            ],
        )
        less = "line 0\n" + expected.replace("line 25", "line X")
        self.assertEqual(
            matrix.differences(less, expected, False),
            [(0, "(scrolled 1 row less far)", None), (25, "line X", "line 25")],
        )

    def testALineAddedOrLeftOutIsOneDifferenceNotAShift(self):
        # Numbered as the real hardware's lines: an added line by the line
        # it comes before. At the top of a screen that is not full it is no
        # scroll.
        expected = "a\nb\nc\nd\n"
        cases = [
            ("new\na\nb\nc\nd\n", [(1, "new", None)]),
            ("a\nb\nnew\nc\nd\n", [(3, "new", None)]),
            ("a\nc\nd\n", [(2, None, "b")]),
        ]
        for actual, found in cases:
            with self.subTest(actual=actual):
                self.assertEqual(matrix.differences(actual, expected, False), found)


class Cells(unittest.TestCase):
    KNOWN = [
        {
            "case": "C",
            "emulator": "qemu",
            "scenario": "xlattest",
            "line": "x",
            "real": "y",
            "fact": "f",
            "source": "s",
        }
    ]

    def cell(
        self,
        outcome,
        real_ended=True,
        screens=("a\nx\n",),
        expected=("a\ny\n",),
        keyboard=(),
        note=None,
        programs=1,
    ):
        return matrix.make_cell(
            outcome,
            real_ended,
            list(screens),
            list(expected),
            scenario(programs=programs, keyboard=keyboard),
            note,
            "qemu",
            self.KNOWN,
        )

    def testResults(self):
        same = {"screens": ("a\n",), "expected": ("a\n",)}
        cases = [
            (("ended",), same, matrix.AS_REAL),
            (("ended",), {}, matrix.DIFFERS),
            (("did not end",), same, matrix.DIFFERS),
            (("ended", False), same, matrix.DIFFERS),
            (
                ("did not end", False),
                same,
                matrix.NEITHER_ENDED,
            ),  # no pass when both hang
            (("did not end", False), {}, matrix.NEITHER_ENDED),
            (
                ("ended",),
                dict(same, keyboard=["typematic"], note="bypassed"),
                matrix.NOT_MEASURED,
            ),
            (
                ("ended",),
                dict(same, note="bypassed"),
                matrix.AS_REAL,
            ),  # nothing of the keyboard shown
            (("did not run: not installed (x)",), {}, "did not run"),
            (("keys not delivered: A down at 1000 ms: x",), {}, "keys not delivered"),
            (
                ("ended", True),
                {"screens": (None,)},
                "no screen",
            ),  # an emptied screen file
            (("did not end", True), {"screens": (None,)}, "no screen"),
            (("no screen: interrupts disabled",), {}, "no screen"),
            (("whatever it says",), {}, "did not run"),
        ]
        for args, options, result in cases:
            with self.subTest(args=args, options=options):
                self.assertEqual(self.cell(*args, **options)["result"], result)

    def testRecordNamesEachDifferingLineAndItsCase(self):
        cell = self.cell("ended", screens=("b\nx\n",), expected=("a\ny\n",))
        self.assertEqual(
            cell["differences"],
            [
                {"line": 1, "emulator": "b", "real hardware": "a", "case": None},
                {"line": 2, "emulator": "x", "real hardware": "y", "case": "C"},
            ],
        )
        self.assertEqual(matrix.verdict(cell), "differs (unnamed, C)")

    def testACellSaysWhatOfItVariesFromRunToRun(self):
        known = self.KNOWN + [
            {
                "case": "V",
                "emulator": "qemu",
                "scenario": "xlattest",
                "line pattern": "30( 30)+",
                "real": "30",
                "varies": "the number of repeats",
                "fact": "f",
                "source": "s",
            },
            {
                "case": "V",
                "emulator": "qemu",
                "scenario": "scanmon",
                "line": "z",
                "real": "y",
                "varies": "not this row's",
                "fact": "f",
                "source": "s",
            },
        ]
        cell = matrix.make_cell(
            "ended", True, ["30 30 30\n"], ["30\n"], scenario(), None, "qemu", known
        )
        self.assertEqual(cell["varies"], ["the number of repeats"])
        self.assertNotIn("varies", self.cell("ended"))

    def testSeveralProgramsEachComparedWithItsOwn(self):
        cell = self.cell(
            "did not end",
            screens=("a\n", "x\n", None),
            expected=("a\n", "y\n", None),
            programs=3,
        )
        self.assertEqual(
            cell["differences"],
            [
                {
                    "program": 2,
                    "line": 1,
                    "emulator": "x",
                    "real hardware": "y",
                    "case": "C",
                }
            ],
        )

    def testReasonKept(self):
        cell = self.cell("no screen: the screen watch wrote nothing")
        self.assertEqual(
            (cell["outcome"], cell["reason"]),
            ("no screen", "the screen watch wrote nothing"),
        )


class Cases(unittest.TestCase):
    def testMatchesEmulatorScenarioProgramAndBothLines(self):
        known = [
            {
                "case": "C",
                "emulator": "qemu",
                "scenario": "s",
                "program": 2,
                "line": "x",
                "real": "y",
            },
            {
                "case": "P",
                "emulator": "dosbox",
                "scenario": "s",
                "line pattern": "30( 30)+ B0",
                "real": "30 B0",
            },
            {
                "case": "S",
                "emulator": "dosbox",
                "scenario": "s",
                "line pattern": r"\(scrolled \d+ rows further\)",
                "real": None,
            },
        ]
        fits = [
            ("qemu", 2, (1, "x", "y"), "C"),
            ("qemu", 1, (1, "x", "y"), None),
            ("qemu", 2, (1, "x", "z"), None),
            ("qemu", 2, (1, None, "y"), None),
            ("dosbox", 1, (4, "30 30 30 B0", "30 B0"), "P"),
            ("dosbox", 1, (4, "30 30 B0 01", "30 B0"), None),
            ("dosbox", 1, (0, "(scrolled 2 rows further)", None), "S"),
            ("dosbox", 1, (3, None, "30 B0"), None),
        ]
        for emulator, program, difference, case in fits:
            with self.subTest(emulator=emulator, difference=difference):
                entry = matrix.case_of(emulator, "s", program, difference, known)
                self.assertEqual(entry["case"] if entry else None, case)

    def testKeptEntriesAreWholeAndCited(self):
        for entry in matrix.load_differences():
            with self.subTest(case=entry.get("case")):
                keys = set(entry) - {"program", "varies"}
                self.assertEqual(len(keys & {"line", "line pattern"}), 1)
                self.assertEqual(len(keys & {"real", "real pattern"}), 1)
                self.assertLessEqual(
                    keys - {"line", "line pattern", "real", "real pattern"},
                    {"case", "emulator", "scenario", "fact", "source"},
                )
                self.assertRegex(entry["case"], r"^[A-Z][A-Za-z0-9]+$")
                self.assertTrue(entry["source"] and entry["fact"])

    def testNoPatternFitsEveryLine(self):
        # A pattern fits only the lines of its own case: not an empty or an
        # arbitrary line, not the real hardware's line it stands against.
        for entry in matrix.load_differences():
            for key in ("line pattern", "real pattern"):
                if key not in entry:
                    continue
                with self.subTest(case=entry["case"], pattern=entry[key]):
                    for line in (
                        "",
                        " ",
                        "x",
                        "Status : 16",
                        "as the real hardware",
                        entry.get("real") or "",
                    ):
                        self.assertIsNone(re.fullmatch(entry[key], line), line)

    def testEveryKeptDifferenceFitsTheCaseItNames(self):
        known = matrix.load_differences()
        scenarios = {s["name"]: s for s in matrix.parse_scenarios()}
        for name, row in matrix.load_kept().items():
            self.assertIn(name, list(scenarios))
            for emulator, cell in row.items():
                for d in cell.get("differences", []):
                    with self.subTest(emulator=emulator, scenario=name, line=d["line"]):
                        entry = matrix.case_of(
                            emulator,
                            name,
                            d.get("program", 1),
                            (d["line"], d["emulator"], d["real hardware"]),
                            known,
                        )
                        self.assertEqual(entry["case"] if entry else None, d["case"])

    def testEveryEntryStillFitsADifferenceOfTheKeptMatrix(self):
        # An entry no kept line fits any more names a behaviour the matrix
        # no longer shows: it goes, or the matrix is re-measured.
        kept = matrix.load_kept()
        for entry in matrix.load_differences():
            cells = kept.get(entry["scenario"], {})
            lines = [
                d
                for d in cells.get(entry["emulator"], {}).get("differences", [])
                if entry.get("program", d.get("program", 1)) == d.get("program", 1)
            ]
            with self.subTest(case=entry["case"], scenario=entry["scenario"]):
                self.assertTrue(
                    any(
                        matrix._fits(entry, "line", d["emulator"])
                        and matrix._fits(entry, "real", d["real hardware"])
                        for d in lines
                    )
                )


class Check(unittest.TestCase):
    TABLE = {"V": ("f", "s", "the number of repeats"), "C": ("f", "s", None)}

    def cell(self, case="C", line="x", outcome="ended"):
        cell = {
            "outcome": outcome,
            "real": "ended",
            "result": matrix.DIFFERS,
            "differences": [
                {"line": 3, "emulator": line, "real hardware": "y", "case": case}
            ],
        }
        if self.TABLE[case][2]:  # as make_cell says it for a case that varies
            cell["varies"] = [self.TABLE[case][2]]
        return cell

    def changes(self, kept, now, emulators=("qemu",)):
        return matrix.check(kept, now, list(emulators))

    def testSameCellsPassAndChangedOrMissingAreNamed(self):
        kept = {"ctltest": {"qemu": self.cell(), "bochs": self.cell()}}
        self.assertEqual(
            self.changes(kept, {"ctltest": {"qemu": self.cell()}}), ([], [])
        )
        changes, _ = self.changes(
            kept,
            {
                "ctltest": {"qemu": self.cell(line="z")},
                "erwtest": {"qemu": self.cell()},
            },
        )
        self.assertEqual(len(changes), 2)
        self.assertIn("erwtest: not in the kept matrix", changes[1])

    def testColumnNotKeptYetIsNamedNotFailed(self):
        kept = {"ctltest": {"qemu": self.cell()}}
        now = {"ctltest": {"qemu": self.cell(), "v86": self.cell()}}
        self.assertEqual(self.changes(kept, now, ("qemu", "v86")), ([], ["v86"]))

    def testVaryingCaseKeepsOutcomeResultAndWhichCases(self):
        kept = {"scanmon": {"qemu": self.cell("V", "30 30 B0")}}
        cases = [
            (self.cell("V", "30 30 30 30 B0"), True),
            (self.cell("C", "30 30 30 30 B0"), False),
            (self.cell("V", "30 B0", outcome="did not end"), False),
        ]
        for now, passes in cases:
            with self.subTest(now=now):
                self.assertEqual(
                    self.changes(kept, {"scanmon": {"qemu": now}})[0] == [], passes
                )


class CarriedState(unittest.TestCase):
    def testCommandByteAndSetGoToTheNextProgram(self):
        state = "command byte: 61\nvector 9: F000:E987\nscan-code set: 2\ninterrupts: enabled\n"
        self.assertEqual(
            matrix.carried_state(state), "controller command-byte 61\nkeyboard set 2\n"
        )


class Reports(unittest.TestCase):
    def testReadmeTableIsTheKeptMatrixs(self):
        with open(matrix.README, encoding="utf-8") as f:
            text = f.read()
        table = matrix.summary_markdown(
            matrix.load_kept(), matrix.facts(matrix.load_differences())
        )
        self.assertEqual(
            text,
            matrix.readme_with_table(text, table),
            "run python3 emulators/matrix.py --readme",
        )

    def testHtmlShowsEachResultsColourAndTheDifferencesBehindTheCell(self):
        cell = Check().cell()
        page = matrix.html_page(
            {
                "xlattest": {
                    "qemu": cell,
                    "bochs": {
                        "outcome": "no screen",
                        "real": "ended",
                        "reason": "r",
                        "result": "no screen",
                    },
                }
            }
        )
        self.assertIn(matrix.COLOURS[matrix.DIFFERS], page)
        self.assertIn(matrix.COLOURS["no screen"], page)
        self.assertIn("<details><summary>differs (C)</summary>", page)
        self.assertIn("<code>&quot;x&quot;</code>", page)

    def testEveryResultHasAColour(self):
        self.assertEqual(set(matrix.COLOURS), set(matrix.RESULTS))


if __name__ == "__main__":
    unittest.main()
