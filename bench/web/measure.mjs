// Figures of the browser edition in Debian's headless chromium: the site's
// size, the time to the first screen, key-to-screen latency, and the CPU
// the browser uses while a program waits for keys and while Xlattest polls
// the status port.
//
//   node bench/web/measure.mjs [SITE_DIR]     (default build-web/site; sh bench/web/run.sh builds it)
//
// CPU is the user and system time of every process of the browser (from
// /proc), over a stretch of wall time, as a share of one core.
import { readFileSync, readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(join(root, "host/web/tests/package.json"));
const { chromium } = require("playwright-core");
const { serveSite } = await import(join(root, "host/web/serve.mjs"));

const site = resolve(process.argv[2] || join(root, "build-web/site"));
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// ---- Size ----

let total = 0;
let totalCompressed = 0;
for (const file of ["kit.wasm", "kit.js", "index.html", "page.js", "page.css"]) {
  const bytes = readFileSync(join(site, file));
  const compressed = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  totalCompressed += compressed;
  console.log(`size ${file}: ${bytes.length} bytes, ${compressed} gzip -9`);
}
console.log(`size site: ${total} bytes, ${totalCompressed} gzip -9`);

// ---- CPU of the browser's processes ----

const ticksPerSecond = 100; // USER_HZ on Linux
// The fields of /proc/PID/stat after the command name (state first), or
// null for a process gone meanwhile.
function statFields(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  } catch {
    return null;
  }
}
function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const fields = statFields(entry);
    if (!fields) continue;
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const found = [];
  const queue = [pid];
  while (queue.length) {
    for (const child of children.get(queue.shift()) || []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}
function cpuSeconds(pids) {
  let ticks = 0;
  for (const pid of pids) {
    const fields = statFields(pid);
    if (fields) ticks += Number(fields[11]) + Number(fields[12]); // utime, stime
  }
  return ticks / ticksPerSecond;
}
// The page's main thread (its tasks: script, wasm, style, layout, paint),
// from the browser's own Performance metrics, when a page is given.
async function taskSeconds(cdp) {
  if (!cdp) return 0;
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((metric) => metric.name === "TaskDuration").value;
}
async function cpuShare(label, seconds, cdp = null) {
  const pids = descendants(process.pid);
  const before = cpuSeconds(pids);
  const tasksBefore = await taskSeconds(cdp);
  const started = Date.now();
  await sleep(seconds * 1000);
  const elapsed = (Date.now() - started) / 1000;
  const share = (cpuSeconds(pids) - before) / elapsed;
  const main = ((await taskSeconds(cdp)) - tasksBefore) / elapsed;
  const mainText = cdp ? `, the page's main thread ${(main * 100).toFixed(2)} %` : "";
  console.log(`cpu ${label}: browser ${(share * 100).toFixed(2)} % of a core${mainText}, over ${seconds} s`);
}

// ---- The page ----

const server = await serveSite(site);
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true });
try {
  const blank = await browser.newPage();
  await sleep(2000);
  await cpuShare("the browser alone, a blank page", 10);
  await blank.close();
  const page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const loadStarted = Date.now();
  await page.goto(server.url);
  await page.waitForFunction(() => !document.querySelector("#start").disabled);
  const ready = await page.evaluate(() => window.kit.stats.readyMs);
  console.log(`time page start to machine ready: ${ready.toFixed(0)} ms (load call to ready ${Date.now() - loadStarted} ms)`);

  // The browser compiles the module again, optimised, in the background
  // for a few seconds after the load; that is no cost of an idle page.
  await sleep(5000);
  await cpuShare("page loaded, no program running", 10, cdp);

  await page.selectOption("#program", "scanmon");
  await page.click("#start");
  await page.waitForFunction(() => window.kit.stats.firstScreenMs !== null);
  const first = await page.evaluate(() => window.kit.stats.firstScreenMs);
  console.log(`time Start to first screen (scanmon): ${first.toFixed(1)} ms`);
  // The cursor blinks for five seconds after the last change.
  await sleep(6000);
  await cpuShare("scanmon waiting for keys, traffic recorded, screen focused", 20, cdp);
  await page.focus("#program");
  await sleep(1000);
  await cpuShare("scanmon waiting for keys, traffic recorded, focus elsewhere", 20, cdp);
  await page.focus("#screen");

  await page.evaluate(() => (window.kit.stats.latencies.length = 0));
  for (let key = 0; key < 30; key++) {
    await page.keyboard.down("KeyA");
    await sleep(80);
    await page.keyboard.up("KeyA");
    await sleep(170);
  }
  const latencies = (await page.evaluate(() => window.kit.stats.latencies)).sort((a, b) => a - b);
  const median = latencies[Math.floor(latencies.length / 2)];
  console.log(
    `latency key event to screen row (scanmon, ${latencies.length} keys): median ${median.toFixed(1)} ms, ` +
      `min ${latencies[0].toFixed(1)} ms, max ${latencies[latencies.length - 1].toFixed(1)} ms`,
  );
  await page.keyboard.down("Escape");
  await page.keyboard.up("Escape");
  await page.waitForFunction(() => !window.kit.state().running);

  // Xlattest polls the status port for the key it asks for, with interrupts
  // disabled, until one comes.
  for (const traffic of [true, false]) {
    await page.setChecked("#traffic", traffic);
    await page.selectOption("#program", "xlattest");
    await page.click("#start");
    await sleep(1000);
    await cpuShare(`xlattest polling for a key, traffic ${traffic ? "recorded" : "off"}`, 10, cdp);
    await page.click("#stop");
    await page.waitForFunction(() => !window.kit.state().running);
  }
} finally {
  await browser.close();
  await server.close();
}
