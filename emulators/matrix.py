"""The conformance matrix: every scenario of scenarios.txt in every
emulator that has a runner, compared with what the simulated PC/AT shows
for the same keys on a machine started in that emulator's start state.

    python3 emulators/matrix.py --dos BUILD_DOS --linux BUILD_LINUX --out DIR
        [--check emulators/expected-matrix.json] [--update FILE] [EMULATOR...]
    python3 emulators/matrix.py --readme [README.md]

A cell is a record: the run's outcome, the real hardware's, the result, and
every differing line with the emulator's line, the real hardware's and the
named case (differences.json) it comes from. The records are rendered only
at the edge: DIR/matrix.md, DIR/matrix.json, DIR/matrix.html and
DIR/summary.md, and each run's files are under DIR/<emulator>/<scenario>/.
With --check, ends with status 1 when a cell of an installed emulator
differs from the kept matrix; with --update, writes the kept matrix from
this run. --readme writes the conformance table of the top-level README
from the kept matrix (its one home); a test keeps the README's copy equal.
"""

import argparse
import concurrent.futures
import difflib
import html
import json
import os
import re
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = os.path.join(HERE, "scenarios.txt")
DIFFERENCES = os.path.join(HERE, "differences.json")
KEPT = os.path.join(HERE, "expected-matrix.json")
README = os.path.join(HERE, "..", "README.md")
sys.path.insert(0, os.path.join(HERE, "lib"))
import kbdrun  # noqa: E402

RUN_TIMEOUT_S = 10  # each program's wall-clock limit inside its emulator
RUNNER_LIMIT_S = 120  # a runner that takes longer than this is stopped
PCSIM_HUNG = 3  # pcsim's status for a machine that can never go on
PCSIM_TIME_LIMIT = 5  # pcsim's status for a run stopped at its time limit

# What a cell can say. The runner's outcomes (kbdrun.OUTCOMES) that leave
# nothing to compare are results of their own.
AS_REAL = "as the real hardware"
DIFFERS = "differs"
NEITHER_ENDED = "neither ended"
NOT_MEASURED = "not measured"
NO_COMPARISON = ("did not run", "no screen", "keys not delivered")
RESULTS = (AS_REAL, DIFFERS, NEITHER_ENDED, NOT_MEASURED) + NO_COMPARISON
NOT_INSTALLED = "not installed"

# What of the keyboard's own behaviour a scenario measures.
KEYBOARD_ASPECTS = ("typematic", "modifiers", "set")


# ---- Scenarios ----


def parse_scenarios(path=SCENARIOS):
    """The blocks of scenarios.txt: "[name]", then one "program NAME [ARGS]"
    line for each program the boot runs, in order, each followed by its key
    lines; "compare bytes"; "measures keyboard: ASPECT, ..."."""
    scenarios = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            where = f"{path}:{number}"
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                scenarios.append(
                    {
                        "name": line[1:-1],
                        "programs": [],
                        "compare_bytes": False,
                        "keyboard": [],
                    }
                )
                continue
            if not scenarios:
                raise ValueError(f"{where}: a line before the first [scenario]")
            scenario = scenarios[-1]
            if line.startswith("program "):
                words = line.split(None, 2)
                scenario["programs"].append(
                    {
                        "program": words[1],
                        "args": words[2] if len(words) > 2 else "",
                        "keys": "",
                    }
                )
            elif line == "compare bytes":
                scenario["compare_bytes"] = True
            elif line.startswith("measures keyboard:"):
                aspects = [a.strip() for a in line.split(":", 1)[1].split(",")]
                if not all(a in KEYBOARD_ASPECTS for a in aspects):
                    raise ValueError(
                        f"{where}: {line} (aspects: {', '.join(KEYBOARD_ASPECTS)})"
                    )
                scenario["keyboard"] = aspects
            elif line.startswith("at ") and scenario["programs"]:
                kbdrun.key_events(line)  # a bad key line fails here, with its place
                scenario["programs"][-1]["keys"] += line + "\n"
            else:
                raise ValueError(f"{where}: {line}")
    for scenario in scenarios:
        if not scenario["programs"]:
            raise ValueError(f"{path}: [{scenario['name']}] names no program")
    return scenarios


