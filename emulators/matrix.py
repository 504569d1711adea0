"""The conformance matrix: every scenario of scenarios.txt in every
emulator that has a runner, compared with what the simulated PC/AT shows
for the same keys on a machine started in that emulator's start state.

    python3 emulators/matrix.py --dos BUILD_DOS --linux BUILD_LINUX --out DIR
        [--check emulators/expected-matrix.json] [--update FILE] [EMULATOR...]

Writes DIR/matrix.md and DIR/matrix.json, DIR/summary.md (the verdicts
with the names of known differences, for a README), and each run's files under
DIR/<emulator>/<scenario>/. With --check, ends with status 1 when a cell of
an installed emulator differs from the kept matrix; with --update, writes
the kept matrix from this run.
"""

import argparse
import concurrent.futures
import json
import os
import re
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS = os.path.join(HERE, "scenarios.txt")
DIFFERENCES = os.path.join(HERE, "differences.json")
sys.path.insert(0, os.path.join(HERE, "lib"))
import kbdrun  # noqa: E402
RUN_TIMEOUT_S = 10          # each program's wall-clock limit inside its emulator
RUNNER_LIMIT_S = 90         # a runner that takes longer than this is stopped
PCSIM_HUNG = 3              # pcsim's status for a machine that can never go on
PCSIM_TIME_LIMIT = 5        # pcsim's status for a run stopped at its time limit

AS_REAL = "as the real hardware"
DID_NOT_END = "did not end"
NOT_INSTALLED = "did not run: not installed"


# ---- Scenarios ----

def parse_scenarios(path=SCENARIOS):
    scenarios = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                scenarios.append({"name": line[1:-1], "program": None, "args": "",
                                  "keys": "", "compare_bytes": False})
            elif not scenarios:
                raise ValueError(f"{path}:{number}: a line before the first [scenario]")
            elif line.startswith("program "):
                words = line.split(None, 2)
                scenarios[-1]["program"] = words[1]
                scenarios[-1]["args"] = words[2] if len(words) > 2 else ""
            elif line == "compare bytes":
                scenarios[-1]["compare_bytes"] = True
            elif line.startswith("at "):
                scenarios[-1]["keys"] += line + "\n"
            else:
                raise ValueError(f"{path}:{number}: {line}")
    for scenario in scenarios:
        if scenario["program"] is None:
            raise ValueError(f"{path}: [{scenario['name']}] names no program")
    return scenarios


def find_emulators():
    return sorted(name for name in os.listdir(HERE)
                  if os.path.isfile(os.path.join(HERE, name, "run.sh")))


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


def first_difference(actual, expected, compare_bytes):
    """(line number, emulator's line, real hardware's line) of the first
    line that differs, or None. Lines past the end of a screen are ""."""
    if compare_bytes:
        actual_lines, expected_lines = byte_stream(actual), byte_stream(expected)
    else:
        actual_lines, expected_lines = actual.splitlines(), expected.splitlines()
    for index in range(max(len(actual_lines), len(expected_lines))):
        got = actual_lines[index] if index < len(actual_lines) else ""
        want = expected_lines[index] if index < len(expected_lines) else ""
        if got != want:
            return index + 1, got, want
    return None


def cell_text(outcome, real_ended, difference):
    """The cell of one run: how it ended against how the real hardware
    ends, then its screen against the real hardware's."""
    if outcome.startswith("did not run"):
        return outcome
    ended = outcome == "ended"
    if ended == real_ended and difference is None:
        return AS_REAL if ended else f"{DID_NOT_END}, {AS_REAL}"
    parts = []
    if not ended:
        parts.append(DID_NOT_END if real_ended else f"{DID_NOT_END}, {AS_REAL}")
    elif not real_ended:
        parts.append("ended, where the real hardware does not")
    if difference is None:
        parts.append(f"screen {AS_REAL}")
    else:
        number, got, want = difference
        parts.append(f'differs at line {number}: "{got}" (real hardware: "{want}")')
    return "; ".join(parts)


# ---- Running ----

