// The page's time-zone offsets (Intl, as the core in the page asks for them) against the same
// table of zones and instants the native build is tested with: both builds must agree.
//
//   node --test ui/test/tz_offsets.test.mjs
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import * as esbuild from "esbuild";

const here = dirname(fileURLToPath(import.meta.url));
let out;
let tz;

before(async () => {
  out = await mkdtemp(join(tmpdir(), "korvanta-tz-test-"));
  await esbuild.build({
    entryPoints: { tz_offsets: join(here, "..", "src", "tz_offsets.ts") },
    bundle: true,
    format: "esm",
    platform: "neutral",
    target: "es2022",
    outdir: out,
    outExtension: { ".js": ".mjs" },
    logLevel: "warning",
  });
  tz = await import(pathToFileURL(join(out, "tz_offsets.mjs")).href);
});

after(async () => {
  if (out) await rm(out, { recursive: true, force: true });
});

test("offsets across changes and changed rules match the native table", async () => {
  const table = JSON.parse(await readFile(join(here, "..", "..", "tests", "fixtures", "zones", "tz_offsets.json"), "utf8"));
  assert.ok(table.cases.length >= 10);
  for (const c of table.cases) {
    assert.equal(tz.tzOffsetMinutes(c.tz, Date.parse(c.at)), c.offMin, `${c.tz} at ${c.at}`);
  }
});

test("an unknown zone name is null, and instants inside a minute keep the minute's offset", () => {
  assert.equal(tz.tzOffsetMinutes("Mars/Olympus_Mons", 0), null);
  assert.equal(tz.tzOffsetMinutes("Asia/Kolkata", Date.parse("2027-06-01T00:00:59.999Z")), 330);
  assert.equal(tz.tzOffsetMinutes("UTC", 0), 0);
});
