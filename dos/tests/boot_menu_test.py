"""KBDKIT.IMG: a FAT12 data disk that DOS reads, and a floppy that boots
into a menu of the keyboard programs (dos/bootmenu.asm).

- mtools lists the eight files and copies each back byte for byte.
- DOSBox mounts the image as A:, lists it, copies README.TXT from it and runs
  ERWTEST.COM from it.
- QEMU boots it: the menu is on the screen; key 7 runs Erwtest through the
  loader (its screen and exit status on COM1), and a key after its end brings
  the menu back; key 2 starts Scanmon with the command tail " -T".

    boot_menu_test.py DIST_DIR RUN_COMMAND_SH

Ends with status 77 (skipped) when the image has not been built (the dist
target) or QEMU, DOSBox or mtools is not installed.
"""

import os
import runpy
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EMULATORS = os.path.join(HERE, "..", "..", "emulators")
sys.path.insert(0, os.path.join(EMULATORS, "lib"))
import kbdrun  # noqa: E402


# The QEMU runner's QMP client (emulators/qemu/run.py), as the runner drives
# QEMU with it.
Qmp = runpy.run_path(os.path.join(EMULATORS, "qemu", "run.py"))["Qmp"]

FILES = (
    "VEMO.COM",
    "SCANMON.COM",
    "TASTKENN.COM",
    "XLATTEST.COM",
    "CTLTEST.COM",
    "SETPROBE.COM",
    "ERWTEST.COM",
    "README.TXT",
)
SCREEN_ADDRESS = 0xB8000
PSP_TAIL_ADDRESS = 0x10080  # the loader's program segment 1000h, offset 80h
MENU_LINE = " 1 SCANMON  2 SCANMON -T  3 TASTKENN  4 XLATTEST"
LIMIT_S = 20.0


def memory(qmp, address, size, work):
    """Guest memory from `address` on, through QMP pmemsave."""
    path = os.path.join(work, "memory.bin")
    qmp.execute("pmemsave", val=address, size=size, filename=path)
    with open(path, "rb") as f:
        return f.read()


def tap(qmp, key):
    """The key down, and up again kbdrun.TAP_MS later (kbdrun's key names)."""
    qmp.key(kbdrun.qcode(key), True)
    time.sleep(kbdrun.TAP_MS / 1000.0)
    qmp.key(kbdrun.qcode(key), False)


def screen_lines(cells):
    return [
        cells[r * 160 : (r + 1) * 160 : 2].decode("cp437").rstrip() for r in range(25)
    ]


def wait_for(what, check, failures):
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.1)
    failures.append(f"never came: {what}")
    return None


def boot(image, work, keys_then, failures):
    """Boots a copy of the image in QEMU and runs keys_then(qmp, serial)."""
    names = ["serial.txt", "qmp.sock"]
    serial, sock = kbdrun.run_files(work, names, stale=names)
    process = subprocess.Popen(
        [
            "qemu-system-i386",
            "-display",
            "none",
            "-no-reboot",
            "-snapshot",
            "-drive",
            f"file={image},format=raw,if=floppy",
            "-boot",
            "a",
            "-serial",
            f"file:{serial}",
            "-qmp",
            f"unix:{sock},server=on,wait=off",
            "-monitor",
            "none",
        ],
        stdin=subprocess.DEVNULL,
    )
    try:
        qmp = Qmp(sock, time.monotonic() + LIMIT_S)

        def menu_shown():
            return MENU_LINE in screen_lines(
                memory(qmp, SCREEN_ADDRESS, kbdrun.SCREEN_BYTES, work)
            )

        if wait_for("the menu on the screen", menu_shown, failures):

            def read_serial():
                with open(serial, "rb") as f:
                    return f.read()

            keys_then(qmp, read_serial, menu_shown)
    finally:
        kbdrun.stop(process)