def find_emulators():
    return sorted(
        name
        for name in os.listdir(HERE)
        if os.path.isfile(os.path.join(HERE, name, "run.sh"))
    )


def start_state(emulator):
    path = os.path.join(HERE, emulator, "start-state")
    if not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8") as f:
        return f.read()


def slug(name):
    return re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-")


# ---- Comparing screens ----

_BYTE_LINE = re.compile(r"^([0-9A-F]{2} )*[0-9A-F]{2}$")


def byte_stream(text):
    """The screen with each run of lines that hold only hex bytes joined
    into one line: the bytes in order, whatever batches they came in. The
    empty line before a run that follows a text line comes from the same
    time rule (a pause before the first batch), so a run right after a text
    line is given one too."""
    lines, run = [], []
    for line in text.splitlines():
        if _BYTE_LINE.match(line):
            if not run and lines and lines[-1]:
                lines.append("")
            run.append(line)
            continue
        if run:
            lines.append(" ".join(run))
            run = []
        lines.append(line)
    if run:
        lines.append(" ".join(run))
    return lines


SCROLL_MARGIN = 2  # lines that a scrolled alignment must match beyond the plain one


def _matching(actual, expected, offset):
    return sum(
        1
        for i, line in enumerate(actual)
        if 0 <= i + offset < len(expected) and expected[i + offset] == line
    )


def scroll_offset(actual, expected, actual_full=True, expected_full=True):
    """How many rows further (positive) or less far (negative) the
    emulator's screen has scrolled than the real hardware's: more output
    (more repeats of a held key, say) pushes the first lines off the top.
    Only a full screen scrolls: further needs the emulator's screen full,
    less far the real hardware's (a line put in at the top is no scroll).
    0 unless another alignment matches clearly more lines."""
    best, best_matching = 0, _matching(actual, expected, 0) + SCROLL_MARGIN - 1
    for offset in range(-len(actual) + 1, len(expected)):
        if (offset > 0 and not actual_full) or (offset < 0 and not expected_full):
            continue
        matching = _matching(actual, expected, offset)
        if offset and matching > best_matching:
            best, best_matching = offset, matching
    return best


def scrolled_text(rows):
    word = "row" if abs(rows) == 1 else "rows"
    return (
        f"(scrolled {rows} {word} further)"
        if rows > 0
        else f"(scrolled {-rows} {word} less far)"
    )


