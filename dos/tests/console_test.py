"""The keyboard programs' text console in the screen modes DOS users meet.

Runs ERWTEST.COM under DOSBox after SETMODE.COM (fixtures/setmode.asm) has
set the screen: 80 x 25, 80 x 50 and 132 x 43 text (mode 54h of S3 adapters,
above the IBM BIOS's modes) with a line MARK at the bottom, and a graphics mode.
TEXTDUMP.COM (fixtures/textdump.asm) then writes the text screen as the BIOS
describes it. In every text mode the program's lines must appear at the
bottom as in 80 x 25, with MARK scrolled up above them and nothing else on
the screen; in the graphics mode the program must end with status 1 and the
one line that names the mode, on standard output.

    console_test.py ERWTEST.COM FIXTURES_DIR RUN_COMMAND_SH

Ends with status 77 (skipped) when DOSBox or nasm is not installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile

TEXT_MODES = (("T3", 25, 80), ("T50", 50, 80), ("S54", 43, 132))
GRAPHICS_MODE = "G12"
GRAPHICS_LINE = b"Video mode 12h is a graphics mode; the program needs a text mode.\r\n"


def screen_rows(dump):
    rows, columns = dump[0], dump[1]
    cells = dump[2:]
    if len(cells) != rows * columns * 2:
        raise ValueError(f"{len(cells)} bytes for {rows} x {columns} cells")
    return (
        rows,
        columns,
        [
            cells[r * columns * 2 : (r + 1) * columns * 2 : 2]
            .decode("cp437")
            .rstrip(" \0")
            for r in range(rows)
        ],
    )


def program_lines(rows):
    """The rows below MARK, but the last (the cursor's); None without MARK.
    Everything above MARK must be blank."""
    if "MARK" not in rows:
        return None, "no MARK on the screen"
    mark = rows.index("MARK")
    if any(rows[:mark]):
        return None, f"text above MARK: {rows[:mark]!r}"
    if rows[-1]:
        return None, f"the last row holds {rows[-1]!r}"
    return rows[mark + 1 : -1], None


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    erwtest, fixtures, runner = (os.path.abspath(a) for a in argv[1:])
    for tool in ("dosbox", "nasm"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed")
            return 77
    failures = []
    with tempfile.TemporaryDirectory(prefix="console-") as drive:
        for name in ("setmode", "textdump"):
            subprocess.run(
                [
                    "nasm",
                    "-f",
                    "bin",
                    "-o",
                    os.path.join(drive, name.upper() + ".COM"),
                    os.path.join(fixtures, name + ".asm"),
                ],
                check=True,
            )
        shutil.copy(erwtest, os.path.join(drive, "ERWTEST.COM"))
        commands = []
        for n, (mode, _, _) in enumerate(TEXT_MODES, 1):
            os.mkdir(os.path.join(drive, f"C{n}"))
            commands += [
                "--in",
                f"C{n}",
                f"\\SETMODE {mode}",
                "\\ERWTEST",
                "\\TEXTDUMP",
            ]
        graphics_run = 3 * len(TEXT_MODES) + 2  # the number of ERWTEST's command
        commands += [
            "--in",
            "",
            f"\\SETMODE {GRAPHICS_MODE}",
            "\\ERWTEST",
            "\\SETMODE T3",
        ]
        status = subprocess.run(
            ["bash", runner, "--timeout", "60", drive] + commands
        ).returncode
        if status not in (0, 1):
            print(f"FAIL: the DOSBox runner ended with status {status}")
            return 1

        def read(name):
            with open(os.path.join(drive, name), "rb") as f:
                return f.read()

        control = None
        for n, (mode, rows_wanted, columns_wanted) in enumerate(TEXT_MODES, 1):
            try:
                rows, columns, text = screen_rows(read(f"C{n}/TEXT.BIN"))
            except (OSError, ValueError, IndexError) as error:
                failures.append(f"{mode}: no screen ({error})")
                continue
            print(f"{mode}: {rows} x {columns}")
            for line in text:
                print(f"  |{line}")
            if (rows, columns) != (rows_wanted, columns_wanted):
                failures.append(
                    f"{mode}: the BIOS set {rows} x {columns}, not {rows_wanted} x {columns_wanted}"
                )
            lines, fault = program_lines(text)
            if fault:
                failures.append(f"{mode}: {fault}")
            elif control is None:
                control = lines
                if not any("Erwtest" in line for line in lines):
                    failures.append(f"{mode}: no Erwtest banner in {lines!r}")
            elif lines != control:
                failures.append(
                    f"{mode}: the program's lines {lines!r}, in 80 x 25 {control!r}"
                )
            # ERWTEST is the second of the three commands of mode n.
            erwtest_status = read(f"ST{3 * n - 1}.TXT").strip()
            if erwtest_status != b"0":
                failures.append(f"{mode}: status {erwtest_status!r}")
        try:
            output, status = (
                read(f"OUT{graphics_run}.TXT"),
                read(f"ST{graphics_run}.TXT").strip(),
            )
        except OSError as error:
            failures.append(f"{GRAPHICS_MODE}: {error}")
        else:
            print(f"{GRAPHICS_MODE}: status {status.decode()}, output {output!r}")
            if output != GRAPHICS_LINE or status != b"1":
                failures.append(
                    f"{GRAPHICS_MODE}: status {status!r}, output {output!r}"
                )
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
