// The WebAssembly core's answer to the samples of an installed current climatology: the
// manifest and the twelve images are handed over as the page hands them, then sampled through
// the call surface ("currentSample") and compared with the samples file.
// usage: node current_probe.cjs <korvanta_core.js> CURRENTS_DIR SAMPLES_FILE
'use strict';
const fs = require('fs');
const path = require('path');

async function main() {
  const [modulePath, dir, samplesFile] = process.argv.slice(2);
  const createKorvantaCore = require(path.resolve(modulePath));
  const wasmBinary = fs.readFileSync(modulePath.replace(/\.js$/, '.wasm'));
  const core = await createKorvantaCore({ wasmBinary });
  const call = core.cwrap('kv_call', 'string', ['string']);
  const load = core.cwrap('kv_load', 'string', ['string', 'number', 'number']);
  const hand = (kind, file) => {
    const bytes = fs.readFileSync(file);
    const block = core._kv_alloc(bytes.length);
    core.HEAPU8.set(bytes, block);
    const answer = JSON.parse(load(kind, block, bytes.length));
    core._kv_free(block);
    if (answer.error) throw new Error(`${kind}: ${answer.error}`);
    return answer;
  };
  const manifest = hand('currents', path.join(dir, 'manifest.json'));
  for (const m of manifest.months) hand(`currents/${m}`, path.join(dir, `${m}.png`));
  let failed = 0;
  let checked = 0;
  for (const line of fs.readFileSync(samplesFile, 'utf8').split('\n')) {
    if (line.trim() === '' || line.startsWith('#')) continue;
    const [index, lon, lat, u, v] = line.trim().split(/\s+/);
    checked++;
    const got = JSON.parse(call(JSON.stringify({ fn: 'currentSample', index: Number(index), lon: Number(lon), lat: Number(lat) })));
    const ok = u === 'none'
      ? got === null
      : Array.isArray(got) && Math.abs(got[0] - Number(u)) <= 0.017 && Math.abs(got[1] - Number(v)) <= 0.017;
    if (!ok) {
      console.log(`${line}: got ${JSON.stringify(got)}`);
      failed++;
    }
  }
  console.log(`${checked} samples, ${failed} failed`);
  process.exit(failed === 0 && checked > 0 ? 0 : 1);
}

main().catch((e) => { console.error(e); process.exit(1); });
