// The browser edition in a real browser: Debian's chromium, headless,
// driven through playwright-core (and once headed on an Xvfb display, with
// the keys from xdotool, where those are installed). Each case chooses a program and its
// machine on the page, starts it, presses and releases keys on the screen
// as a person would, waits for the program to end and reads the page's
// screen back; the same setup and the same keys, at the virtual times the
// page's machine had them, then go to `pcsim --screen`, and both screens
// (and exit statuses) must be equal.
//
//   node browser-test.mjs --site DIR --pcsim PATH [--screenshot FILE] [--chromium PATH]
//
// Exit status 0 when every case matched, 1 when one did not, 77 (the skip
// status of CTest) when the browser or the site is missing.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";

import { serveSite } from "../serve.mjs";

const Skip = 77;
const { values: options } = parseArgs({
  options: {
    site: { type: "string" },
    pcsim: { type: "string" },
    screenshot: { type: "string" },
    chromium: { type: "string", default: "/usr/bin/chromium" },
  },
});

function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(Skip);
}

if (!options.site || !options.pcsim) {
  console.error("usage: node browser-test.mjs --site DIR --pcsim PATH [--screenshot FILE]");
  process.exit(2);
}
if (!existsSync(options.chromium)) skip(`no browser at ${options.chromium} (apt-get install chromium)`);
if (!existsSync(join(options.site, "kit.wasm"))) skip(`no site in ${options.site} (emscripten missing?)`);
const { chromium } = await import("playwright-core").catch(() =>
  skip("playwright-core is not installed (npm ci in host/web/tests)"),
);

// ---- What a person does ----

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Steps: ["down", code], ["up", code], ["wait", ms]; "tap" is down, 90 ms, up.
function tap(code) {
  return [["down", code], ["wait", 90], ["up", code]];
}
function withModifier(modifier, steps) {
  return [["down", modifier], ["wait", 60], ...steps, ["wait", 60], ["up", modifier]];
}
// A key held past the typematic delay. Playwright marks a second keydown of
// a key already down as the browser's auto-repeat (repeat = true), as a
// real browser sends them while a key is held; the page must drop them.
function hold(code, ms) {
  const steps = [["down", code]];
  for (let elapsed = 0; elapsed + 150 < ms; elapsed += 150) steps.push(["wait", 150], ["down", code]);
  steps.push(["wait", 150], ["up", code]);
  return steps;
}
const pause = (ms) => [["wait", ms]];

// Every kind of key a person meets, then Esc, which ends Scanmon.
const EveryKind = [
  ...pause(300),
  ...tap("KeyA"),
  ...pause(200),
  ...hold("KeyB", 1000),
  ...pause(200),
  ...withModifier("ShiftLeft", tap("KeyA")),
  ...pause(200),
  ...tap("ArrowUp"),
  ...pause(200),
  ...withModifier("ShiftLeft", tap("Home")),
  ...pause(200),
  ...tap("Pause"),
  ...pause(200),
  ...tap("PrintScreen"),
  ...pause(200),
  ...withModifier("ControlLeft", tap("Pause")),
  ...pause(200),
  ...withModifier("AltLeft", tap("PrintScreen")),
  ...pause(200),
  ...tap("Escape"),
];

// Xlattest asks for a key held down (long enough to repeat, for its second
// reading with translation), then for Esc.
const HeldForXlattest = [...pause(200), ...hold("KeyA", 900), ...pause(200), ...tap("Escape")];

// Keys typed at once after Start, into programs that end within a few
// milliseconds: whatever the machine had of them before the end counts
// for pcsim too, the rest is dropped with the run.
const RightAway = [...withModifier("ShiftLeft", tap("KeyA")), ...tap("ArrowUp")];

const Cases = [
  { name: "scanmon", program: "scanmon", steps: EveryKind, needsKeys: true, screenshot: true },
  { name: "scanmon -T", program: "scanmon", untranslated: true, steps: EveryKind, needsKeys: true },
  { name: "xlattest", program: "xlattest", steps: HeldForXlattest, needsKeys: true },
  { name: "tastkenn", program: "tastkenn", steps: RightAway },
  { name: "tastkenn, identification AB 41", program: "tastkenn", fields: { "kbd-id": "AB 41" }, steps: [] },
  { name: "ctltest", program: "ctltest", steps: RightAway },
  { name: "ctltest, interface test 01", program: "ctltest", fields: { "ctl-interface-test": "01" }, steps: [] },
  // The controller never answers: each wait for an answer ends at its bound.
  { name: "ctltest, no self-test answer", program: "ctltest", fields: { "ctl-self-test": "none" }, steps: [] },
  // Waits for the user's key for ever, as on a real machine, until Stop.
  {
    name: "xlattest, no key, stopped",
    program: "xlattest",
    steps: [...pause(1200), ["click", "#stop"]],
    stopped: true,
  },
  { name: "setprobe", program: "setprobe", steps: RightAway },
  { name: "erwtest", program: "erwtest", steps: RightAway },
  { name: "erwtest, basic BIOS", program: "erwtest", checks: { "bios-enhanced": false }, steps: [] },
  { name: "erwtest, keys typed ahead", program: "erwtest", fields: { "bios-typeahead": "Esc A" }, steps: [] },
];

