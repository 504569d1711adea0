"use strict";
// The page's side of the browser edition. kit.js (emscripten's loader of
// kit.wasm) runs one program at a time on the simulated PC/AT through
// kit_run; the run takes key events from keyQueue, gives the page its turn
// through Module.kitPage.yieldFor, and sends its changes as lines to
// Module.kitPage.show (host/web/WebSession.h tells their form).
//
// Keys: while a program runs and the screen has focus, every keydown and
// keyup goes to the machine with its KeyboardEvent.code and time stamp, and
// the browser's default action is prevented, so Tab, F5 or Ctrl+S do what
// they do on the PC. The browser's own repeats are marked and dropped by
// the machine, whose keyboard repeats a held key itself. Keys still down
// when the screen loses focus are released then.

const Rows = 25;
const WindowUs = 2000000; // the traffic picture spans two seconds of virtual time
const $ = (id) => document.getElementById(id);

const keyQueue = []; // key events the machine has not taken yet
const held = new Set(); // codes pressed on the screen and not yet released
let wakeTurn = null; // ends the machine's yield to the page early
let runPromise = null; // the run in progress, null when none runs
const running = () => runPromise !== null;

// Measures for the README and the browser test.
const stats = {
  readyMs: null, // page start to a machine ready to run
  startMs: null, // when the last run was started
  firstScreenMs: null, // start to the first screen text of the run
  latencies: [], // key event to the screen row it changed, in ms
};
let keysAwaitingScreen = [];

// ---- Screen ----

const screen = $("screen");
const rowElements = [];
for (let row = 0; row < Rows; row++) {
  const element = document.createElement("div");
  element.className = "row";
  screen.appendChild(element);
  rowElements.push(element);
}
const cursor = document.createElement("span");
cursor.className = "cursor";
screen.appendChild(cursor);

// The cursor blinks as the CGA's does, about once a second, by a timer of
// its own (a CSS animation would redraw the page sixty times a second),
// while the screen has focus and for five seconds after each key or change
// of the screen; then it stays lit, for each blink is a frame the browser
// draws, which on a machine without a graphics processor costs more than
// the whole simulation of an idle program.
const BlinkFor_ms = 5000;
let blinkTimer = 0;
let blinkUntil = 0;
function blinkTick() {
  if (performance.now() > blinkUntil || document.activeElement !== screen) {
    clearInterval(blinkTimer);
    blinkTimer = 0;
    cursor.classList.remove("off");
    return;
  }
  cursor.classList.toggle("off");
}
function wakeCursor() {
  blinkUntil = performance.now() + BlinkFor_ms;
  if (blinkTimer === 0 && document.activeElement === screen) blinkTimer = setInterval(blinkTick, 533);
}
screen.addEventListener("focus", wakeCursor);

function placeCursor(row, column) {
  cursor.style.left = `calc(8px + ${column}ch)`;
  cursor.style.top = `calc(6px + ${row * 1.2 + 1.0}em)`;
}

function clearScreen() {
  for (const element of rowElements) element.textContent = "";
  placeCursor(0, 0);
}

// The screen as pcsim --screen writes it: each row without its trailing
// blanks and ended by a line feed, the empty rows at the bottom left out.
function screenText() {
  const rows = rowElements.map((element) => element.textContent.replace(/ +$/, ""));
  while (rows.length > 0 && rows[rows.length - 1] === "") rows.pop();
  return rows.map((row) => row + "\n").join("");
}

// ---- Traffic ----

const wires = []; // {t, kind: K H L I D U, byte (or key name), value}
const keyLog = []; // the run's keys as pcsim script lines, at the times the machine had them
const portEntries = new Map(); // port-log index -> {t, count, text}
let virtualNowUs = 0;
let drawPending = false;
let lastDrawMs = 0;

// Virtual microseconds as a pcsim script time: "1234.567ms".
function scriptTime(us) {
  return `${Math.floor(us / 1000)}.${String(us % 1000).padStart(3, "0")}ms`;
}

function resetTraffic() {
  keyLog.length = 0;
  wires.length = 0;
  portEntries.clear();
  virtualNowUs = 0;
  scheduleDraw(true);
}

function keepRecent() {
  const horizon = virtualNowUs - 4 * WindowUs;
  while (wires.length > 4000 || (wires.length > 0 && wires[0].t < horizon)) wires.shift();
  if (portEntries.size > 4000) {
    const excess = portEntries.size - 4000;
    let dropped = 0;
    for (const index of portEntries.keys()) {
      if (dropped++ >= excess) break;
      portEntries.delete(index);
    }
  }
}

