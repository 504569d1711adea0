// Boots one floppy image in v86 under Node and plays a key list on it.
//
//   node machine.mjs SETUP.json
//
// SETUP names the floppy image, the BIOS and VGA BIOS files, the serial
// output file, the file for the screen at the time limit, each program's
// time limit in milliseconds, the number of programs the floppy runs and the
// key list: [program, time_ms, [set-1 bytes...]], timed from that program's
// start mark on COM1. COM1 goes to the serial file as it arrives. The
// machine stops when the loader's screen report of the last program is
// complete (the loader then halts: v86 has neither QEMU's exit port nor
// Bochs's shutdown port), or at a program's time limit, when the text screen
// is taken from what the VGA has drawn instead. Prints one line: "ended",
// "did not end", or "did not start".

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { V86 } from "v86";

const setup = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const here = path.dirname(fileURLToPath(import.meta.url));
const SCREEN_BYTES = 80 * 25 * 2;
const START_MARK = Buffer.from("KBDRUN START\r\n");
const SCREEN_MARK = /\r\nKBDRUN SCREEN [0-9A-F]{2}\r\n/g;
const POLL_MS = 2;

function imageOf(file) {
  const bytes = fs.readFileSync(file);
  return { buffer: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) };
}

const emulator = new V86({
  wasm_path: path.join(here, "node_modules", "v86", "build", "v86.wasm"),
  memory_size: 16 * 1024 * 1024,
  vga_memory_size: 2 * 1024 * 1024,
  bios: imageOf(setup.bios),
  vga_bios: imageOf(setup.vga_bios),
  fda: imageOf(setup.floppy),
  boot_order: 0x321,          // floppy first
  autostart: true,
  disable_speaker: true,
});

// The text screen as the VGA draws it: v86 keeps text memory in the VGA's
// own planes, out of reach of read_memory, and reports every character it
// puts on the screen. The attribute bytes are left at 07h.
const cells = Buffer.alloc(SCREEN_BYTES);
function clearCells() {
  for (let i = 0; i < SCREEN_BYTES; i += 2) { cells[i] = 0x20; cells[i + 1] = 0x07; }
}
clearCells();
emulator.add_listener("screen-put-char", ([row, col, chr]) => {
  if (row < 25 && col < 80) cells[(row * 80 + col) * 2] = chr;
});
// The loader clears the screen before each program by setting the mode.
emulator.add_listener("screen-clear", clearCells);

let serial = Buffer.alloc(0);
const starts = [];  // performance.now() at each program's start mark
const serialFile = fs.openSync(setup.serial, "w");
emulator.add_listener("serial0-output-byte", (byte) => {
  const one = Buffer.from([byte]);
  fs.writeSync(serialFile, one);
  serial = Buffer.concat([serial, one]);
  if (serial.length >= START_MARK.length &&
      serial.subarray(serial.length - START_MARK.length).equals(START_MARK)) {
    starts.push(performance.now());
  }
});

// The number of programs whose screen report is complete.
function screensReported() {
  const text = serial.toString("latin1");
  let count = 0;
  for (const match of text.matchAll(SCREEN_MARK)) {
    if (text.length >= match.index + match[0].length + SCREEN_BYTES) count += 1;
  }
  return count;
}

function finish(word) {
  fs.closeSync(serialFile);
  emulator.stop();
  emulator.destroy();
  process.stdout.write(word + "\n");
  process.exit(0);
}

const bootDeadline = performance.now() + setup.boot_limit_ms;
const keys = setup.keys.slice();
const timer = setInterval(() => {
  const now = performance.now();
  if (starts.length === 0) {
    if (now > bootDeadline) finish("did not start");
    return;
  }
  const ended = screensReported();
  const running = starts.length - 1;
  const elapsed = now - starts[running];
  while (ended <= running && keys.length > 0 && keys[0][0] === running && keys[0][1] <= elapsed) {
    const [, due, bytes] = keys.shift();
    emulator.keyboard_send_scancodes(bytes);
    console.error(`${elapsed.toFixed(1).padStart(8)} ms  send ${bytes.map((b) => b.toString(16).padStart(2, "0").toUpperCase()).join(" ")} (due ${due.toFixed(1)} ms)`);
  }
  while (keys.length > 0 && keys[0][0] < running) keys.shift();  // a program that ended early
  if (ended >= setup.programs) {
    clearInterval(timer);
    finish("ended");
  } else if (ended <= running && elapsed > setup.limit_ms) {
    clearInterval(timer);
    fs.writeFileSync(setup.screen_at_limit, cells);
    if (keys.length > 0) console.error(`${keys.length} key events not sent`);
    finish("did not end");
  }
}, POLL_MS);
