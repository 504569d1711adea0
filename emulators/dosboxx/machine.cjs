// Runs one batch file in DOSBox-X (the emulators package, js-dos's build)
// under Node and plays a key list on it.
//
//   node machine.cjs SETUP.json
//
// SETUP names the files for DOSBox-X's C: drive, the DOSBox-X configuration,
// the time limit in milliseconds, the key list ([time_ms, key code, down]
// triples, timed from the batch file's start mark) and the folder that gets
// the screen files. The batch file echoes "KBDRUN START" just before the
// program and runs the screen dump after it; the dump's STATUS.TXT is the
// sign that the program has ended. At the time limit the screen watch's
// LIMIT.BIN, where there is one, is the screen. Prints one line: "ended",
// "did not end", or "did not start".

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
  let startedAt = null;
  ci.events().onStdout((message) => {
    if (startedAt === null && message.includes("KBDRUN START")) startedAt = performance.now();
  });
  const finish = async (word) => {
    await ci.exit();
    process.stdout.write(word + "\n");
    process.exit(0);
  };

  const keys = setup.keys.slice();
  let lastTreePoll = 0;
  for (;;) {
    await sleep(POLL_MS);
    const now = performance.now();
    if (startedAt === null) {
      if (now - bootStart > setup.boot_limit_ms) return finish("did not start");
      continue;
    }
    const elapsed = now - startedAt;
    while (keys.length > 0 && keys[0][0] <= elapsed) {
      const [due, code, down] = keys.shift();
      ci.sendKeyEvent(code, down);
      console.error(`${elapsed.toFixed(1).padStart(8)} ms  ${down ? "down" : "up  "} ${code} (due ${due.toFixed(1)} ms)`);
    }
    if (now - lastTreePoll >= TREE_POLL_MS) {
      lastTreePoll = now;
      // A file can be read only once: it is read when the tree shows it.
      const tree = await ci.fsTree();
      if ((tree.nodes || []).some((node) => node.name === "STATUS.TXT")) {
        for (const name of ["SCREEN.BIN", "STATUS.TXT"]) {
          fs.writeFileSync(path.join(setup.results, name), await ci.fsReadFile(name));
        }
        return finish("ended");
      }
    }
    if (elapsed > setup.limit_ms) {
      if (keys.length > 0) console.error(`${keys.length} key events not sent`);
      const tree = await ci.fsTree();
      if ((tree.nodes || []).some((node) => node.name === "LIMIT.BIN")) {
        fs.writeFileSync(path.join(setup.results, "LIMIT.BIN"), await ci.fsReadFile("LIMIT.BIN"));
      }
      return finish("did not end");
    }
  }
})().catch((error) => {
  console.error(String(error && error.stack || error));
  process.stdout.write("failed\n");
  process.exit(0);
});
