// Runs one DOSBox-X session (the npm package emulators, as WebAssembly) for
// the DOS tests and copies its file system out when the batch is done.
//
//   node run.js DIR [--ctrl-c-after FILE MS | --ctrl-break-after FILE MS]
//
// DIR/dosbox.conf is the configuration; every file under DIR/in/ is put at
// the same path in the emulator's file system, which the configuration
// mounts. The session is over when DONE.TXT appears at its root; then every
// file goes to DIR/out/. With --ctrl-c-after, Ctrl-C is pressed MS
// milliseconds after FILE has appeared at the root, for instance a mark the
// batch leaves just before it starts the program; --ctrl-break-after
// presses Ctrl-Break instead. A typed Ctrl-C reaches a program only when it
// writes to the console, Ctrl-Break also at the status poll (int 21h 0Bh)
// between its file writes. (What a program writes
// cannot be watched instead: a file that DOS holds open shows neither its
// contents nor, reliably, its size.) The emulator runs under the guard of
// yield_guard.js; with ZV_EMULATOR_REPORT=1 the runner says at the end how
// many of its yields the guard held back. Exit codes: 0 done, 3 the
// emulator crashed, 1 anything else.
"use strict";
const fs = require("fs");
const path = require("path");

const dist = path.join(__dirname, "node_modules", "emulators", "dist");
require(path.join(dist, "emulators.js"));
const emulators = global.emulators;
emulators.pathPrefix = dist + "/";
const { guardYields } = require("./yield_guard.js");

const dir = process.argv[2];
const kLeftControl = 341;
const kKeyC = 67;
const kKeyPause = 284;  // with Control, Break
const keys = { "--ctrl-c-after": kKeyC, "--ctrl-break-after": kKeyPause };
const ctrlCAfter =
  process.argv[3] in keys ? { key: keys[process.argv[3]], file: process.argv[4], ms: Number(process.argv[5]) } : null;

function fail(code, message) {
  process.stderr.write(message + "\n");
  process.exit(code);
}
process.on("uncaughtException", (error) => fail(3, "emulator crashed: " + (error.stack || error)));
process.on("unhandledRejection", (error) => fail(3, "emulator crashed: " + (error.stack || error)));

function inputs(root, prefix, entries) {
  for (const name of fs.readdirSync(root)) {
    const full = path.join(root, name);
    const inside = prefix ? prefix + "/" + name : name;
    if (fs.statSync(full).isDirectory()) inputs(full, inside, entries);
    else entries.push({ path: inside, contents: new Uint8Array(fs.readFileSync(full)) });
  }
  return entries;
}

function files(node, prefix, out) {
  for (const child of node.nodes || []) {
    const inside = prefix ? prefix + "/" + child.name : child.name;
    if (child.nodes === null) out.push(inside);
    else if (child.name !== ".jsdos") files(child, inside, out);
  }
  return out;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

(async () => {
  const conf = fs.readFileSync(path.join(dir, "dosbox.conf"), "utf8");
  const guard = await guardYields(emulators, path.join(dist, "wdosbox-x.wasm"));
  const ci = await emulators.dosboxXNode([conf, ...inputs(path.join(dir, "in"), "", [])]);
  // Messages pile up unless something consumes them.
  ci.events().onStdout(() => {});
  ci.events().onMessage(() => {});

  let pressed = ctrlCAfter === null;
  let seenAt = null;
  // A missing file is never answered, so only the tree is asked.
  for (;;) {
    await sleep(100);
    const names = files(await ci.fsTree(), "", []);
    if (names.includes("DONE.TXT")) break;
    if (!pressed && seenAt === null && names.includes(ctrlCAfter.file)) seenAt = Date.now();
    if (!pressed && seenAt !== null && Date.now() - seenAt >= ctrlCAfter.ms) {
      ci.simulateKeyPress(kLeftControl, ctrlCAfter.key);
      pressed = true;
    }
  }
  const out = path.join(dir, "out");
  for (const name of files(await ci.fsTree(), "", [])) {
    const target = path.join(out, name);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, await ci.fsReadFile(name));
  }
  await ci.exit();
  if (process.env.ZV_EMULATOR_REPORT) process.stderr.write("yields held back: " + guard.skipped + "\n");
  process.exit(0);
})().catch((error) => fail(1, String(error.stack || error)));
