// Builds the page into a folder: node ui/build.mjs OUTDIR [--wasm DIR] [--data DIR] [--host-stub] [--sourcemap]
//
//   OUTDIR       where index.html, the bundle, the style sheets and the core module go
//   --wasm DIR   folder holding korvanta_core.js and korvanta_core.wasm (the core's WebAssembly
//                build); without it the page is built without them
//   --data DIR   folder whose files are copied to OUTDIR/data (land.geojson and friends), for
//                serving the page without the desktop host
//   --host-stub  adds host-stub.js, a stand-in for the desktop host's command channel that
//                answers get_data from OUTDIR/data/<name>.json (browser checks only)
//   --sourcemap  writes app.js.map beside the bundle (left out of what the host embeds)
import * as esbuild from "esbuild";
import { copyFile, mkdir, readFile, readdir, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

function parseArgs(argv) {
  const opts = { out: null, wasm: null, data: null, hostStub: false, sourcemap: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--wasm" || a === "--data") {
      const v = argv[++i];
      if (!v) throw new Error(`${a} needs a folder`);
      opts[a.slice(2)] = resolve(v);
    } else if (a === "--host-stub") opts.hostStub = true;
    else if (a === "--sourcemap") opts.sourcemap = true;
    else if (a.startsWith("--")) throw new Error(`unknown option: ${a}`);
    else if (opts.out) throw new Error(`unexpected argument: ${a}`);
    else opts.out = resolve(a);
  }
  if (!opts.out) throw new Error("usage: node build.mjs OUTDIR [--wasm DIR] [--data DIR] [--host-stub] [--sourcemap]");
  return opts;
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  await mkdir(opts.out, { recursive: true });

  await esbuild.build({
    entryPoints: [join(here, "src/main.ts")],
    bundle: true,
    format: "esm",
    target: "es2022",
    minify: true,
    sourcemap: opts.sourcemap ? "linked" : false,
    outfile: join(opts.out, "app.js"),
    logLevel: "warning",
  });

  // MapLibre starts its worker from maplibre-gl-worker.mjs next to the bundle.
  for (const f of ["maplibre-gl.css", "maplibre-gl-worker.mjs"]) {
    await copyFile(join(here, "node_modules/maplibre-gl/dist", f), join(opts.out, f));
  }
  await copyFile(join(here, "style.css"), join(opts.out, "style.css"));

  let html = await readFile(join(here, "index.html"), "utf8");
  if (opts.hostStub) {
    await copyFile(join(here, "tools/host-stub.js"), join(opts.out, "host-stub.js"));
    html = html.replace("<!-- host-stub -->", '<script src="host-stub.js"></script>');
  }
  await writeFile(join(opts.out, "index.html"), html);

  if (opts.wasm) {
    for (const f of ["korvanta_core.js", "korvanta_core.wasm"]) await copyFile(join(opts.wasm, f), join(opts.out, f));
  }
  if (opts.data) {
    await mkdir(join(opts.out, "data"), { recursive: true });
    for (const e of await readdir(opts.data, { withFileTypes: true })) {
      if (e.isFile() && /\.(json|geojson|bin)$/.test(e.name)) await copyFile(join(opts.data, e.name), join(opts.out, "data", e.name));
    }
  }
}

main().catch((e) => {
  console.error(`build.mjs: ${e.message}`);
  process.exit(1);
});