// ---- The page ----

const untilReady = (page) =>
  page.waitForFunction(() => !document.querySelector("#start").disabled, null, { timeout: 15000 });
const untilEnded = (page) => page.waitForFunction(() => !window.kit.state().running, null, { timeout: 15000 });

// ---- What a case checks ----

// The page's screen is pcsim's.
function checkScreen(problems, screen, expected) {
  if (screen !== expected) problems.push(`screen differs at ${firstDifference(screen, expected)}`);
}
// A key held past the typematic delay went down once on the simulated
// keyboard, by the page's key script: the browser's repeats were dropped.
function checkPressedOnce(problems, keys, key) {
  const presses = keys.split("\n").filter((line) => line.endsWith(` press ${key}`)).length;
  if (presses !== 1) problems.push(`${key} pressed ${presses} times on the simulated keyboard, not once`);
}

// ---- One case ----

async function runCase(page, testCase) {
  // -T is offered for Scanmon only.
  await page.selectOption("#program", "scanmon");
  await page.setChecked("#untranslated", Boolean(testCase.untranslated));
  await page.selectOption("#program", testCase.program);
  for (const [id, value] of Object.entries(testCase.fields || {})) await page.fill(`#${id}`, value);
  for (const [id, value] of Object.entries(testCase.checks || {})) await page.setChecked(`#${id}`, value);
  await page.click("#start");
  for (const [action, value] of testCase.steps) {
    if (action === "wait") await sleep(value);
    else if (action === "click") await page.click(value);
    else if (action === "down") await page.keyboard.down(value);
    else await page.keyboard.up(value);
  }
  await untilEnded(page);
  const result = await page.evaluate(() => ({
    screen: window.kit.screenText(),
    setup: window.kit.setupScript(),
    keys: window.kit.keyScript(),
    end: window.kit.state().end,
  }));
  // Put the fields back for the next case.
  for (const id of Object.keys(testCase.fields || {})) {
    await page.fill(`#${id}`, await page.getAttribute(`#${id}`, "value"));
  }
  for (const [id, value] of Object.entries(testCase.checks || {})) await page.setChecked(`#${id}`, !value);
  return result;
}

function pcsimScreen(testCase, script) {
  const folder = mkdtempSync(join(tmpdir(), "kbdkit-web-"));
  try {
    const scriptPath = join(folder, "keys.script");
    writeFileSync(scriptPath, script + "\n");
    const args = ["--script", scriptPath, "--screen", testCase.program];
    if (testCase.untranslated) args.push("-T");
    const run = spawnSync(options.pcsim, args, { encoding: "utf8" });
    return { screen: run.stdout, status: run.status, stderr: run.stderr };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function firstDifference(a, b) {
  const left = a.split("\n");
  const right = b.split("\n");
  for (let line = 0; line < Math.max(left.length, right.length); line++) {
    if (left[line] !== right[line]) {
      return `line ${line + 1}: page ${JSON.stringify(left[line])}, pcsim ${JSON.stringify(right[line])}`;
    }
  }
  return "";
}

// ---- Keys from a real X server ----

// Headed chromium on an Xvfb display of its own, the keys sent by xdotool
// as X key events: the X server repeats a held key (keydowns with repeat
// set), as a desktop does, and the page must drop those repeats.
function onPath(name) {
  return spawnSync("sh", ["-c", `command -v ${name}`]).status === 0;
}

async function realXCase(url) {
  const name = "scanmon, keys from a real X server";
  if (!onPath("Xvfb") || !onPath("xdotool")) {
    console.log(`--   ${name}: not run, no Xvfb or xdotool`);
    return null;
  }
  // Xvfb takes a free display and writes its number to standard output.
  const xvfb = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1600x1100x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const number = await new Promise((resolveNumber) => {
    let text = "";
    xvfb.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolveNumber(text.trim());
    });
    xvfb.on("exit", () => resolveNumber(null));
    setTimeout(() => resolveNumber(null), 10000);
  });
  if (number === null) {
    xvfb.kill();
    console.log(`FAIL ${name}: Xvfb did not start`);
    return 1;
  }
  const env = { ...process.env, DISPLAY: `:${number}` };
  const x = (...args) => spawnSync("xdotool", args, { env });
  let browser = null;
  try {
    browser = await chromium.launch({
      executablePath: options.chromium,
      headless: false,
      env,
      args: ["--window-position=0,0", "--window-size=1550,1050"],
    });
    const page = await browser.newPage({ viewport: null });
    await page.goto(url);
    await untilReady(page);
    await page.evaluate(() => {
      window.browserRepeats = 0;
      document.querySelector("#screen").addEventListener("keydown", (event) => {
        if (event.repeat) window.browserRepeats++;
      });
    });
    await page.selectOption("#program", "scanmon");
    await page.click("#start");
    await sleep(400);
    const tapX = async (key) => {
      x("keydown", key);
      await sleep(90);
      x("keyup", key);
      await sleep(200);
    };
    x("keydown", "b");
    await sleep(1200);
    x("keyup", "b");
    await sleep(200);
    x("keydown", "Shift_L");
    await tapX("a");
    x("keyup", "Shift_L");
    for (const key of ["Up", "Pause", "Print"]) await tapX(key);
    x("keydown", "Control_L");
    await tapX("Pause");
    x("keyup", "Control_L");
    x("keydown", "Alt_L");
    await tapX("Print");
    x("keyup", "Alt_L");
    await sleep(200);
    await tapX("Escape");
    await untilEnded(page);
    const result = await page.evaluate(() => ({
      screen: window.kit.screenText(),
      keys: window.kit.keyScript(),
      repeats: window.browserRepeats,
    }));
    const expected = pcsimScreen({ program: "scanmon" }, result.keys);
    const problems = [];
    checkScreen(problems, result.screen, expected.screen);
    checkPressedOnce(problems, result.keys, "B");
    if (problems.length > 0) {
      console.log(`FAIL ${name}: ${problems.join("; ")}`);
      console.log(`--- keys\n${result.keys}\n--- page\n${result.screen}--- pcsim\n${expected.screen}`);
      return 1;
    }
    console.log(`ok   ${name} (${result.repeats} repeats of the X server dropped)`);
    return 0;
  } finally {
    if (browser) await browser.close();
    xvfb.kill();
  }
}

