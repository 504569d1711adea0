// Runs one batch file in DOSBox-X (the emulators package, js-dos's build)
// under Node and plays a key list on it.
//
//   node machine.cjs SETUP.json
//
// SETUP names the files for DOSBox-X's C: drive, the DOSBox-X configuration,
// each program's time limit in milliseconds, the key list ([program, time_ms,
// key code, down], timed from that program's start mark), the names of the
// screen dumps' files and the folder that gets them. The batch file echoes
// "KBDRUN START n" just before program n and runs the screen dump after it;
// the last program's status file is the sign that the run has ended. At a
// time limit the screen watch's LIMIT.BIN, where there is one, is the screen.
// Prints one line: "ended", "did not end", or "did not start".

const fs = require("node:fs");
const path = require("node:path");

const setup = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const dist = path.join(__dirname, "node_modules", "emulators", "dist") + path.sep;
require(path.join(dist, "emulators.js"));
const emulators = globalThis.emulators;
emulators.pathPrefix = dist;
const POLL_MS = 5;
const TREE_POLL_MS = 100;

// Each file as a Uint8Array of its own: a small Buffer is a view into a
// shared pool, and the package would copy the whole pool.
function fileEntry(name) {
  return { path: path.basename(name), contents: new Uint8Array(fs.readFileSync(name)) };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

(async () => {
  const bootStart = performance.now();
  const ci = await emulators.dosboxXNode([
    { dosboxConf: fs.readFileSync(setup.config, "utf8"), jsdosConf: { version: "8" } },
    ...setup.files.map(fileEntry),
  ]);
  const starts = [];  // performance.now() at each program's start mark
  ci.events().onStdout((message) => {
    // "KBDRUN START n" before program n; a bare "KBDRUN START" is program 1.
    for (const match of message.matchAll(/KBDRUN START( (\d+))?/g)) {
      while (starts.length < Number(match[2] || 1)) starts.push(performance.now());
    }
  });
  // The names of the files in DOSBox-X's C: drive as it stands.
  const driveNames = async () => new Set(((await ci.fsTree()).nodes || []).map((node) => node.name));
  // Each of the files `names` that is there (`present`, from driveNames),
  // copied out; a file can be read only once.
  const saveFiles = async (names, present) => {
    for (const name of names) {
      if (present.has(name)) fs.writeFileSync(path.join(setup.results, name), await ci.fsReadFile(name));
    }
  };
  const finish = async (word) => {
    await ci.exit();
    process.stdout.write(word + "\n");
    process.exit(0);
  };

  const keys = setup.keys.slice();
  // A setup without dump names: one batch file that ends with one screen dump.
  const dumps = setup.dumps || ["SCREEN.BIN", "STATUS.TXT"];
  const lastStatus = dumps[dumps.length - 1];
  let lastTreePoll = 0;
  for (;;) {
    await sleep(POLL_MS);
    const now = performance.now();
    if (starts.length === 0) {
      if (now - bootStart > setup.boot_limit_ms) return finish("did not start");
      continue;
    }
    const running = starts.length - 1;
    const elapsed = now - starts[running];
    while (keys.length > 0 && keys[0][0] < running) keys.shift();  // a program that ended early
    while (keys.length > 0 && keys[0][0] === running && keys[0][1] <= elapsed) {
      const [, due, code, down] = keys.shift();
      ci.sendKeyEvent(code, down);
      console.error(`${elapsed.toFixed(1).padStart(8)} ms  ${down ? "down" : "up  "} ${code} (due ${due.toFixed(1)} ms)`);
    }
    if (now - lastTreePoll >= TREE_POLL_MS) {
      lastTreePoll = now;
      const present = await driveNames();
      if (present.has(lastStatus)) {
        await saveFiles(dumps, present);
        return finish("ended");
      }
    }
    if (elapsed > setup.limit_ms) {
      if (keys.length > 0) console.error(`${keys.length} key events not sent`);
      await saveFiles([...dumps, "LIMIT.BIN"], await driveNames());
      return finish("did not end");
    }
  }
})().catch((error) => {
  console.error(String(error && error.stack || error));
  process.stdout.write("failed\n");
  process.exit(0);
});
