"""Shared pieces of the emulator runners.

The floppy image that boots our loader with one .COM program, the loader's
serial report, the text screen as pcsim --screen prints it, the runner's
command line and outcome files, and the key script turned into timed key
events with the keyboard's own typematic repeat (most emulators have none).
"""

import argparse
import fcntl
import math
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

LIB_DIR = os.path.dirname(os.path.abspath(__file__))
LOADER_SOURCE = os.path.join(LIB_DIR, "loader.asm")

SECTOR_BYTES = 512
FLOPPY_BYTES = 1474560  # 1.44 MB: 80 cylinders, 2 heads, 18 sectors
LOADER_SECTORS = 2
# loader.asm's parameter block in its first sector: the first program.
FIRST_SECTOR_OFFSET = 0x178  # its first sector (2, right after the loader)
AFTER_PROGRAM_OFFSET = 0x17A  # 0: the next program of the list, or the end
PROGRAM_SECTORS_OFFSET = 0x17C
COMMAND_TAIL_OFFSET = 0x17E
HEADER_TAIL_OFFSET = 2  # in a further program's header sector, after its sector count
COMMAND_TAIL_BYTES = 128  # length byte, up to 126 characters, CR
COM_BYTES_MOST = 0xFE00 - 0x100  # the program, below its stack's zero word

COLUMNS = 80
ROWS = 25
SCREEN_BYTES = COLUMNS * ROWS * 2  # character and attribute of each cell

START_MARK = b"KBDRUN START\r\n"
SCREEN_MARK = re.compile(rb"\r\nKBDRUN SCREEN ([0-9A-F]{2})\r\n")
FAIL_MARK = b"KBDRUN FAIL\r\n"
UNSUPPORTED_DOS_MARK = re.compile(rb"KBDRUN INT21 ([0-9A-F]{2})\r\n")


# ---- The floppy image ----


def command_tail(args):
    """The tail as DOS stores it at PSP:0080h: length, text, CR, zero fill.
    DOS keeps the blank that separates the tail from the program's name."""
    text = (" " + args).encode("ascii") if args else b""
    if len(text) > COMMAND_TAIL_BYTES - 2:
        raise ValueError("command tail longer than 126 characters")
    tail = bytes([len(text)]) + text + b"\r"
    return tail + bytes(COMMAND_TAIL_BYTES - len(tail))


def assemble_loader(work_dir):
    out = os.path.join(work_dir, "loader.bin")
    subprocess.run(
        ["nasm", "-f", "bin", "-I", LIB_DIR + os.sep, "-o", out, LOADER_SOURCE],
        check=True,
    )
    with open(out, "rb") as f:
        return f.read()


def build_image(programs, image_path):
    """A 1.44 MB floppy: the loader in sectors 0 and 1 with the first of the
    (.COM path, command tail) pairs of `programs` in its parameter block and
    its sectors from sector 2, then each further program as a header sector
    (its sector count and command tail) and its sectors, in the order they
    run; the zero fill after the last is the header that ends the list."""
    with tempfile.TemporaryDirectory() as work_dir:
        boot = bytearray(assemble_loader(work_dir))
    image = b""
    for index, (com_path, args) in enumerate(programs):
        with open(com_path, "rb") as f:
            program = f.read()
        if not program or len(program) > COM_BYTES_MOST:
            raise ValueError(f"{com_path}: {len(program)} bytes is no .COM size")
        sectors = math.ceil(len(program) / SECTOR_BYTES)
        if index == 0:
            boot[
                FIRST_SECTOR_OFFSET : FIRST_SECTOR_OFFSET + 2
            ] = LOADER_SECTORS.to_bytes(2, "little")
            boot[AFTER_PROGRAM_OFFSET] = 0
            boot[
                PROGRAM_SECTORS_OFFSET : PROGRAM_SECTORS_OFFSET + 2
            ] = sectors.to_bytes(2, "little")
            boot[
                COMMAND_TAIL_OFFSET : COMMAND_TAIL_OFFSET + COMMAND_TAIL_BYTES
            ] = command_tail(args)
        else:
            header = sectors.to_bytes(2, "little") + command_tail(args)
            image += header + bytes(SECTOR_BYTES - len(header))
        image += program + bytes(sectors * SECTOR_BYTES - len(program))
    image = bytes(boot) + image
    if len(image) > FLOPPY_BYTES - SECTOR_BYTES:
        raise ValueError("the programs do not fit on one floppy")
    image += bytes(FLOPPY_BYTES - len(image))
    with open(image_path, "wb") as f:
        f.write(image)