def check_qemu(image, work, failures):
    def erwtest(qmp, read_serial, menu_shown):
        tap(qmp, "7")

        def report():
            screens = kbdrun.SerialReport(read_serial()).screens
            return next((cells for status, cells in screens if status == 0), None)

        cells = wait_for("Erwtest's end on COM1", report, failures)
        if cells is not None:
            lines = screen_lines(cells)
            print("Erwtest from the menu:", [line for line in lines if line])
            if not any("*** Erwtest ***" in line for line in lines):
                failures.append(f"Erwtest's screen: {lines!r}")
            tap(qmp, "Space")
            wait_for("the menu again after a key", menu_shown, failures)

    def scanmon_t(qmp, read_serial, menu_shown):
        tap(qmp, "2")
        if wait_for(
            "Scanmon's start on COM1",
            lambda: b"KBDRUN START" in read_serial(),
            failures,
        ):
            tail = memory(qmp, PSP_TAIL_ADDRESS, 5, work)
            print("Scanmon's command tail:", tail)
            if tail != b"\x03 -T\r":
                failures.append(f"key 2: command tail {tail!r}")

    boot(image, work, erwtest, failures)
    boot(image, work, scanmon_t, failures)


def check_mtools(image, dist, work, failures):
    listing = subprocess.run(
        ["mdir", "-b", "-i", image, "::"], capture_output=True, text=True
    )
    names = sorted(
        os.path.basename(line.strip())
        for line in listing.stdout.splitlines()
        if line.strip()
    )
    print("mdir:", names)
    if names != sorted(FILES):
        failures.append(f"mdir lists {names!r}")
    for name in FILES:
        copy = os.path.join(work, name)
        subprocess.run(["mcopy", "-o", "-i", image, f"::{name}", copy], check=True)
        with open(copy, "rb") as a, open(os.path.join(dist, name), "rb") as b:
            if a.read() != b.read():
                failures.append(f"mcopy: {name} differs")


def check_dosbox(image, dist, runner, work, failures):
    drive = os.path.join(work, "drive")
    os.mkdir(drive)
    commands = [
        f"imgmount a {image} -t floppy",
        "dir a:",
        "copy a:\\README.TXT c:\\COPY.TXT",
        "a:\\ERWTEST.COM",
    ]
    status = subprocess.run(
        ["bash", runner, "--timeout", "60", drive] + commands
    ).returncode
    if status not in (0, 1):
        failures.append(f"DOSBox runner status {status}")
        return

    def read(name):
        try:
            with open(os.path.join(drive, name), "rb") as f:
                return f.read()
        except OSError:
            return b""

    listing = read("OUT2.TXT").decode("cp437")
    print("DOSBox dir a::", listing.split())
    for name in FILES:
        stem, extension = name.split(".")
        if not any(
            line.split()[:2] == [stem, extension]
            for line in listing.splitlines()
            if line.strip()
        ):
            failures.append(f"DOSBox's dir of A: has no {name}")
    with open(os.path.join(dist, "README.TXT"), "rb") as f:
        if read("COPY.TXT") != f.read():
            failures.append("README.TXT copied from A: by DOSBox differs")
    if read("ST4.TXT").strip() != b"0":
        failures.append(f"ERWTEST from A: under DOSBox: status {read('ST4.TXT')!r}")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    dist, runner = (os.path.abspath(a) for a in argv[1:])
    image = os.path.join(dist, "KBDKIT.IMG")
    if not os.path.exists(image):
        print(f"skipped: no {image} (build the dist target)")
        return 77
    absent = kbdrun.missing(tools=("qemu-system-i386", "dosbox", "mdir", "mcopy"))
    if absent:
        print(f"skipped: {absent} is not installed")
        return 77
    failures = []
    with tempfile.TemporaryDirectory(prefix="boot-menu-") as work:
        check_mtools(image, dist, work, failures)
        check_dosbox(image, dist, runner, work, failures)
        check_qemu(image, work, failures)
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
