"""What the runners whose emulator runs in Node share (v86, DOSBox-X): the
machine script gets its setup as a JSON file, plays the keys itself, and
ends by printing one verdict line; the runner reads that line."""

import json
import subprocess

VERDICTS = ("ended", "did not end", "did not start")
LOG_LINE_MOST = 300  # Node prints a minified source line with its error
WALL_GRACE_S = 30.0  # beyond the machine script's own limits, before Node is stopped


def limits(args, boot_limit_s):
    """The run's limits as the machine script takes them, the setup entries
    limit_ms (each program's, from its start mark) and boot_limit_ms (to the
    first start mark), and Node's wall-clock limit for run_machine: the boot
    limit, each program's limit and WALL_GRACE_S."""
    entries = {
        "limit_ms": args.timeout * 1000.0,
        "boot_limit_ms": boot_limit_s * 1000.0,
    }
    return entries, boot_limit_s + args.timeout * len(args.programs) + WALL_GRACE_S


def run_machine(script, setup, setup_path, cwd, limit_s, output, tries=1):
    """Writes `setup` to setup_path, runs `node script setup_path` up to
    `tries` times until it prints a verdict, and gives the verdict, or None
    when there was none (the reason is in the log) or Node passed limit_s."""
    with open(setup_path, "w") as f:
        json.dump(setup, f)
    command = ["node", script, setup_path]
    output.log("command: " + " ".join(command))
    for attempt in range(1, tries + 1):
        try:
            result = subprocess.run(
                command, cwd=cwd, capture_output=True, text=True, timeout=limit_s
            )
        except subprocess.TimeoutExpired:
            output.log(f"Node did not stop within {limit_s:.0f} s")
            return None
        for line in result.stderr.splitlines():
            output.log(
                line if len(line) <= LOG_LINE_MOST else line[:LOG_LINE_MOST] + " ..."
            )
        verdict = (result.stdout.strip().splitlines() or [""])[-1]
        if verdict in VERDICTS:
            return verdict
        output.log(
            f"try {attempt}: Node stopped (status {result.returncode}) with no verdict"
        )
    return None


def key_list(programs_events, encode):
    """Every program's key events as the machine script plays them:
    [program number, time_ms, ...encode(key, down)], in program order."""
    return [
        [index, at_ms, *encode(key, down)]
        for index, events in enumerate(programs_events)
        for at_ms, key, down in events
    ]