# ---- What the loader reports on COM1 ----


class SerialReport:
    """The loader's serial output, parsed: how many programs started, the
    exit status and screen of each that ended, DOS functions they asked for."""

    def __init__(self, data):
        self.starts = data.count(START_MARK)
        self.started = self.starts > 0
        self.failed = FAIL_MARK in data
        self.unsupported_dos = [
            int(m.group(1), 16) for m in UNSUPPORTED_DOS_MARK.finditer(data)
        ]
        self.screens = []  # (exit status, screen cells) of each program that ended
        for match in SCREEN_MARK.finditer(data):
            cells = data[match.end() : match.end() + SCREEN_BYTES]
            if len(cells) == SCREEN_BYTES:
                self.screens.append((int(match.group(1), 16), cells))


def read_serial(path):
    try:
        with open(path, "rb") as f:
            return SerialReport(f.read())
    except FileNotFoundError:
        return SerialReport(b"")


# ---- The screen as text ----

# Code page 437's glyphs for the bytes 00h-1Fh (00h is a blank cell); the
# upper half comes from Python's cp437 codec, which has the same glyphs.
_CONTROL_GLYPHS = (
    " \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
    "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC"
)
_DELETE_GLYPH = "\u2302"


def cp437_glyph(byte):
    if byte < 0x20:
        return _CONTROL_GLYPHS[byte]
    if byte == 0x7F:
        return _DELETE_GLYPH
    return bytes([byte]).decode("cp437")


def screen_text(cells, columns=COLUMNS, rows=ROWS):
    """Screen memory (character, attribute, ...) as pcsim --screen prints
    it: trailing blanks of each row and trailing empty rows left out, every
    byte as its CP437 glyph, a line feed after each row."""
    lines = []
    for row in range(rows):
        chars = cells[row * columns * 2 : (row + 1) * columns * 2 : 2]
        lines.append("".join(cp437_glyph(b) for b in chars).rstrip(" "))
    while lines and not lines[-1]:
        lines.pop()
    return "".join(line + "\n" for line in lines)


# ---- Key scripts ----

TAP_MS = 100.0  # pcsim's tap: down, and up again 100 ms later

# pcsim's key names (pcat/Key.cpp): QEMU's qcode (qapi/ui.json QKeyCode)
# and the set-1 make code of the key alone, with no modifier held and Num
# Lock off (E0 prefix where the key has one). Pause and PrintScreen send
# sequences of their own.
# fmt: off
KEYS = {
    "Esc": ("esc", "01"), "Enter": ("ret", "1C"), "Space": ("spc", "39"),
    "Tab": ("tab", "0F"), "Backspace": ("backspace", "0E"),
    "LShift": ("shift", "2A"), "RShift": ("shift_r", "36"),
    "LCtrl": ("ctrl", "1D"), "RCtrl": ("ctrl_r", "E0 1D"), "LAlt": ("alt", "38"),
    "RAlt": ("alt_r", "E0 38"), "CapsLock": ("caps_lock", "3A"),
    "NumLock": ("num_lock", "45"), "ScrollLock": ("scroll_lock", "46"),
    "PrintScreen": ("print", "E0 2A E0 37"), "Pause": ("pause", "E1 1D 45 E1 9D C5"),
    "F1": ("f1", "3B"), "F2": ("f2", "3C"), "F3": ("f3", "3D"), "F4": ("f4", "3E"),
    "F5": ("f5", "3F"), "F6": ("f6", "40"), "F7": ("f7", "41"), "F8": ("f8", "42"),
    "F9": ("f9", "43"), "F10": ("f10", "44"), "F11": ("f11", "57"), "F12": ("f12", "58"),
    "Up": ("up", "E0 48"), "Down": ("down", "E0 50"), "Left": ("left", "E0 4B"),
    "Right": ("right", "E0 4D"), "Insert": ("insert", "E0 52"),
    "Delete": ("delete", "E0 53"), "Home": ("home", "E0 47"), "End": ("end", "E0 4F"),
    "PageUp": ("pgup", "E0 49"), "PageDown": ("pgdn", "E0 51"),
    "Minus": ("minus", "0C"), "Equals": ("equal", "0D"),
    "LeftBracket": ("bracket_left", "1A"), "RightBracket": ("bracket_right", "1B"),
    "Semicolon": ("semicolon", "27"), "Quote": ("apostrophe", "28"),
    "Backquote": ("grave_accent", "29"), "Backslash": ("backslash", "2B"),
    "IntlBackslash": ("less", "56"), "Comma": ("comma", "33"), "Period": ("dot", "34"),
    "Slash": ("slash", "35"),
    "Keypad0": ("kp_0", "52"), "Keypad1": ("kp_1", "4F"), "Keypad2": ("kp_2", "50"),
    "Keypad3": ("kp_3", "51"), "Keypad4": ("kp_4", "4B"), "Keypad5": ("kp_5", "4C"),
    "Keypad6": ("kp_6", "4D"), "Keypad7": ("kp_7", "47"), "Keypad8": ("kp_8", "48"),
    "Keypad9": ("kp_9", "49"), "KeypadPeriod": ("kp_decimal", "53"),
    "KeypadEnter": ("kp_enter", "E0 1C"), "KeypadPlus": ("kp_add", "4E"),
    "KeypadMinus": ("kp_subtract", "4A"), "KeypadMultiply": ("kp_multiply", "37"),
    "KeypadDivide": ("kp_divide", "E0 35"),
}
# fmt: on
_LETTER_SET1 = dict(zip("QWERTYUIOP", range(0x10, 0x1A)))
_LETTER_SET1.update(zip("ASDFGHJKL", range(0x1E, 0x27)))
_LETTER_SET1.update(zip("ZXCVBNM", range(0x2C, 0x33)))
for _letter, _code in _LETTER_SET1.items():
    KEYS[_letter] = (_letter.lower(), f"{_code:02X}")