// ---- Updates from the machine ----

function applyUpdate(update) {
  let screenChanged = false;
  let trafficChanged = false;
  for (const line of update.split("\n")) {
    if (line === "") continue;
    const kind = line[0];
    const fields = line.split(" ");
    switch (kind) {
      case "R": {
        const row = Number(fields[1]);
        const text = line.slice(3 + fields[1].length);
        if (rowElements[row].textContent !== text) {
          rowElements[row].textContent = text;
          screenChanged = true;
        }
        break;
      }
      case "C":
        placeCursor(Number(fields[1]), Number(fields[2]));
        break;
      case "T":
        virtualNowUs = Number(fields[1]);
        break;
      case "D":
      case "U": {
        const t = Number(fields[1]);
        keyLog.push(`at ${scriptTime(t)} ${kind === "D" ? "press" : "release"} ${fields[2]}`);
        wires.push({ t, kind, byte: fields[2] });
        trafficChanged = true;
        break;
      }
      case "K":
      case "H":
      case "L":
      case "I":
        wires.push({ t: Number(fields[1]), kind, byte: fields[2], value: fields[3] });
        trafficChanged = true;
        break;
      case "P":
        // An entry seen before has only folded more repeats.
        if (!portEntries.has(Number(fields[1]))) trafficChanged = true;
        portEntries.set(Number(fields[1]), {
          t: Number(fields[2]),
          count: Number(fields[3]),
          text: fields.slice(4).join(" "),
        });
        break;
      case "E":
        lastEnd = { status: Number(fields[1]), message: fields.slice(2).join(" ") };
        break;
    }
  }
  const now = performance.now();
  if (screenChanged) {
    wakeCursor();
    if (stats.firstScreenMs === null && screenText() !== "") {
      stats.firstScreenMs = now - stats.startMs;
    }
    for (const time of keysAwaitingScreen) stats.latencies.push(now - time);
    keysAwaitingScreen = [];
  }
  keepRecent();
  scheduleDraw(trafficChanged);
}

// ---- The traffic picture ----

const lanes = $("lanes");
const context = lanes.getContext("2d");
const LaneNames = ["keys", "keyboard \u2192 8042", "8042 \u2192 keyboard", "clock line", "IRQ 1", "port I/O"];
const LaneHeight = 34;
const LabelWidth = 118;
const GroupGap_us = 8000; // bytes closer than this share one label (a key's bytes are 1 ms apart)

// Redraws soon for new traffic (at most twenty times a second), and while
// anything is still in the window at most four times a second, so that the
// picture moves on with time; an idle page with nothing left to show draws
// nothing.
let windowEmpty = true; // nothing was in the window at the last draw
function scheduleDraw(urgent) {
  if (drawPending) return;
  if (!urgent && windowEmpty) return;
  const wait = Math.max(0, (urgent ? 50 : 250) - (performance.now() - lastDrawMs));
  drawPending = true;
  setTimeout(() => requestAnimationFrame(draw), wait);
}

function laneTop(lane) {
  return 4 + lane * LaneHeight;
}

// Labels in two rows, the lower one taken when the upper is still covered
// by the label before, each with a tick at its time.
function drawLabels(lane, items, x) {
  const rowsFree = [0, 0];
  for (const item of items) {
    const at = x(item.t);
    const width = context.measureText(item.text).width + 6;
    const row = at >= rowsFree[0] ? 0 : at >= rowsFree[1] ? 1 : 0;
    const top = laneTop(lane) + 2 + row * 15;
    context.fillStyle = item.color;
    context.fillRect(at, laneTop(lane), 1, LaneHeight - 4);
    if (item.outline) {
      context.strokeStyle = item.color;
      context.lineWidth = 1;
      context.strokeRect(at + 0.5, top + 0.5, width, 13);
    } else {
      context.fillRect(at, top, width, 14);
    }
    context.fillStyle = item.outline ? item.color : "#fff";
    context.fillText(item.text, at + 3, top + 7);
    rowsFree[row] = at + width + 2;
  }
}

// Labels in time order, each one closer than GroupGap_us to the label
// before and of its colour joined into that one ("1C 9C").
function joinClose(labels) {
  const joined = [];
  let last = null;
  for (const label of labels) {
    if (last && label.t - last.end < GroupGap_us && label.color === last.color) {
      last.text += " " + label.text;
      last.end = label.t;
    } else {
      last = { ...label, end: label.t };
      joined.push(last);
    }
  }
  return joined;
}

