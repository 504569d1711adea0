"""Runs .COM programs, one after the other in one boot, in QEMU
(qemu-system-i386, SeaBIOS) without a display: boots the loader's floppy,
times each program's keys from its start mark, presses them through QMP
input-send-event (one key-down and one key-up per key, as a keyboard's key
goes down and up: QEMU's hw/input/ps2.c keyboard makes the scan codes from
them), and reads the screens from COM1 when the programs end, or from guest
memory when one is still running at the limit.
"""

import ctypes
import json
import os
import signal
import sys
import time

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib")
)
import kbdrun  # noqa: E402

QEMU = "qemu-system-i386"
BOOT_LIMIT_S = 15.0  # from the emulator's start to the loader's start mark
POLL_S = 0.005
STATUS_CHECK_S = 0.2  # how often the runner asks whether the machine still runs


class Qmp:
    """The QEMU machine protocol over a Unix socket: one command at a time."""

    def __init__(self, path, deadline):
        self.sock = kbdrun.connect_unix(path, deadline, 0.02)
        if self.sock is None:
            raise RuntimeError("QEMU's QMP socket never opened")
        self.buffer = b""
        self._message()  # the greeting
        self.execute("qmp_capabilities")

    def _message(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("QEMU closed its QMP socket")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def execute(self, command, **arguments):
        request = {"execute": command}
        if arguments:
            request["arguments"] = arguments
        self.sock.sendall(json.dumps(request).encode() + b"\n")
        while True:
            reply = self._message()
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise RuntimeError(f"QMP {command}: {reply['error'].get('desc')}")
            # anything else is an asynchronous event

    def key(self, qcode, down):
        self.execute(
            "input-send-event",
            events=[
                {
                    "type": "key",
                    "data": {"down": down, "key": {"type": "qcode", "data": qcode}},
                }
            ],
        )


def stop_with_parent():
    """In the child before QEMU starts: the kernel ends QEMU when the runner
    goes, however it goes, so that no emulator is left polling."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def guest_screen(qmp, work_dir):
    """The text screen from guest memory: the BIOS data area says which
    buffer (B800h colour, B000h monochrome) and which page."""
    bda = os.path.join(work_dir, "bda.bin")
    qmp.execute("pmemsave", val=0x400, size=0x100, filename=bda)
    with open(bda, "rb") as f:
        data = f.read()
    mode, page_offset = data[0x49], int.from_bytes(data[0x4E:0x50], "little")
    base = (0xB0000 if mode == 7 else 0xB8000) + page_offset
    cells = os.path.join(work_dir, "screen.bin")
    qmp.execute("pmemsave", val=base, size=kbdrun.SCREEN_BYTES, filename=cells)
    with open(cells, "rb") as f:
        return f.read()


def run(args, output):
    if not kbdrun.prerequisites(output, tools=[QEMU]):
        return
    programs_events = kbdrun.programs_key_events(args.programs)
    image, serial, qmp_path = kbdrun.run_files(
        output.dir,
        ["floppy.img", "serial.bin", "qmp.sock"],
        stale=["serial.bin", "qmp.sock"],
    )
    kbdrun.build_image([(p.com, p.args) for p in args.programs], image)
    command = [
        QEMU,
        "-display",
        "none",
        "-no-user-config",
        "-drive",
        f"file={image},format=raw,if=floppy",
        "-boot",
        "a",
        # A reset (a triple fault) stops the machine where it is, so
        # that its screen can still be read.
        "-action",
        "reboot=shutdown,shutdown=pause",
        "-serial",
        f"file:{serial}",
        "-parallel",
        "none",
        "-nic",
        "none",
        "-device",
        "isa-debug-exit,iobase=0xf4,iosize=0x04",
        "-qmp",
        f"unix:{qmp_path},server=on,wait=off",
        "-monitor",
        "none",
    ]
    process = kbdrun.start_emulator(
        command,
        output.path("qemu-stderr.txt"),
        output,
        preexec_fn=stop_with_parent,
    )
    try:
        started = time.monotonic()
        qmp = Qmp(qmp_path, started + BOOT_LIMIT_S)
        starts = kbdrun.first_start(
            process, serial, started, BOOT_LIMIT_S, POLL_S, output, "QEMU"
        )
        if starts is None:
            return

        def press(key, down):
            try:
                qmp.key(kbdrun.qcode(key), down)
            except (OSError, RuntimeError):
                time.sleep(STATUS_CHECK_S)
                if process.poll() is None:
                    raise
                # QEMU ended with the last program between two looks.

        keys = output.keys = kbdrun.KeyPump(programs_events, press, output)
        next_status_check = time.monotonic()
        stopped = False
        while (
            process.poll() is None
            and time.monotonic() < starts.times[-1] + args.timeout
        ):
            if time.monotonic() >= next_status_check:
                next_status_check += STATUS_CHECK_S
                try:
                    stopped = qmp.execute("query-status")["status"] != "running"
                except (OSError, RuntimeError):
                    continue  # QEMU has just ended; the loop's test sees it
                if stopped:
                    output.log("the machine stopped itself (a reset or a shutdown)")
                    break
            starts.send_keys(keys)
            time.sleep(POLL_S)
        report = starts.poll()
        if output.from_serial(
            report, len(args.programs), f"; QEMU status {process.returncode}"
        ):
            return
        if process.poll() is not None:
            output.outcome(
                "no screen",
                f"QEMU stopped (status {process.returncode}) with no screen report",
            )
            return
        if not stopped:
            qmp.execute("stop")
        output.at_limit(len(report.screens), guest_screen(qmp, output.dir))
    finally:
        kbdrun.stop(process)
        if os.path.exists(qmp_path):
            os.unlink(qmp_path)


if __name__ == "__main__":
    sys.exit(kbdrun.main_guard(run))