for _digit in range(10):
    KEYS[str(_digit)] = (str(_digit), f"{0x0B if _digit == 0 else 0x01 + _digit:02X}")


def qcode(key):
    return KEYS[key][0]


def set1_make(key):
    """The set-1 make bytes of the key alone."""
    return [int(b, 16) for b in KEYS[key][1].split()]


def set1_break(key):
    """The set-1 break bytes of the key alone: each code byte with bit 7
    set, E0 kept. Pause has no break code."""
    if key == "Pause":
        return []
    if key == "PrintScreen":
        return [0xE0, 0xB7, 0xE0, 0xAA]
    return [b if b == 0xE0 else b | 0x80 for b in set1_make(key)]


_TIME = re.compile(r"^(\d+(?:\.\d+)?)(ms|s)$")


def parse_time_ms(word):
    match = _TIME.match(word)
    if not match:
        raise ValueError(f"bad time {word!r}")
    value = float(match.group(1))
    return value if match.group(2) == "ms" else value * 1000.0


def key_events(script_text):
    """The script's key lines as (time_ms, key, down) in time order: one
    press and one release for every key, as a keyboard's key goes down and
    up. A held key is one press and one release too: its repeats are the
    emulated keyboard's own business (a real keyboard's typematic, pcsim's
    included), so that a keyboard without one shows as such. Machine lines
    (keyboard, controller, bios) and raw sends are for pcsim only: a runner
    cannot set them up and leaves them out."""
    events = []
    for number, raw in enumerate(script_text.splitlines(), 1):
        words = raw.split("#", 1)[0].split()
        if not words or words[0] != "at":
            continue
        if len(words) < 4:
            raise ValueError(f"line {number}: {raw.strip()}")
        at_ms, action, key = parse_time_ms(words[1]), words[2], words[3]
        if action == "send":
            continue
        if key not in KEYS:
            raise ValueError(f"line {number}: unknown key {key}")
        if action == "press" and len(words) == 4:
            events.append((at_ms, key, True))
        elif action == "release" and len(words) == 4:
            events.append((at_ms, key, False))
        elif action == "tap" and len(words) == 4:
            events += [(at_ms, key, True), (at_ms + TAP_MS, key, False)]
        elif action == "hold" and len(words) == 6 and words[4] == "for":
            events += [
                (at_ms, key, True),
                (at_ms + parse_time_ms(words[5]), key, False),
            ]
        else:
            raise ValueError(f"line {number}: {raw.strip()}")
    # Events at the same time keep the order of their lines (a stable sort).
    return sorted(events, key=lambda event: event[0])