// The wires of one kind as labels, a byte the keyboard did not take in red.
function groups(kind, start, color) {
  const labels = [];
  for (const wire of wires) {
    if (wire.kind !== kind || wire.t < start) continue;
    const taken = kind !== "H" || wire.value !== "0";
    labels.push({ t: wire.t, text: wire.byte, color: taken ? color : "#c33" });
  }
  return joinClose(labels);
}

function draw() {
  drawPending = false;
  lastDrawMs = performance.now();
  const width = lanes.width;
  const plotWidth = width - LabelWidth - 8;
  const start = virtualNowUs - WindowUs;
  const x = (t) => LabelWidth + ((t - start) / WindowUs) * plotWidth;
  context.clearRect(0, 0, width, lanes.height);
  context.font = "11px DejaVu Sans Mono, monospace";
  context.textBaseline = "middle";
  for (let lane = 0; lane < LaneNames.length; lane++) {
    context.fillStyle = lane % 2 ? "#f6f6f6" : "#ececec";
    context.fillRect(LabelWidth, laneTop(lane), plotWidth, LaneHeight - 4);
    context.fillStyle = "#333";
    context.fillText(LaneNames[lane], 4, laneTop(lane) + LaneHeight / 2 - 2);
  }
  // Time marks every 250 ms, a longer one each second.
  context.fillStyle = "#777";
  const axis = laneTop(LaneNames.length);
  for (let mark = Math.ceil(start / 250000) * 250000; mark <= virtualNowUs; mark += 250000) {
    if (mark < 0) continue;
    const long = mark % 1000000 === 0;
    context.fillRect(x(mark), axis - 2, 1, long ? 8 : 4);
    if (long) context.fillText(`${mark / 1000000} s`, x(mark) + 3, axis + 6);
  }
  // What follows stays inside the plot.
  context.save();
  context.beginPath();
  context.rect(LabelWidth, 0, plotWidth, axis);
  context.clip();
  // Keys going down (filled) and up (outlined) on the simulated keyboard.
  const keys = wires
    .filter((wire) => (wire.kind === "D" || wire.kind === "U") && wire.t >= start)
    .map((wire) => ({ t: wire.t, text: wire.byte, color: "#5a3d99", outline: wire.kind === "U" }));
  drawLabels(0, keys, x);
  // Bytes on the cable, as the keyboard sends them (set 2 unless changed)
  // and as the controller sends them to the keyboard.
  drawLabels(1, groups("K", start, "#1f5fbf"), x);
  drawLabels(2, groups("H", start, "#b06000"), x);
  // Clock line and IRQ 1 as levels: high is released or raised.
  for (const [lane, kind, highWhen] of [[3, "L", "0"], [4, "I", "1"]]) {
    const top = laneTop(lane) + 6;
    const bottom = top + LaneHeight - 16;
    let level = kind === "L";
    for (const wire of wires) if (wire.kind === kind && wire.t < start) level = wire.byte === highWhen;
    context.strokeStyle = kind === "L" ? "#555" : "#1a8a3a";
    context.lineWidth = 2;
    context.beginPath();
    context.moveTo(LabelWidth, level ? top : bottom);
    for (const wire of wires) {
      if (wire.kind !== kind || wire.t < start) continue;
      const at = x(wire.t);
      context.lineTo(at, level ? top : bottom);
      level = wire.byte === highWhen;
      context.lineTo(at, level ? top : bottom);
    }
    context.lineTo(x(virtualNowUs), level ? top : bottom);
    context.stroke();
  }
  // Port accesses: a tick each, a bar for a folded run of equal ones; the
  // bytes the program read from port 60h (after the controller's
  // translation) as labels.
  const middle = laneTop(5) + LaneHeight / 2 - 2;
  const reads = [];
  for (const entry of portEntries.values()) {
    const end = entry.t + entry.count;
    if (end < start) continue;
    const left = x(Math.max(entry.t, start));
    const right = Math.max(left + 1, x(end));
    const write = entry.text.startsWith("out") || entry.text === "eoi";
    context.fillStyle = write ? "#b06000" : entry.text.startsWith("in") ? "#1f5fbf" : "#777";
    context.fillRect(left, middle + 2, right - left, 10);
    const read = /^in 60 -> (..)$/.exec(entry.text);
    if (read && entry.t >= start) reads.push({ t: entry.t, text: read[1], color: "#1f5fbf", outline: true });
  }
  const rowsFree = [0];
  for (const item of joinClose(reads)) {
    const at = x(item.t);
    if (at < rowsFree[0]) continue;
    context.fillStyle = item.color;
    context.fillText(`in 60: ${item.text}`, at + 2, middle - 7);
    rowsFree[0] = at + context.measureText(`in 60: ${item.text}`).width + 8;
  }
  context.restore();
  windowEmpty =
    !wires.some((wire) => wire.t >= start) &&
    ![...portEntries.values()].some((entry) => entry.t + entry.count >= start);
  showRecentEvents();
}