def expected_screen(pcsim, scenario, emulator, work):
    script = os.path.join(work, "expected.script")
    with open(script, "w", encoding="utf-8") as f:
        f.write(start_state(emulator))
        f.write(scenario["keys"])
    command = [pcsim, "--screen", "--time-limit", f"{RUN_TIMEOUT_S}s", "--script", script,
               scenario["program"]] + scenario["args"].split()
    result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    with open(os.path.join(work, "expected.txt"), "w", encoding="utf-8") as f:
        f.write(result.stdout)
    # 0: the program ended; 3: it waits for what nothing can bring; 5: it
    # was still running at the limit. Both of the latter show the screen.
    if result.returncode not in (0, PCSIM_HUNG, PCSIM_TIME_LIMIT):
        raise RuntimeError(f"pcsim status {result.returncode}: {result.stderr.strip()}")
    return result.stdout, result.returncode == 0


def run_one(emulator, scenario, dos_dir, pcsim, out_dir):
    work = os.path.join(out_dir, emulator, slug(scenario["name"]))
    os.makedirs(work, exist_ok=True)
    keys = os.path.join(work, "keys.script")
    with open(keys, "w", encoding="utf-8") as f:
        f.write(scenario["keys"])
    com = os.path.join(dos_dir, "dos", scenario["program"].upper() + ".COM")
    result = {"outcome": None, "cell": None, "difference": None}
    if not os.path.exists(com):
        result["outcome"] = result["cell"] = f"did not run: {com} not built"
        return result
    expected, real_ended = expected_screen(pcsim, scenario, emulator, work)
    result["real_ended"] = real_ended
    command = ["bash", os.path.join(HERE, emulator, "run.sh"), "--com", com,
               "--timeout", str(RUN_TIMEOUT_S), "--out", work]
    if scenario["args"]:
        command[4:4] = ["--args", scenario["args"]]
    if scenario["keys"]:
        command[4:4] = ["--keys", keys]
    # The runner and its emulator in a process group of their own, so that a
    # runner past its limit is stopped together with what it started.
    runner = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        runner.wait(timeout=RUNNER_LIMIT_S)
    except subprocess.TimeoutExpired:
        os.killpg(runner.pid, signal.SIGKILL)
        runner.wait()
    outcome_path = os.path.join(work, "outcome")
    if os.path.exists(outcome_path):
        with open(outcome_path, encoding="utf-8") as f:
            outcome = f.readline().strip() or "did not run: the runner wrote an empty outcome"
    else:
        outcome = "did not run: the runner wrote no outcome"
    result["outcome"] = outcome
    if not outcome.startswith("did not run"):
        screen_path = os.path.join(work, "screen.txt")
        actual = ""
        if os.path.exists(screen_path):
            with open(screen_path, encoding="utf-8") as f:
                actual = f.read()
        difference = first_difference(actual, expected, scenario["compare_bytes"])
        result["difference"] = difference
    result["cell"] = cell_text(outcome, real_ended, result["difference"])
    return result


def load_differences():
    if not os.path.exists(DIFFERENCES):
        return []
    with open(DIFFERENCES, encoding="utf-8") as f:
        return json.load(f)


def explain(emulator, scenario_name, difference, known):
    """The known emulator behaviour a difference comes from, or None."""
    if difference is None:
        return None
    for entry in known:
        if entry["emulator"] != emulator or entry["scenario"] != scenario_name:
            continue
        # "line": the emulator's first differing line exactly; "pattern": a
        # regular expression for it, where that line varies from run to run.
        if entry.get("line") == difference[1] or (
                "pattern" in entry and re.fullmatch(entry["pattern"], difference[1])):
            return entry
    return None


class _InstallLog:
    def __init__(self, path):
        self.path = path

    def log(self, text):
        with open(self.path, "a", encoding="utf-8") as f:
            f.write(text.rstrip("\n") + "\n")


def install_npm_emulators(emulators, out_dir):
    """Emulators that come from npm are installed before any run starts, one
    after the other: an install beside the runs would starve the emulators
    whose clock follows the wall clock. A failed install is left to each
    run to report as its outcome."""
    for emulator in emulators:
        folder = os.path.join(HERE, emulator)
        if os.path.exists(os.path.join(folder, "package-lock.json")):
            kbdrun.ensure_npm_packages(folder, _InstallLog(os.path.join(out_dir, f"{emulator}-install.txt")))