def programs_key_events(programs):
    """The key events of each of the run's programs (Program), in the order
    they run: those of its --keys script, none without one."""
    events = []
    for program in programs:
        if not program.keys:
            events.append([])
            continue
        with open(program.keys, encoding="utf-8") as f:
            events.append(key_events(f.read()))
    return events


class KeyPump:
    """Sends each program's key events at their times, counted from that
    program's start, through the emulator's own press(key, down). A press
    that raises is the run's outcome "keys not delivered", with the reason:
    the cell then says nothing about the emulator's keyboard."""

    def __init__(self, programs_events, press, output):
        self.pending = [list(events) for events in programs_events]
        self.press = press
        self.output = output
        self.failure = None

    def send_due(self, program, started_at):
        """Sends the due events of program number `program` (from 0), which
        started at time.monotonic() value `started_at`."""
        if self.failure or program >= len(self.pending):
            return
        queue = self.pending[program]
        now_ms = (time.monotonic() - started_at) * 1000.0
        while queue and queue[0][0] <= now_ms:
            at_ms, key, down = queue.pop(0)
            word = "down" if down else "up  "
            try:
                self.press(key, down)
            except Exception as error:  # the emulator refused it
                self.failure = f"{key} {word.strip()} at {at_ms:.0f} ms: {error}"
                self.output.log(f"{now_ms:8.1f} ms  {word} {key} NOT SENT: {error}")
                return
            self.output.log(f"{now_ms:8.1f} ms  {word} {key} (due {at_ms:.1f} ms)")

    def unsent(self):
        return sum(len(queue) for queue in self.pending)


# ---- What every runner does around its emulator ----


def missing(tools=(), files=()):
    """What is not installed: the first of the commands `tools` not on
    PATH, or of the (path, package) pairs `files` whose path does not
    exist; None when all are there."""
    for tool in tools:
        if shutil.which(tool) is None:
            return tool
    for path, package in files:
        if not os.path.exists(path):
            return f"{path}, from {package}"
    return None


def prerequisites(output, tools=(), files=(), more=None):
    """The prerequisite check of every runner: False, with the outcome
    "did not run: not installed (WHAT)" written, when something is missing.
    `more` is a further check giving None or what is missing (an npm
    install, say), made only when the rest is there."""
    absent = missing(tools, files) or (more() if more else None)
    if absent:
        output.did_not_run(f"not installed ({absent})")
        return False
    return True


def run_files(out_dir, names, stale=()):
    """The paths of the run's files in out_dir, each name's in turn; those
    named in `stale` are removed, so that an earlier run's are not read."""
    paths = [os.path.join(os.path.abspath(out_dir), name) for name in names]
    for path, name in zip(paths, names):
        if name in stale and os.path.exists(path):
            os.unlink(path)
    return paths


def not_started(report):
    """Why the loader's first program never started, as the SerialReport
    `report` shows it: the loader's failure mark, or no mark at all."""
    return (
        "the program could not be read"
        if report.failed
        else "the loader never started it"
    )


def first_start(process, serial_path, started, limit_s, poll_s, output, emulator):
    """Waits until the loader's first start mark is on COM1 and logs how
    long after the emulator's start (a time.monotonic() value) it came.
    Gives the SerialStarts with that start taken, or None after telling
    output why the program never started: the emulator ended or limit_s
    seconds from its start passed first."""
    starts = SerialStarts(serial_path)
    while not starts.poll().started:
        if process.poll() is not None or time.monotonic() > started + limit_s:
            output.did_not_run(not_started(read_serial(serial_path)))
            return None
        time.sleep(poll_s)
    output.log(f"program started {starts.times[0] - started:.2f} s after {emulator}")
    return starts


class SerialStarts:
    """The start time of each program as the loader's marks on COM1 show
    them, taken when the runner first sees each mark."""

    def __init__(self, serial_path):
        self.path = serial_path
        self.times = []

    def poll(self):
        report = read_serial(self.path)
        while len(self.times) < report.starts:
            self.times.append(time.monotonic())
        return report

    def send_keys(self, keys):
        """Polls the marks and sends, through the KeyPump `keys`, the due
        keys of the program that runs now: the last that started, unless
        its screen is already on COM1."""
        report = self.poll()
        running = len(self.times) - 1
        if len(report.screens) <= running:
            keys.send_due(running, self.times[running])


