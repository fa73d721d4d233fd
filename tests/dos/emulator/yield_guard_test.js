// The guard's reading of the emulator: the functions that Asyncify
// instrumented, checked by name against the symbol list the package ships.
// The emulator's main loop and the close it runs must be among them, the
// two functions whose yields crashed it must not: otherwise the guard
// would let those yields through again (or hold back every yield, and no
// session would end). Exit code 77 when the emulator is not installed.
"use strict";
const fs = require("fs");
const path = require("path");
const { instrumented } = require("./yield_guard.js");

const dist = path.join(__dirname, "node_modules", "emulators", "dist");
if (!fs.existsSync(path.join(dist, "wdosbox-x.wasm"))) {
  console.log("DOSBox-X (npm package emulators) is not installed: " + path.join(__dirname, "install.sh") + " installs it");
  process.exit(77);
}
const indices = new Map();
for (const line of fs.readFileSync(path.join(dist, "wdosbox-x.js.symbols"), "utf8").split("\n")) {
  const colon = line.indexOf(":");
  if (colon > 0) indices.set(line.slice(colon + 1).replace(/\(.*/, ""), Number(line.slice(0, colon)));
}
const safe = instrumented(fs.readFileSync(path.join(dist, "wdosbox-x.wasm")));
const failures = [];
const expect = (name, wanted) => {
  if (!indices.has(name)) failures.push(name + " is not in the symbol list");
  else if (safe.has(indices.get(name)) !== wanted) failures.push(name + (wanted ? " is not" : " is") + " taken as instrumented");
};
for (const name of ["Normal_Loop", "asyncify_sleep", "DOS_CloseFile", "CALLBACK_RunRealInt", "DOS_Shell::Execute"])
  expect(name, true);
for (const name of ["DOS_Terminate", "IMGMOUNT::Unmount"]) expect(name, false);
// A reading that took every function for instrumented, or none, is wrong
// whatever the names say.
if (safe.size < 50 || safe.size > indices.size / 4)
  failures.push(safe.size + " of " + indices.size + " functions taken as instrumented");
if (failures.length > 0) {
  console.log(failures.join("\n"));
  process.exit(1);
}
console.log(safe.size + " of " + indices.size + " functions instrumented; the crashing frames are not among them");
