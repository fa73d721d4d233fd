// Keeps DOSBox-X (the WebAssembly build of the npm package emulators) from
// yielding where it cannot come back.
//
// The emulator runs on Node's one thread and gives the event loop a turn
// through Asyncify: at a yield it unwinds the WebAssembly stack into a
// buffer and rewinds it later. Only the functions that the build
// instrumented can be unwound and rewound; this build instruments about 150
// of its 10,000, and leaves out some that run nested emulation, among them
// DOS_Terminate (when a program ends, closing a file it wrote asks DOS's
// clock through int 21h) and IMGMOUNT::Unmount (whose message goes through
// int 10h). A yield below such a frame resumes that function from its start:
// DOS_Terminate then closes the same files twice ("null function or function
// signature mismatch"), IMGMOUNT::Unmount ends in "unreachable". The emulator
// yields whenever 24 ms have passed since its last turn, so the busier the
// machine, the likelier a yield falls there.
//
// The guard wraps the emulator's yield (its import syncSleep): when a yield
// is due and the stack holds a frame that the build did not instrument, the
// yield is skipped, and the emulator yields at its next call from a safe
// place, microseconds later. Which functions are instrumented is read from
// the WebAssembly file itself: each begins its body by testing Asyncify's
// state global for "rewinding" (global.get S, i32.const 2, i32.eq).
"use strict";
const fs = require("fs");

function leb(bytes, at) {
  let value = 0;
  let shift = 0;
  for (;;) {
    const byte = bytes[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
    if ((byte & 0x80) === 0) return [value, at];
  }
}

// Skips an import's description (after module and field names).
function skipImport(bytes, at) {
  const kind = bytes[at++];
  if (kind === 0) return leb(bytes, at)[1];                  // function: type index
  if (kind === 1) {                                          // table: element type, limits
    at += 1;
    const flags = bytes[at++];
    at = leb(bytes, at)[1];
    return flags & 1 ? leb(bytes, at)[1] : at;
  }
  if (kind === 2) {                                          // memory: limits
    const flags = bytes[at++];
    at = leb(bytes, at)[1];
    return flags & 1 ? leb(bytes, at)[1] : at;
  }
  if (kind === 3) return at + 2;                             // global: type, mutability
  if (kind === 4) return leb(bytes, at + 1)[1];              // tag: attribute, type index
  throw new Error("unknown import kind " + kind);
}

// The function bodies of the module, as [index, start, end] in bytes, the
// index counting the imported functions first.
function bodies(bytes) {
  let at = 8;
  let imported = 0;
  const found = [];
  while (at < bytes.length) {
    const id = bytes[at++];
    let size;
    [size, at] = leb(bytes, at);
    const end = at + size;
    if (id === 2) {
      let count, p;
      [count, p] = leb(bytes, at);
      for (let i = 0; i < count; ++i) {
        for (let name = 0; name < 2; ++name) {
          let length;
          [length, p] = leb(bytes, p);
          p += length;
        }
        if (bytes[p] === 0) ++imported;
        p = skipImport(bytes, p);
      }
    } else if (id === 10) {
      let count, p;
      [count, p] = leb(bytes, at);
      for (let i = 0; i < count; ++i) {
        let length;
        [length, p] = leb(bytes, p);
        found.push([imported + i, p, p + length]);
        p += length;
      }
    }
    at = end;
  }
  return found;
}

// Where a body's code starts, after its local declarations.
function codeStart(bytes, start) {
  let groups, at;
  [groups, at] = leb(bytes, start);
  for (let i = 0; i < groups; ++i) at = leb(bytes, at)[1] + 1;
  return at;
}

// The indices of the functions that Asyncify instrumented in the module.
function instrumented(bytes) {
  const all = bodies(bytes);
  // The state global: the one that most bodies test first.
  const votes = new Map();
  for (const [, start] of all) {
    const at = codeStart(bytes, start);
    if (bytes[at] !== 0x23) continue;
    const [global, next] = leb(bytes, at + 1);
    if (bytes[next] === 0x41 && bytes[next + 1] === 2 && bytes[next + 2] === 0x46)
      votes.set(global, (votes.get(global) || 0) + 1);
  }
  if (votes.size === 0) throw new Error("the emulator shows no Asyncify instrumentation");
  const state = [...votes.entries()].sort((a, b) => b[1] - a[1])[0][0];
  const test = [0x23];
  for (let v = state; ; v = Math.floor(v / 128)) {
    if (v < 128) { test.push(v); break; }
    test.push((v % 128) | 0x80);
  }
  test.push(0x41, 2, 0x46);
  const pattern = Buffer.from(test);
  const result = new Set();
  for (const [index, start, end] of all)
    if (bytes.subarray(start, end).indexOf(pattern) >= 0) result.add(index);
  return result;
}

// True when every WebAssembly frame on the current stack was instrumented.
function stackCanUnwind(safe) {
  const limit = Error.stackTraceLimit;
  Error.stackTraceLimit = Infinity;
  const stack = new Error().stack;
  Error.stackTraceLimit = limit;
  for (const frame of stack.matchAll(/wasm-function\[(\d+)\]/g))
    if (!safe.has(Number(frame[1]))) return false;
  return true;
}

// Installs the guard on the DOSBox-X module of the emulators package, which
// it then instantiates itself from wasmPath; returns a record of the yields
// held back.
async function guardYields(emulators, wasmPath) {
  const bytes = fs.readFileSync(wasmPath);
  const safe = instrumented(bytes);
  const record = { skipped: 0 };
  const modules = await emulators.wasmModules();
  const dosboxX = await modules.dosboxx();
  const instantiate = dosboxX.instantiate.bind(dosboxX);
  dosboxX.instantiate = (emulator) => {
    emulator.instantiateWasm = (imports, receive) => {
      const functions = imports.a || {};
      let guarded = 0;
      for (const key of Object.keys(functions)) {
        const original = functions[key];
        if (typeof original !== "function") continue;
        if (original.name === "syncSleep") {
          // The emulator's own rule, applied here first so that the two
          // never disagree about the clock: a yield is due 24 ms after the
          // last one, or at once when asked for unconditionally.
          functions[key] = (ms, nonSkippable) => {
            if (!nonSkippable && Date.now() - emulator.last_wakeup < 24) return undefined;
            if (!stackCanUnwind(safe)) {
              ++record.skipped;
              return undefined;
            }
            return original(ms, nonSkippable);
          };
          ++guarded;
        } else if (original.isAsync || /^__asyncjs__/.test(original.name)) {
          // Every call of these unwinds.
          functions[key] = (...args) => {
            if (!stackCanUnwind(safe)) {
              ++record.skipped;
              return 0;
            }
            return original(...args);
          };
        }
      }
      if (guarded === 0) throw new Error("the emulator imports no syncSleep: the yield guard does not fit this build");
      WebAssembly.instantiate(bytes, imports).then(
        (made) => receive(made.instance, made.module),
        (error) => setImmediate(() => { throw error; }));
      return {};
    };
    return instantiate(emulator);
  };
  return record;
}

module.exports = { guardYields, instrumented };