def connect_unix(path, deadline, poll_s):
    """A stream socket connected to the Unix socket at `path`, which the
    emulator opens some time after its start (QEMU's QMP and monitor
    sockets): tried every poll_s seconds until it opens or the deadline (a
    time.monotonic() value) has passed; None then."""
    while True:
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.connect(path)
            return sock
        except OSError:
            sock.close()
            if time.monotonic() > deadline:
                return None
            time.sleep(poll_s)


def start_emulator(command, log_path, output, **popen_args):
    """Starts the emulator: the command written to the run's log, no
    standard input, standard output and error both to the file log_path
    (the child keeps its own copy of the file; ours is closed at once).
    popen_args go to subprocess.Popen as they are; the process."""
    output.log("command: " + " ".join(command))
    with open(log_path, "wb") as log:
        return subprocess.Popen(
            command, stdin=subprocess.DEVNULL, stdout=log, stderr=log, **popen_args
        )


def stop(process):
    """Ends the emulator's process if it is still running."""
    if process.poll() is None:
        process.kill()
        process.wait()


# ---- Emulators that come from npm ----

NPM_INSTALL_LIMIT_S = 300.0
NPM_INSTALLED_MARK = ".installed"  # in node_modules/, written once npm ci has succeeded


def ensure_npm_packages(folder, output):
    """Installs the npm packages that FOLDER's package-lock.json pins, on
    first use. The matrix starts several runs at once, and npm ci fills
    node_modules/ bit by bit, so a package folder that exists says nothing:
    every run takes the lock, and only the mark that the first one writes
    after a complete install lets the others go on. Gives None, or what is
    missing."""
    mark = os.path.join(folder, "node_modules", NPM_INSTALLED_MARK)
    with open(os.path.join(folder, ".install-lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(mark):
            return None
        if shutil.which("npm") is None:
            return "npm"
        output.log(f"installing the npm packages of {folder}")
        result = subprocess.run(
            ["npm", "ci", "--no-audit", "--no-fund"],
            cwd=folder,
            capture_output=True,
            text=True,
            timeout=NPM_INSTALL_LIMIT_S,
        )
        output.log(result.stdout + result.stderr)
        if result.returncode != 0:
            return f"npm ci failed with status {result.returncode}"
        with open(mark, "w"):
            pass
    return None


# ---- The runner's command line and outputs ----


class Program:
    """One program of a run: its .COM file, command tail and key script."""

    def __init__(self, com):
        self.com, self.args, self.keys = com, "", None


def parse_runner_args(argv):
    """--com FILE [--args ARGS] [--keys SCRIPT], once for each program of
    the run in the order they run (--args and --keys belong to the --com
    before them), then --timeout SECONDS and --out DIR."""
    parser = argparse.ArgumentParser(
        description="Run .COM programs in an emulator, in one boot."
    )
    parser.add_argument("--com", action="append", required=True)
    parser.add_argument("--args", action="append")
    parser.add_argument("--keys", action="append")
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--out", required=True)
    programs = []
    words = iter(argv)
    rest = []
    for word in words:
        if word == "--com":
            programs.append(Program(next(words, "")))
        elif word in ("--args", "--keys"):
            # "--args -T": the value begins with a dash, which argparse
            # would take for an option of its own.
            value = next(words, "")
            if not programs:
                parser.error(f"{word} before the first --com")
            setattr(programs[-1], word[2:], value)
        else:
            rest.append(word)
    args = parser.parse_args(rest + [f"--com={p.com}" for p in programs])
    args.programs = programs
    return args


OUTCOMES = ("ended", "did not end", "no screen", "did not run", "keys not delivered")


def screen_name(index):
    """The screen file of the run's program number `index` (from 0)."""
    return "screen.txt" if index == 0 else f"screen.{index + 1}.txt"


def read_if_there(path):
    """The bytes of the file at `path`, or None where there is none (a
    screen the emulator did not get to write)."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class RunnerOutput:
    """DIR/screen.txt (and screen.N.txt for the Nth program of a run of
    several), DIR/outcome and DIR/log.txt of one run. Every other file of
    the run goes into DIR too: path(NAME) gives its absolute path."""

    def __init__(self, out_dir):
        self.dir = os.path.abspath(out_dir)
        os.makedirs(self.dir, exist_ok=True)
        for name in os.listdir(self.dir):
            if re.fullmatch(r"screen(\.\d+)?\.txt|outcome", name):
                os.unlink(self.path(name))
        self._log = open(self.path("log.txt"), "w", encoding="utf-8")
        self.outcome_written = False
        self.keys = None  # the run's KeyPump, whose failure decides the outcome

    def path(self, name):
        return os.path.join(self.dir, name)

    def log(self, text):
        if self._log.closed:  # after the outcome: the log is complete
            return
        self._log.write(text.rstrip("\n") + "\n")
        self._log.flush()

    def screen(self, cells, index=0):
        with open(self.path(screen_name(index)), "w", encoding="utf-8") as f:
            f.write(screen_text(cells))

    def outcome(self, kind, reason=""):
        """Writes the run's one outcome: `kind` is one of OUTCOMES. A key
        that could not be sent outweighs "ended" and "did not end"."""
        if kind not in OUTCOMES:
            raise ValueError(f"no outcome {kind!r}")
        if (
            kind in ("ended", "did not end")
            and self.keys is not None
            and self.keys.failure
        ):
            self.log(f"the program {kind}, but a key could not be sent")
            kind, reason = "keys not delivered", self.keys.failure
        line = f"{kind}: {reason}" if reason else kind
        self.log(f"outcome: {line}")
        with open(self.path("outcome"), "w", encoding="utf-8") as f:
            f.write(line.replace("\n", " ") + "\n")
        self._log.close()
        self.outcome_written = True

    def did_not_run(self, reason):
        self.outcome("did not run", reason)

    def serial_screens(self, report, programs, note=""):
        """The screen, exit status and refused DOS functions of each program
        the loader's report on COM1 shows ended (at most `programs`); gives
        their number."""
        for index, (status, cells) in enumerate(report.screens[:programs]):
            self.log(f"program {index + 1}: exit status {status}{note}")
            self.screen(cells, index)
        for function in report.unsupported_dos:
            self.log(
                f"asked for INT 21h function {function:02X}h, which the loader does not offer"
            )
        return min(len(report.screens), programs)

    def from_serial(self, report, programs, note=""):
        """The end of a run told by the loader's report on COM1: "ended"
        when every one of the `programs` did; False, with no outcome
        written, when not."""
        if self.serial_screens(report, programs, note) < programs:
            return False
        self.outcome("ended")
        return True

    def at_limit(
        self, index, cells, why_none="the emulator's screen could not be read"
    ):
        """The end of a run whose program number `index` was still running
        at the time limit: its screen as read then, or "no screen"."""
        if cells is None:
            self.outcome("no screen", why_none)
            return
        self.screen(cells, index)
        self.outcome("did not end")


def main_guard(run, argv=None):
    """Runs run(args, output); any fault of the harness itself becomes a
    "did not run" outcome with its reason, so the runner exits 0."""
    args = parse_runner_args(sys.argv[1:] if argv is None else argv)
    output = RunnerOutput(args.out)
    try:
        run(args, output)
    except Exception as error:  # the outcome names it; the matrix goes on
        if output.outcome_written:
            print(f"runner fault after its outcome: {error!r}", file=sys.stderr)
        else:
            output.log(f"runner fault: {error!r}")
            output.did_not_run(str(error))
    return 0


# ---- By hand: an image for an emulator that has no runner ----

IMAGE_USAGE = (
    "usage: kbdrun.py image FILE.COM IMAGE [ARGUMENT...] [-- FILE.COM [ARGUMENT...]]..."
)


def image_main(argv):
    """kbdrun.py image FILE.COM IMAGE [ARGUMENT...] [-- FILE.COM ...]: writes
    the floppy that boots straight into the programs, one after the other,
    with their arguments as command tails, for any emulator that boots a
    1.44 MB floppy. At the last program's end the screen stays as it left
    it, and COM1 carries the loader's report."""
    if len(argv) < 3 or argv[0] != "image":
        print(IMAGE_USAGE, file=sys.stderr)
        return 2
    image = argv[2]
    programs, words = [], [argv[1]]
    for word in argv[3:] + ["--"]:
        if word != "--":
            words.append(word)
        elif words:
            programs.append((words[0], " ".join(words[1:])))
            words = []
    try:
        build_image(programs, image)
    except (OSError, ValueError, subprocess.CalledProcessError) as error:
        print(f"kbdrun.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(image_main(sys.argv[1:]))