def run_matrix(emulators, scenarios, dos_dir, pcsim, out_dir, jobs):
    known = load_differences()
    cells = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {(emulator, scenario["name"]): pool.submit(run_one, emulator, scenario, dos_dir, pcsim, out_dir)
                   for emulator in emulators for scenario in scenarios}
        for (emulator, name), future in futures.items():
            try:
                result = future.result()
            except Exception as error:  # a harness fault is a cell of its own
                result = {"outcome": f"did not run: {error}", "cell": f"did not run: {error}",
                          "difference": None}
            entry = explain(emulator, name, result["difference"], known)
            if entry:
                result["case"], result["fact"] = entry["case"], entry["fact"]
            cells[(emulator, name)] = result
    return cells


# ---- Reports ----

def installed(emulators, scenarios, cells):
    return [e for e in emulators
            if not all(cells[(e, s["name"])]["cell"].startswith(NOT_INSTALLED) for s in scenarios)]


def markdown(emulators, scenarios, cells):
    def escape(text):
        return text.replace("|", "\\|")
    lines = ["| program and scenario | " + " | ".join(emulators) + " |",
             "|---" * (len(emulators) + 1) + "|"]
    for scenario in scenarios:
        row = [escape(cells[(e, scenario["name"])]["cell"]) for e in emulators]
        lines.append(f"| `{scenario['name']}` | " + " | ".join(row) + " |")
    explained = [(e, s["name"], cells[(e, s["name"])]) for s in scenarios for e in emulators
                 if "case" in cells[(e, s["name"])]]
    if explained:
        lines += ["", "Where the differences come from:", ""]
        for emulator, name, result in explained:
            lines.append(f"- {emulator}, `{name}`: {result['case']}: {result['fact']}")
    return "\n".join(lines) + "\n"


def summary_markdown(emulators, scenarios, cells):
    """The table for a README: each cell's verdict and the name of the
    behaviour a difference comes from, without the lines themselves."""
    def verdict(result):
        cell = result["cell"]
        if cell.startswith("did not run"):
            return "did not run"
        words = []
        if cell.startswith(DID_NOT_END):
            words.append(DID_NOT_END)
        elif cell.startswith("ended, where"):
            words.append("ends")
        if DIFFERS in cell or cell.endswith(VARIES):
            words.append("differs")
        text = ", ".join(words) if words else AS_REAL
        return f"{text} ({result['case']})" if "case" in result else text
    lines = ["| program and scenario | " + " | ".join(emulators) + " |",
             "|---" * (len(emulators) + 1) + "|"]
    for scenario in scenarios:
        row = [verdict(cells[(e, scenario["name"])]) for e in emulators]
        lines.append(f"| `{scenario['name']}` | " + " | ".join(row) + " |")
    return "\n".join(lines) + "\n"


def as_json(emulators, scenarios, cells):
    rows = []
    for scenario in scenarios:
        row = {"scenario": scenario["name"], "cells": {}}
        for emulator in emulators:
            result = dict(cells[(emulator, scenario["name"])])
            if result["difference"] is not None:
                number, got, want = result["difference"]
                result["difference"] = {"line": number, "emulator": got, "real hardware": want}
            row["cells"][emulator] = result
        rows.append(row)
    return {"emulators": emulators, "rows": rows}


# A kept cell may say only that the run differs, where the emulator's own
# timing (a typematic of its own, for instance) makes the differing line
# change from run to run: "differs (varies from run to run)", after the
# same "did not end; " or other prefix as the cell. Whether the run ended
# and whether it differs stay checked.
VARIES = "differs (varies from run to run)"
DIFFERS = "differs at line "


def cell_matches(kept, now):
    if kept.endswith(VARIES):
        prefix = kept[:-len(VARIES)]
        return now.startswith(prefix + DIFFERS)
    return kept == now


def kept_cells(emulators, scenarios, cells, old=None):
    """The kept matrix of this run; a "varies" cell of the old kept matrix
    stays as it is while the run still matches it."""
    old = old or {}
    kept = {}
    for scenario in scenarios:
        row = kept[scenario["name"]] = {}
        for emulator in emulators:
            now = cells[(emulator, scenario["name"])]["cell"]
            was = old.get(scenario["name"], {}).get(emulator)
            row[emulator] = was if was and was.endswith(VARIES) and cell_matches(was, now) else now
    return kept