function secondsText(t) {
  return (t / 1e6).toFixed(4).padStart(9);
}

// The most recent happenings as text, newest last.
function showRecentEvents() {
  const lines = [];
  for (const wire of wires.slice(-24)) {
    let text;
    if (wire.kind === "K") text = `keyboard sends ${wire.byte}`;
    else if (wire.kind === "H")
      text = wire.value === "1" ? `8042 sends ${wire.byte} to the keyboard` : `8042 sends ${wire.byte}, nobody takes it`;
    else if (wire.kind === "D") text = `key ${wire.byte} goes down`;
    else if (wire.kind === "U") text = `key ${wire.byte} comes up`;
    else if (wire.kind === "L") text = wire.byte === "1" ? "clock line held low" : "clock line released";
    else text = wire.byte === "1" ? "IRQ 1 raised" : "IRQ 1 lowered";
    lines.push({ t: wire.t, text });
  }
  const indices = [...portEntries.keys()].slice(-24);
  for (const index of indices) {
    const entry = portEntries.get(index);
    lines.push({ t: entry.t, text: entry.count > 1 ? `${entry.text} \u00d7${entry.count}` : entry.text });
  }
  lines.sort((a, b) => a.t - b.t);
  const text = lines
    .slice(-8)
    .map((line) => `${secondsText(line.t)} s  ${line.text}`)
    .join("\n");
  // The same text again would still be laid out and painted anew.
  if ($("events").textContent !== text) $("events").textContent = text;
}

// ---- Keys ----

// The event's own time stamp, on the clock of performance.now(); never later
// than now.
function eventTime(event) {
  const now = performance.now();
  return event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
}

function queueKey(code, down, repeat, time) {
  keyQueue.push({ code, down, repeat, time });
  if (wakeTurn) wakeTurn();
}

function showHeld() {
  $("held").textContent = `Keys down: ${held.size ? [...held].join(" ") : "none"}`;
}

screen.addEventListener("keydown", (event) => {
  if (!running()) return;
  event.preventDefault();
  const time = eventTime(event);
  if (!event.repeat) {
    held.add(event.code);
    keysAwaitingScreen.push(time);
  }
  queueKey(event.code, true, event.repeat, time);
  wakeCursor();
  showHeld();
});
screen.addEventListener("keyup", (event) => {
  held.delete(event.code);
  showHeld();
  if (!running()) return;
  event.preventDefault();
  queueKey(event.code, false, false, eventTime(event));
});
screen.addEventListener("contextmenu", (event) => event.preventDefault());
// Keys still down when the focus goes elsewhere would never see their
// keyup here: they come up now.
screen.addEventListener("blur", () => {
  blinkTick();
  const now = performance.now();
  for (const code of held) queueKey(code, false, false, now);
  held.clear();
  showHeld();
});

// ---- Setup and runs ----

const setupInputs = [
  "kbd-absent", "kbd-set", "kbd-id", "ctl-command-byte", "ctl-last-write", "ctl-self-test",
  "ctl-interface-test", "ctl-silent", "ctl-busy", "bios-enhanced", "bios-typeahead", "setup-extra",
];

function words(text) {
  return text.trim().split(/\s+/).filter((word) => word !== "").join(" ");
}

// The setup as the lines of a pcsim script; only what differs from the
// default machine.
function setupScript() {
  const lines = [];
  if ($("kbd-absent").checked) lines.push("keyboard absent");
  if ($("kbd-set").value !== "2") lines.push(`keyboard set ${$("kbd-set").value}`);
  const id = words($("kbd-id").value).toUpperCase();
  if (id !== "AB 83") lines.push(`keyboard id${id ? " " + id : ""}`);
  const commandByte = words($("ctl-command-byte").value).toUpperCase();
  if (commandByte !== "45") lines.push(`controller command-byte ${commandByte}`);
  if ($("ctl-last-write").value !== "command") lines.push("controller last-write data");
  if ($("ctl-silent").checked) lines.push("controller silent");
  if ($("ctl-busy").checked) lines.push("controller busy");
  const selfTest = words($("ctl-self-test").value);
  if (selfTest.toUpperCase() !== "55") lines.push(`controller self-test ${selfTest}`);
  const interfaceTest = words($("ctl-interface-test").value).toUpperCase();
  if (interfaceTest !== "00") lines.push(`controller interface-test ${interfaceTest}`);
  if (!$("bios-enhanced").checked) lines.push("bios enhanced no");
  const typeahead = words($("bios-typeahead").value);
  if (typeahead) lines.push(`bios typeahead ${typeahead}`);
  const extra = $("setup-extra").value.split("\n").map((line) => line.trim()).filter((line) => line);
  return lines.concat(extra).join("\n");
}

