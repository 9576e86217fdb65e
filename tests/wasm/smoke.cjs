// Loads the WebAssembly core in Node and checks that it answers as the native build does.
// usage: node smoke.cjs <korvanta_core.js> <native reference program>
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

async function main() {
  const [modulePath, referenceProgram] = process.argv.slice(2);
  const createKorvantaCore = require(path.resolve(modulePath));
  // Hand the module its bytes: this emscripten fetches by URL when fetch exists, which Node's
  // fetch cannot do for a file path.
  const wasmBinary = fs.readFileSync(modulePath.replace(/\.js$/, '.wasm'));
  const core = await createKorvantaCore({ wasmBinary });
  const expected = execFileSync(referenceProgram, { encoding: 'utf8' }).trim().split('\n');
  let failed = 0;
  const callSurface = core.cwrap('kv_call', 'string', ['string']);
  for (const line of expected) {
    const [call, want] = line.split(' => ');
    if (call.startsWith('call ')) {
      const got = callSurface(call.slice(5));
      if (got !== want) { console.error(`${call}: WebAssembly ${got}, native ${want}`); failed++; }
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
main().catch((e) => { console.error(e); process.exit(1); });