def check(kept_path, emulators, scenarios, cells):
    """(changes, new columns): a line for every cell of a kept emulator that
    differs from the kept matrix, and the emulators the kept matrix has no
    column for yet (reported, not failed: a runner being brought up)."""
    with open(kept_path, encoding="utf-8") as f:
        kept = json.load(f)
    kept_emulators = {emulator for row in kept.values() for emulator in row}
    changes = []
    for scenario in scenarios:
        for emulator in emulators:
            if emulator not in kept_emulators:
                continue
            now = cells[(emulator, scenario["name"])]["cell"]
            was = kept.get(scenario["name"], {}).get(emulator)
            if was is None:
                changes.append(f"{emulator}, {scenario['name']}: not in the kept matrix; now: {now}")
            elif not cell_matches(was, now):
                changes.append(f"{emulator}, {scenario['name']}:\n    kept: {was}\n    now:  {now}")
    return changes, [e for e in emulators if e not in kept_emulators]


def main(argv):
    parser = argparse.ArgumentParser(description="Runs the conformance matrix.")
    parser.add_argument("--dos", required=True, help="the DOS build tree (dos/*.COM)")
    parser.add_argument("--linux", required=True, help="a Linux build tree (host/pcsim)")
    parser.add_argument("--out", required=True)
    parser.add_argument("--check", help="the kept matrix to compare with")
    parser.add_argument("--update", help="write the kept matrix here")
    # Each emulator run keeps a host core busy (the programs poll), and a
    # starved emulator stretches the programs' waits: half the cores.
    parser.add_argument("--jobs", type=int, default=max(2, (os.cpu_count() or 4) // 2))
    parser.add_argument("emulators", nargs="*")
    args = parser.parse_args(argv)

    pcsim = os.path.join(os.path.abspath(args.linux), "host", "pcsim")
    if not os.access(pcsim, os.X_OK):
        print(f"matrix: {pcsim} is not built", file=sys.stderr)
        return 2
    available = find_emulators()
    emulators = args.emulators or available
    unknown = [e for e in emulators if e not in available]
    if unknown:
        print(f"matrix: no runner for {', '.join(unknown)} (runners: {', '.join(available)})",
              file=sys.stderr)
        return 2
    scenarios = parse_scenarios()
    out_dir = os.path.abspath(args.out)
    os.makedirs(out_dir, exist_ok=True)
    install_npm_emulators(emulators, out_dir)
    cells = run_matrix(emulators, scenarios, os.path.abspath(args.dos), pcsim, out_dir, args.jobs)

    with open(os.path.join(out_dir, "matrix.md"), "w", encoding="utf-8") as f:
        f.write(markdown(emulators, scenarios, cells))
    with open(os.path.join(out_dir, "summary.md"), "w", encoding="utf-8") as f:
        f.write(summary_markdown(emulators, scenarios, cells))
    with open(os.path.join(out_dir, "matrix.json"), "w", encoding="utf-8") as f:
        json.dump(as_json(emulators, scenarios, cells), f, indent=2, ensure_ascii=False)
        f.write("\n")
    print(markdown(emulators, scenarios, cells), end="")

    present = installed(emulators, scenarios, cells)
    skipped = [e for e in emulators if e not in present]
    if skipped:
        print(f"\nnot installed here, left out of the comparison: {', '.join(skipped)}")
    if args.update:
        old = {}
        if os.path.exists(args.update):
            with open(args.update, encoding="utf-8") as f:
                old = json.load(f)
        with open(args.update, "w", encoding="utf-8") as f:
            json.dump(kept_cells(present, scenarios, cells, old), f, indent=2, ensure_ascii=False)
            f.write("\n")
    if args.check:
        changes, new_columns = check(args.check, present, scenarios, cells)
        if new_columns:
            print(f"\nnot in {args.check} yet, so not compared: {', '.join(new_columns)}")
        if changes:
            print(f"\n{len(changes)} cells differ from {args.check}:")
            print("\n".join(changes))
            print(f"(each run's files are under {out_dir}/EMULATOR/SCENARIO/)")
            return 1
        print(f"\nevery cell as in {args.check}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