function programArguments() {
  return $("program").value === "scanmon" && $("untranslated").checked ? "-T" : "";
}

function showSetup() {
  const script = setupScript();
  $("setup-script").textContent = script || "# the default machine";
  $("untranslated").disabled = $("program").value !== "scanmon";
}

function setStatus(text, kind) {
  const status = $("status");
  status.textContent = text;
  status.className = kind || "";
}

let lastEnd = null; // {status, message} of the last run that ended

async function startRun() {
  if (runPromise) await stopRun();
  const program = $("program").value;
  const args = programArguments();
  const name = args ? `${program} ${args}` : program;
  clearScreen();
  resetTraffic();
  keyQueue.length = 0;
  held.clear();
  showHeld();
  keysAwaitingScreen = [];
  lastEnd = null;
  Module.kitPage.stopRequested = false;
  stats.startMs = performance.now();
  stats.firstScreenMs = null;
  $("stop").disabled = false;
  setStatus(`${name} runs. Keys typed on the screen go to the simulated keyboard; click elsewhere to take them back.`);
  screen.focus();
  runPromise = Module.ccall(
    "kit_run", "number", ["string", "string", "string", "number"],
    [program, args, setupScript(), $("traffic").checked ? 1 : 0], { async: true });
  let status;
  try {
    status = await runPromise;
  } catch (error) {
    // The module itself failed (out of memory, an abort): nothing more runs.
    status = -1;
    lastEnd = { status, message: `the machine failed: ${error}` };
  }
  runPromise = null;
  held.clear();
  showHeld();
  $("stop").disabled = true;
  const message = lastEnd && lastEnd.message ? `: ${lastEnd.message}` : "";
  setStatus(`${name} ended with status ${status}${message}.`, status === 0 ? "ended" : "failed");
  scheduleDraw(true);
}

async function stopRun() {
  if (!runPromise) return;
  Module.kitPage.stopRequested = true;
  if (wakeTurn) wakeTurn();
  await runPromise.catch(() => {});
}

// Full screen, with the keyboard locked where the browser offers it
// (Keyboard Lock, in Chromium): then Ctrl+W, Ctrl+T, Ctrl+N and, where the
// system lets the browser have them, Alt+Tab and the Windows key reach the
// page too, and Esc is a key like any other; holding Esc leaves.
async function fullScreen() {
  try {
    await document.querySelector("main").requestFullscreen();
    if (navigator.keyboard && navigator.keyboard.lock) {
      await navigator.keyboard.lock();
      setStatus("Full screen with the keyboard locked: hold Esc to leave.");
    }
  } catch (error) {
    setStatus(`Full screen refused: ${error.message}`, "failed");
  }
  screen.focus();
}
document.addEventListener("fullscreenchange", () => {
  if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
    navigator.keyboard.unlock();
  }
});

for (const id of setupInputs) $(id).addEventListener("input", showSetup);
$("program").addEventListener("input", showSetup);
$("start").addEventListener("click", () => startRun());
$("stop").addEventListener("click", () => stopRun());
$("full-screen").addEventListener("click", () => fullScreen());
showSetup();
clearScreen();
draw();

// ---- The machine ----

var Module = {
  kitPage: {
    stopRequested: false,
    nextKey() {
      return keyQueue.shift() || null;
    },
    // The page's turn: up to durationMs, ended early by a key or a stop.
    yieldFor(durationMs) {
      return new Promise((resolve) => {
        let timer = 0;
        const done = () => {
          clearTimeout(timer);
          if (wakeTurn === done) wakeTurn = null;
          resolve();
        };
        if (keyQueue.length > 0 || Module.kitPage.stopRequested) {
          // Still the page's turn, so that it can draw.
          timer = setTimeout(done, 0);
          return;
        }
        wakeTurn = done;
        timer = setTimeout(done, durationMs);
      });
    },
    show: applyUpdate,
  },
  onRuntimeInitialized() {
    stats.readyMs = performance.now();
    $("start").disabled = false;
    setStatus("Ready: choose a program and the machine, then Start.");
  },
};

// For the browser test: what the page shows and how it went.
window.kit = {
  screenText,
  setupScript,
  keyScript: () => keyLog.join("\n"),
  stats,
  state: () => ({ running: running(), end: lastEnd }),
};
