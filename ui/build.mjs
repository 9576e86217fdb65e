// Builds the page into a folder: node ui/build.mjs OUTDIR [--wasm DIR] [--data DIR] [--sourcemap] [--web-domain D] [--version V]
//
//   OUTDIR       where index.html, the bundle, the style sheets and the core module go
//   --wasm DIR   folder holding korvanta_core.js and korvanta_core.wasm (the core's WebAssembly
//                build); without it the page is built without them
//   --data DIR   folder whose files are copied to OUTDIR/data (land.geojson and friends)
//   --sourcemap  writes app.js.map beside the bundle (left out of what the host embeds)
//   --web-domain D  the maker's web site domain (the only host a new-version page may be on)
//   --version V     the program's version (the build passes the one its CMakeLists.txt sets)
import * as esbuild from "esbuild";
import { copyFile, mkdir, readdir } from "node:fs/promises";
import { existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

function parseArgs(argv) {
  const opts = { out: null, wasm: null, data: null, sourcemap: false, webDomain: "", version: "" };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--wasm" || a === "--data") {
      const v = argv[++i];
      if (!v) throw new Error(`${a} needs a folder`);
      opts[a.slice(2)] = resolve(v);
    } else if (a === "--web-domain") {
      opts.webDomain = argv[++i] ?? "";
    } else if (a === "--version") {
      opts.version = argv[++i] ?? "";
    } else if (a === "--sourcemap") opts.sourcemap = true;
    else if (a.startsWith("--")) throw new Error(`unknown option: ${a}`);
    else if (opts.out) throw new Error(`unexpected argument: ${a}`);
    else opts.out = resolve(a);
  }
  if (!opts.out) throw new Error("usage: node build.mjs OUTDIR [--wasm DIR] [--data DIR] [--sourcemap] [--web-domain D] [--version V]");
  return opts;
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  await mkdir(opts.out, { recursive: true });

  // app.js is what start-up runs; what only some commands need (the PDF writer and its font
  // library, more than half of the code) is split into chunks/ and loaded when first used.
  await esbuild.build({
    entryPoints: { app: join(here, "src/main.ts") },
    bundle: true,
    splitting: true,
    format: "esm",
    target: "es2022",
    minify: true,
    sourcemap: opts.sourcemap ? "linked" : false,
    outdir: opts.out,
    chunkNames: "chunks/[name]-[hash]",
    logLevel: "warning",
    define: {
      ...(opts.webDomain ? { __KORVANTA_WEB_DOMAIN__: JSON.stringify(opts.webDomain) } : {}),
      ...(opts.version ? { __KORVANTA_VERSION__: JSON.stringify(opts.version) } : {}),
    },
  });

  // MapLibre starts its worker from maplibre-gl-worker.mjs next to the bundle.
  for (const f of ["maplibre-gl.css", "maplibre-gl-worker.mjs"]) {
    await copyFile(join(here, "node_modules/maplibre-gl/dist", f), join(opts.out, f));
  }
  // Plain files of the page: style sheets and the start-up script that runs before the bundle.
  for (const f of ["style.css", "net.css", "planner.css", "panels.css", "boot.js"]) {
    if (existsSync(join(here, f))) await copyFile(join(here, f), join(opts.out, f));
  }

  await copyFile(join(here, "index.html"), join(opts.out, "index.html"));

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