def differences(actual, expected, compare_bytes):
    """Every line that differs, as (line number, emulator's line, real
    hardware's line), numbered as the real hardware's screen; a line one
    screen has and the other has not stands against None, never against an
    empty line, so that a short screen cannot pass for one with blank lines.
    The screens are aligned first: a screen that scrolled further or less
    far than the real hardware's is one difference at line 0 (the scroll),
    and a line put in or left out is one difference, not a shift of every
    line after it."""
    if compare_bytes:
        actual_lines, expected_lines = byte_stream(actual), byte_stream(expected)
    else:
        actual_lines, expected_lines = actual.splitlines(), expected.splitlines()
    # A scrolled screen has its cursor on the last row, which the text leaves out.
    offset = scroll_offset(
        actual_lines,
        expected_lines,
        len(actual.splitlines()) >= kbdrun.ROWS - 1,
        len(expected.splitlines()) >= kbdrun.ROWS - 1,
    )
    found = [(0, scrolled_text(offset), None)] if offset else []
    first = max(0, offset)  # the real hardware's first line still on both screens
    got_lines, want_lines = actual_lines[max(0, -offset) :], expected_lines[first:]
    matcher = difflib.SequenceMatcher(a=want_lines, b=got_lines, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            continue
        for k in range(max(i2 - i1, j2 - j1)):
            want = want_lines[i1 + k] if i1 + k < i2 else None
            got = got_lines[j1 + k] if j1 + k < j2 else None
            found.append((first + min(i1 + k, i2) + 1, got, want))
    return found


# ---- Named cases ----


def load_differences(path=DIFFERENCES):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def _fits(entry, key, value):
    """Whether the entry's exact line (key) or pattern (key + " pattern")
    fits value; a missing line (None) fits only an entry that says null."""
    if key in entry:
        return entry[key] == value
    pattern = entry.get(key + " pattern")
    return (
        value is not None
        and pattern is not None
        and re.fullmatch(pattern, value) is not None
    )


def case_of(emulator, scenario_name, program, difference, known):
    """The known case one differing line comes from: the entry of that
    emulator and scenario (and program, where it names one) whose "line"
    (the emulator's, exact, or "line pattern") and "real" (the real
    hardware's, exact, or "real pattern") both fit; None when none does."""
    _, got, want = difference
    for entry in known:
        if entry["emulator"] != emulator or entry["scenario"] != scenario_name:
            continue
        if entry.get("program", program) != program:
            continue
        if _fits(entry, "line", got) and _fits(entry, "real", want):
            return entry
    return None


def facts(known):
    """case name -> (fact, source, what varies from run to run where it
    does: the texts of its entries, joined, or None), each case once."""
    table = {}
    for entry in known:
        fact, source, varies = table.get(
            entry["case"], (entry["fact"], entry["source"], None)
        )
        if entry.get("varies") and entry["varies"] not in (varies or ""):
            varies = f"{varies}; {entry['varies']}" if varies else entry["varies"]
        table[entry["case"]] = (fact, source, varies)
    return table


# ---- Cells ----


def make_cell(
    outcome_line,
    real_ended,
    screens,
    expected,
    scenario,
    keyboard_note,
    emulator,
    known,
):
    """The record of one run. outcome_line: the runner's; real_ended:
    whether the real hardware ends every program; screens and expected: the
    emulator's screen and the real hardware's for each program (None where
    there is none); keyboard_note: the runner's note that its keys bypass
    the emulator's keyboard, or None."""
    kind, _, reason = outcome_line.partition(": ")
    if kind not in kbdrun.OUTCOMES:
        kind, reason = "did not run", f"the runner wrote the outcome {outcome_line!r}"
    cell = {"outcome": kind, "real": "ended" if real_ended else "did not end"}
    if reason:
        cell["reason"] = reason
    if (kind == "ended" and None in screens) or (
        kind == "did not end" and not any(screens)
    ):
        kind = cell["outcome"] = "no screen"
        cell["reason"] = reason or "the runner's screen file is missing or empty"
    if kind in NO_COMPARISON:
        cell["result"] = kind
        return cell
    found = []
    several = len(scenario["programs"]) > 1
    for number, (got, want) in enumerate(zip(screens, expected), 1):
        if got is None:
            continue  # a program after one that did not end: never run
        for difference in differences(got or "", want or "", scenario["compare_bytes"]):
            entry = case_of(emulator, scenario["name"], number, difference, known)
            record = {
                "line": difference[0],
                "emulator": difference[1],
                "real hardware": difference[2],
                "case": entry["case"] if entry else None,
            }
            if several:
                record = {"program": number, **record}
            found.append(record)
    cell["differences"] = found
    varies = []
    found_cases = {d["case"] for d in found}
    for entry in known:
        if entry.get("varies") and entry["case"] in found_cases:
            mine = (
                entry["emulator"] == emulator and entry["scenario"] == scenario["name"]
            )
            if mine and entry["varies"] not in varies:
                varies.append(entry["varies"])
    if varies:
        cell["varies"] = varies  # what of the lines changes from run to run
    ended = kind == "ended"
    if scenario["keyboard"] and keyboard_note:
        cell["result"] = NOT_MEASURED
        cell["not measured"] = f"the keyboard's {', '.join(scenario['keyboard'])}"
        cell["why not"] = keyboard_note
    elif not ended and not real_ended:
        cell["result"] = NEITHER_ENDED
    elif ended != real_ended or found:
        cell["result"] = DIFFERS
    else:
        cell["result"] = AS_REAL
    return cell


def cases_in(cell):
    names = []
    for difference in cell.get("differences", []):
        name = difference["case"] or "unnamed"
        if name not in names:
            names.append(name)
    return names


def comparable(cell):
    """What of a cell must stay as kept: everything, except where a case
    of the cell varies from run to run (its "varies"); then the outcome,
    the result, which cases, and what varies."""
    if not cell.get("varies"):
        return cell
    kept = {k: v for k, v in cell.items() if k != "differences"}
    kept["cases"] = cases_in(cell)
    return kept


def unrun_cell(reason):
    """The record of a run that the matrix could not give to its runner (no
    .COM file, a fault of the harness): no outcome of a runner, no screens."""
    return {
        "outcome": "did not run",
        "real": "ended",
        "reason": reason,
        "result": "did not run",
    }


def not_installed(cell):
    return cell["outcome"] == "did not run" and cell.get("reason", "").startswith(
        NOT_INSTALLED
    )


# ---- Running ----


def carried_state(state_text):
    """pcsim's --state lines as the start-state lines of the next program
    in the same boot: the command byte and the keyboard's scan-code set."""
    lines = []
    for line in state_text.splitlines():
        key, _, value = line.partition(": ")
        if key == "command byte":
            lines.append(f"controller command-byte {value.strip()}")
        elif key == "scan-code set":
            lines.append(f"keyboard set {value.strip()}")
    return "".join(line + "\n" for line in lines)


def expected_screens(pcsim, scenario, emulator, work):
    """The real hardware's screen of each program of the scenario, run in
    turn, each from the state the one before left (pcsim --state), and
    whether every program ends. A program that does not end leaves the
    programs after it without a screen (None)."""
    state = start_state(emulator)
    screens, ended = [], True
    for number, program in enumerate(scenario["programs"], 1):
        if not ended:
            screens.append(None)
            continue
        script = os.path.join(work, f"expected-{number}.script")
        with open(script, "w", encoding="utf-8") as f:
            f.write(state + program["keys"])
        command = [
            pcsim,
            "--screen",
            "--state",
            "--time-limit",
            f"{RUN_TIMEOUT_S}s",
            "--script",
            script,
            program["program"],
        ] + program["args"].split()
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
        # 0: the program ended; 3: it waits for what nothing can bring; 5: it
        # was still running at the limit. Both of the latter show the screen.
        if result.returncode not in (0, PCSIM_HUNG, PCSIM_TIME_LIMIT):
            raise RuntimeError(
                f"pcsim status {result.returncode}: {result.stderr.strip()}"
            )
        # --state goes to standard error, beside pcsim's messages.
        screen, state_text = result.stdout, result.stderr
        ended = result.returncode == 0
        state = carried_state(state_text)
        name = "expected.txt" if number == 1 else f"expected.{number}.txt"
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(screen)
        screens.append(screen)
    return screens, ended


def read_text(path):
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read() or None


def run_one(emulator, scenario, dos_dir, pcsim, out_dir, known):
    work = os.path.join(out_dir, emulator, slug(scenario["name"]))
    os.makedirs(work, exist_ok=True)
    command = ["bash", os.path.join(HERE, emulator, "run.sh")]
    for number, program in enumerate(scenario["programs"], 1):
        com = os.path.join(dos_dir, "dos", program["program"].upper() + ".COM")
        if not os.path.exists(com):
            return unrun_cell(f"{com} not built")
        command += ["--com", com]
        if program["args"]:
            command += ["--args", program["args"]]
        if program["keys"]:
            keys = os.path.join(work, f"keys-{number}.script")
            with open(keys, "w", encoding="utf-8") as f:
                f.write(program["keys"])
            command += ["--keys", keys]
    command += ["--timeout", str(RUN_TIMEOUT_S), "--out", work]
    expected, real_ended = expected_screens(pcsim, scenario, emulator, work)
    # The runner and its emulator in a process group of their own, so that a
    # runner past its limit is stopped together with what it started.
    runner = subprocess.Popen(
        command,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        start_new_session=True,
    )
    try:
        runner.wait(timeout=RUNNER_LIMIT_S)
    except subprocess.TimeoutExpired:
        os.killpg(runner.pid, signal.SIGKILL)
        runner.wait()
    outcome = (read_text(os.path.join(work, "outcome")) or "").strip()
    if not outcome:
        outcome = "did not run: the runner wrote no outcome"
    screens = [
        read_text(os.path.join(work, kbdrun.screen_name(i)))
        for i in range(len(scenario["programs"]))
    ]
    note = read_text(os.path.join(work, "keyboard"))
    note = note.strip().split(": ", 1)[-1] if note else None
    return make_cell(
        outcome, real_ended, screens, expected, scenario, note, emulator, known
    )


def install_npm_emulators(emulators, out_dir):
    """Emulators that come from npm are installed before any run starts, one
    after the other: an install beside the runs would starve the emulators
    whose clock follows the wall clock. A failed install is left to each
    run to report as its outcome."""

    class InstallLog:
        def __init__(self, path):
            self.path = path

        def log(self, text):
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(text.rstrip("\n") + "\n")

    for emulator in emulators:
        folder = os.path.join(HERE, emulator)
        if os.path.exists(os.path.join(folder, "package-lock.json")):
            kbdrun.ensure_npm_packages(
                folder, InstallLog(os.path.join(out_dir, f"{emulator}-install.txt"))
            )


def run_matrix(emulators, scenarios, dos_dir, pcsim, out_dir, jobs):
    known = load_differences()
    cells = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {
            (emulator, s["name"]): pool.submit(
                run_one, emulator, s, dos_dir, pcsim, out_dir, known
            )
            for s in scenarios
            for emulator in emulators
        }
        for key, future in futures.items():
            try:
                cells[key] = future.result()
            except Exception as error:  # a harness fault is a cell of its own
                cells[key] = unrun_cell(f"harness: {error}")
    return {s["name"]: {e: cells[(e, s["name"])] for e in emulators} for s in scenarios}


# ---- Reports, from the records ----


def columns(matrix):
    """The emulators that have a cell in some row of the matrix, sorted."""
    return sorted({e for row in matrix.values() for e in row})


def _where(difference):
    """Where a difference is: its line, the screen's top for a scroll, and
    its program where the boot runs several."""
    line = difference["line"]
    where = "the top of the screen" if line == 0 else f"line {line}"
    return (
        f"program {difference['program']}, {where}"
        if "program" in difference
        else where
    )


def _line(text):
    return "(no line)" if text is None else f'"{text}"'


def _notes(cell):
    """A cell's lines beside its differences: why it was not measured and
    what varies from run to run."""
    notes = []
    if "not measured" in cell:
        notes.append(f"not measured: {cell['not measured']}: {cell['why not']}")
    for text in cell.get("varies", []):
        notes.append(f"varies from run to run: {text}")
    return notes


def verdict(cell):
    """A cell in a few words: its result, how it ended where that is not the
    real hardware's way, and the cases of its differences."""
    result = cell["result"]
    if result in NO_COMPARISON:
        return f"{result}: {cell.get('reason', '')}".rstrip(": ")
    if result == NOT_MEASURED:
        return f"{NOT_MEASURED} ({cell['not measured']})"
    words = [result]
    if result == DIFFERS and cell["outcome"] != cell["real"]:
        words.append(
            f"{cell['outcome']}, the real hardware {cell['real'].replace('did not end', 'does not end')}"
        )
    text = ", ".join(words)
    names = cases_in(cell)
    return f"{text} ({', '.join(names)})" if names else text


def summary_markdown(matrix, table=None):
    """The table for a README: each cell's verdict with the names of the
    cases its differences come from, then what each case is, and why."""
    table = table or {}
    emulators = columns(matrix)
    lines = [
        "| program and scenario | " + " | ".join(emulators) + " |",
        "|---" * (len(emulators) + 1) + "|",
    ]
    for name, row in matrix.items():
        cells = [
            verdict(row[e]).replace("|", "\\|") if e in row else "" for e in emulators
        ]
        lines.append(f"| `{name}` | " + " | ".join(cells) + " |")
    named = []
    for row in matrix.values():
        for cell in row.values():
            if cell["result"] == NOT_MEASURED:
                continue  # its lines come from the runner's bytes, and its verdict names none
            for case in cases_in(cell):
                if case not in named:
                    named.append(case)
    if "unnamed" in named:  # last, after the cases that have a name
        named.remove("unnamed")
        named.append("unnamed")
    notes = sorted(
        {
            cell["why not"]
            for row in matrix.values()
            for cell in row.values()
            if "why not" in cell
        }
    )
    if named or notes:
        lines += [
            "",
            "What the named differences are, and the source that shows each:",
            "",
        ]
    for case in named:
        if case == "unnamed":
            lines.append(
                "- `unnamed`: a differing line that no case of `emulators/differences.json` fits"
            )
            continue
        fact, source, varies = table.get(case, ("(not in differences.json)", "", None))
        text = f"- `{case}`: {fact} ({source})"
        if varies:
            text += f"; where it varies from run to run: {varies}"
        lines.append(text)
    for note in notes:
        lines.append(
            f"- not measured: {note}: a cell that depends on the keyboard's own behaviour says so instead of passing"
        )
    return "\n".join(lines) + "\n"


def markdown(matrix, table=None):
    """Every cell with all of its differing lines."""
    out = [summary_markdown(matrix, table), "## The cells", ""]
    for name, row in matrix.items():
        for emulator, cell in row.items():
            out.append(f"- {emulator}, `{name}`: {verdict(cell)}")
            out.extend(f"  - {note}" for note in _notes(cell))
            for d in cell.get("differences", []):
                where = _where(d)
                out.append(
                    f"  - {where}: {_line(d['emulator'])} (real hardware: {_line(d['real hardware'])})"
                    f" [{d['case'] or 'unnamed'}]"
                )
    return "\n".join(out) + "\n"


COLOURS = {
    AS_REAL: "#c8e6c9",
    DIFFERS: "#ffcdd2",
    NEITHER_ENDED: "#ffe0b2",
    NOT_MEASURED: "#e0e0e0",
    "did not run": "#f5f5f5",
    "no screen": "#d1c4e9",
    "keys not delivered": "#b3e5fc",
}


def html_page(matrix, table=None):
    """The matrix as one HTML page: a colour per result, each cell's
    differences behind it, the cases under the table."""
    table = table or {}
    emulators = columns(matrix)
    esc = html.escape
    out = [
        "<!DOCTYPE html>",
        '<html lang="en"><head><meta charset="utf-8">',
        "<title>Keyboard controller conformance of PC emulators</title>",
        "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
        "td,th{border:1px solid #999;padding:4px;vertical-align:top}"
        "code,pre{font-family:monospace}</style></head><body>",
        "<h1>Keyboard controller conformance of PC emulators</h1>",
        "<p>"
        + " ".join(
            f'<span style="background:{c};padding:2px">{esc(r)}</span>'
            for r, c in COLOURS.items()
        )
        + "</p>",
        "<table><tr><th>program and scenario</th>"
        + "".join(f"<th>{esc(e)}</th>" for e in emulators)
        + "</tr>",
    ]
    for name, row in matrix.items():
        out.append(f"<tr><th><code>{esc(name)}</code></th>")
        for emulator in emulators:
            cell = row.get(emulator)
            if cell is None:
                out.append("<td></td>")
                continue
            body = esc(verdict(cell))
            details = [f"<li>{esc(note)}</li>" for note in _notes(cell)]
            for d in cell.get("differences", []):
                where = _where(d)
                details.append(
                    f"<li>{esc(where)} [{esc(d['case'] or 'unnamed')}]:<br>emulator "
                    f"<code>{esc(_line(d['emulator']))}</code><br>real hardware "
                    f"<code>{esc(_line(d['real hardware']))}</code></li>"
                )
            if details:
                body = f"<details><summary>{body}</summary><ul>{''.join(details)}</ul></details>"
            out.append(f'<td style="background:{COLOURS[cell["result"]]}">{body}</td>')
        out.append("</tr>")
    out.append("</table><h2>Cases</h2><ul>")
    for case, (fact, source, varies) in table.items():
        extra = f"; where it varies from run to run: {esc(varies)}" if varies else ""
        out.append(
            f"<li><code>{esc(case)}</code>: {esc(fact)} ({esc(source)}){extra}</li>"
        )
    out.append("</ul></body></html>")
    return "\n".join(out) + "\n"


# ---- The kept matrix and the README ----


def load_kept(path=KEPT):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def kept_matrix(matrix, emulators):
    """The matrix of the installed emulators, as it is kept."""
    return {name: {e: row[e] for e in emulators} for name, row in matrix.items()}


def check(kept, matrix, emulators):
    """(changes, new columns): a line for every cell of a kept emulator that
    differs from the kept matrix (where a case varies from run to run, only
    what must hold is compared), and the emulators the kept matrix has no
    column for yet (reported, not failed: a runner being brought up)."""
    kept_emulators = columns(kept)
    changes = []
    for name, row in matrix.items():
        for emulator in emulators:
            if emulator not in kept_emulators:
                continue
            now = row[emulator]
            was = kept.get(name, {}).get(emulator)
            if was is None:
                changes.append(
                    f"{emulator}, {name}: not in the kept matrix; now: {verdict(now)}"
                )
            elif comparable(was) != comparable(now):
                changes.append(
                    f"{emulator}, {name}:\n    kept: {json.dumps(comparable(was))}"
                    f"\n    now:  {json.dumps(comparable(now))}"
                )
    return changes, [e for e in emulators if e not in kept_emulators]


README_BEGIN = "<!-- conformance table: python3 emulators/matrix.py --readme writes it from emulators/expected-matrix.json -->"
README_END = "<!-- end of the conformance table -->"


def readme_with_table(text, table_markdown):
    start, end = text.index(README_BEGIN) + len(README_BEGIN), text.index(README_END)
    return text[:start] + "\n\n" + table_markdown + "\n" + text[end:]


def main(argv):
    parser = argparse.ArgumentParser(description="Runs the conformance matrix.")
    parser.add_argument("--dos", help="the DOS build tree (dos/*.COM)")
    parser.add_argument("--linux", help="a Linux build tree (host/pcsim)")
    parser.add_argument("--out")
    parser.add_argument("--check", help="the kept matrix to compare with")
    parser.add_argument("--update", help="write the kept matrix here")
    parser.add_argument(
        "--readme",
        nargs="?",
        const=README,
        help="write the README's conformance table from the kept matrix",
    )
    # Each emulator run keeps a host core busy (the programs poll), and a
    # starved emulator stretches the programs' waits: half the cores.
    parser.add_argument("--jobs", type=int, default=max(2, (os.cpu_count() or 4) // 2))
    parser.add_argument("emulators", nargs="*")
    args = parser.parse_args(argv)
    table = facts(load_differences())

    if args.readme:
        with open(args.readme, encoding="utf-8") as f:
            text = f.read()
        with open(args.readme, "w", encoding="utf-8") as f:
            f.write(readme_with_table(text, summary_markdown(load_kept(), table)))
        return 0
    if not (args.dos and args.linux and args.out):
        parser.error("--dos, --linux and --out are needed to run the matrix")
    pcsim = os.path.join(os.path.abspath(args.linux), "host", "pcsim")
    if not os.access(pcsim, os.X_OK):
        print(f"matrix: {pcsim} is not built", file=sys.stderr)
        return 2
    available = find_emulators()
    emulators = args.emulators or available
    unknown = [e for e in emulators if e not in available]
    if unknown:
        print(
            f"matrix: no runner for {', '.join(unknown)} (runners: {', '.join(available)})",
            file=sys.stderr,
        )
        return 2
    scenarios = parse_scenarios()
    out_dir = os.path.abspath(args.out)
    os.makedirs(out_dir, exist_ok=True)
    install_npm_emulators(emulators, out_dir)
    matrix = run_matrix(
        emulators, scenarios, os.path.abspath(args.dos), pcsim, out_dir, args.jobs
    )

    cells_markdown = markdown(matrix, table)
    for name, text in (
        ("matrix.md", cells_markdown),
        ("summary.md", summary_markdown(matrix, table)),
        ("matrix.html", html_page(matrix, table)),
        ("matrix.json", json.dumps(matrix, indent=2, ensure_ascii=False) + "\n"),
    ):
        with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
            f.write(text)
    print(cells_markdown, end="")

    present = [
        e
        for e in emulators
        if not all(not_installed(row[e]) for row in matrix.values())
    ]
    skipped = [e for e in emulators if e not in present]
    if skipped:
        print(f"\nnot installed here, left out of the comparison: {', '.join(skipped)}")
    if args.update:
        with open(args.update, "w", encoding="utf-8") as f:
            json.dump(kept_matrix(matrix, present), f, indent=2, ensure_ascii=False)
            f.write("\n")
    if args.check:
        changes, new_columns = check(load_kept(args.check), matrix, present)
        if new_columns:
            print(
                f"\nnot in {args.check} yet, so not compared: {', '.join(new_columns)}"
            )
        if changes:
            print(f"\n{len(changes)} cells differ from {args.check}:")
            print("\n".join(changes))
            print(f"(each run's files are under {out_dir}/EMULATOR/SCENARIO/)")
            return 1
        print(f"\nevery cell as in {args.check}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