// ---- The run ----

const started = Date.now();
const server = await serveSite(options.site);
const browser = await chromium.launch({ executablePath: options.chromium, headless: true });
let failures = 0;
let ran = Cases.length + 1; // and the full-screen check
try {
  const page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.goto(server.url);
  await untilReady(page);
  for (const testCase of Cases) {
    const result = await runCase(page, testCase);
    const script = [result.setup, result.keys].filter((part) => part).join("\n");
    const expected = pcsimScreen(testCase, script);
    const problems = [];
    checkScreen(problems, result.screen, expected.screen);
    // A run stopped by hand ends as stopped (130); pcsim finds it hung.
    const status = testCase.stopped ? 130 : expected.status;
    if (!result.end || result.end.status !== status) {
      problems.push(`status ${result.end && result.end.status}, expected ${status}`);
    }
    // The held key went down once and came up once: the browser's repeats
    // were dropped, and the simulated keyboard's typematic made the rest.
    const held = testCase.steps.filter(([action, code]) => action === "down" && code === "KeyB").length;
    if (held > 1) checkPressedOnce(problems, result.keys, "B");
    if (testCase.needsKeys && result.keys === "") problems.push("no key reached the machine");
    if (testCase.screenshot && options.screenshot) {
      await page.screenshot({ path: options.screenshot, fullPage: true });
    }
    if (problems.length > 0) {
      failures++;
      console.log(`FAIL ${testCase.name}: ${problems.join("; ")}`);
      console.log(`--- script\n${script}\n--- page\n${result.screen}--- pcsim\n${expected.screen}${expected.stderr}`);
    } else {
      console.log(`ok   ${testCase.name}`);
    }
  }
  // Full screen with the keyboard locked, where keys still reach the machine.
  await page.selectOption("#program", "scanmon");
  await page.click("#start");
  await page.click("#full-screen");
  await page.waitForFunction(
    () => document.fullscreenElement && document.activeElement.id === "screen",
    null,
    { timeout: 5000 },
  );
  await sleep(200);
  await page.keyboard.down("KeyA");
  await page.keyboard.up("KeyA");
  await page.keyboard.down("Escape");
  await page.keyboard.up("Escape");
  await untilEnded(page);
  const full = await page.evaluate(() => ({ full: Boolean(document.fullscreenElement), keys: window.kit.keyScript() }));
  if (!full.full || !full.keys.includes("press A")) {
    failures++;
    console.log(`FAIL full screen: ${JSON.stringify(full)}`);
  } else {
    console.log("ok   full screen, keyboard locked");
  }
  await page.evaluate(() => document.exitFullscreen());
  if (errors.length > 0) {
    failures++;
    console.log(`FAIL the page raised: ${errors.join("; ")}`);
  }
  const stats = await page.evaluate(() => window.kit.stats);
  const latencies = [...stats.latencies];
  latencies.sort((a, b) => a - b);
  const median = latencies.length ? latencies[Math.floor(latencies.length / 2)] : NaN;
  const worst = latencies.length ? latencies[latencies.length - 1] : NaN;
  console.log(
    `figures: machine ready ${stats.readyMs.toFixed(0)} ms after the page began; ` +
      `key to screen ${median.toFixed(1)} ms median, ${worst.toFixed(1)} ms at most (${latencies.length} keys)`,
  );
  const realX = await realXCase(server.url);
  if (realX !== null) ran++;
  failures += realX || 0;
} finally {
  await browser.close();
  await server.close();
}
const seconds = ((Date.now() - started) / 1000).toFixed(1);
console.log(`${ran - failures} passed, ${failures} failed (${seconds} s)`);
process.exit(failures > 0 ? 1 : 0);
