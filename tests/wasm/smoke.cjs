// Loads the WebAssembly core in Node and checks that it answers as the native build does.
// usage: node smoke.cjs <korvanta_core.js> <native reference program> [data folder]
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

async function main() {
  const [modulePath, referenceProgram, dataDir] = process.argv.slice(2);
  const createKorvantaCore = require(path.resolve(modulePath));
  // Hand the module its bytes: this emscripten fetches by URL when fetch exists, which Node's
  // fetch cannot do for a file path.
  const wasmBinary = fs.readFileSync(modulePath.replace(/\.js$/, '.wasm'));
  const core = await createKorvantaCore({ wasmBinary });
  const referenceArgs = dataDir ? [dataDir] : [];
  const expected = execFileSync(referenceProgram, referenceArgs, { encoding: 'utf8', maxBuffer: 1 << 28 })
    .trim().split('\n');
  let failed = 0;
  const callSurface = core.cwrap('kv_call', 'string', ['string']);
  const load = core.cwrap('kv_load', 'string', ['string', 'number', 'number']);
  const short = (text) => (text.length > 200 ? `${text.slice(0, 200)}…` : text);
  const check = (what, got, want) => {
    if (got === want || sameAnswer(parsed(got), parsed(want))) return;
    console.error(`${short(what)}: WebAssembly ${short(got)}, native ${short(want)}`);
    failed++;
  };
  for (const line of expected) {
    const at = line.indexOf(' => ');
    const call = line.slice(0, at);
    const want = line.slice(at + 4);
    if (call.startsWith('call ')) {
      check(call, callSurface(call.slice(5)), want);
      continue;
    }
    if (call.startsWith('load ')) {
      // "load KIND FILE": the bytes go through the module's memory as the page hands them over.
      const [, kind, file] = call.match(/^load (\S+) (.*)$/);
      const bytes = fs.readFileSync(file);
      const block = core._kv_alloc(bytes.length);
      core.HEAPU8.set(bytes, block);
      const got = load(kind, block, bytes.length);
      core._kv_free(block);
      check(call, got, want);
      continue;
    }
    const [name, ...args] = call.split(' ');
    const fn = core['_kv_' + name];
    if (!fn) { console.error(`missing export: ${name}`); failed++; continue; }
    const got = fn(...args.map(Number));
    const w = Number(want);
    // Both builds use the same formulas; only the last bits of the maths library may differ.
    if (!(Math.abs(got - w) <= 1e-12 * Math.max(1, Math.abs(w)))) {
      console.error(`${call}: WebAssembly ${got}, native ${w}`);
      failed++;
    }
  }
  console.log(`${expected.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

function parsed(text) {
  try {
    return JSON.parse(text);
  } catch {
    return { unparsable: text };
  }
}

// Equal answers: the same shape and texts, numbers equal up to the last bits of the maths
// library (the two builds link different ones). In a line of points, a point that repeats the one
// before is left out first: whether a great-circle piece ends exactly on the next one's start
// depends on those last bits.
function sameAnswer(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(b));
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b)) return false;
    if (isLine(a) && isLine(b)) [a, b] = [withoutRepeats(a), withoutRepeats(b)];
    return a.length === b.length && a.every((x, i) => sameAnswer(x, b[i]));
  }
  if (a !== null && b !== null && typeof a === 'object' && typeof b === 'object') {
    const keys = Object.keys(b);
    return Object.keys(a).length === keys.length && keys.every((k) => k in a && sameAnswer(a[k], b[k]));
  }
  return a === b;
}

function isLine(a) {
  return a.length > 0 && a.every((p) => Array.isArray(p) && p.length === 2 && p.every((v) => typeof v === 'number'));
}

function withoutRepeats(line) {
  return line.filter((p, i) => i === 0 || !sameAnswer(p, line[i - 1]));
}

main().catch((e) => { console.error(e); process.exit(1); });
