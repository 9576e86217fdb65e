// Drives the real page in Debian's Chromium (headless, through playwright-core) against
// korvanta-serve, which serves the embedded page files and answers the host's commands with the
// desktop's own command functions.
//
//   node tests/page/harness.mjs --serve BIN --data-root DIR --out DIR FILE.test.mjs [CASE…]
//
// A test file's default export is a list of cases {name, run(t)}. Every case gets a fresh server
// with its own scratch home (settings folder) and install folder (data sets, bridge lock) and a
// fresh browser context; t.open() starts them. Cases named on the command line run alone.
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, rmSync, writeFileSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createInterface } from "node:readline";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const { chromium } = createRequire(join(repo, "ui/package.json"))("playwright-core");

export const CHROMIUM_ARGS = [
  "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
  "--disable-sync", "--no-first-run",
];

function parseArgs(argv) {
  const o = { serve: null, dataRoot: null, out: null, file: null, only: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--serve") o.serve = resolve(argv[++i]);
    else if (a === "--data-root") o.dataRoot = resolve(argv[++i]);
    else if (a === "--out") o.out = resolve(argv[++i]);
    else if (!o.file) o.file = resolve(a);
    else o.only.push(a);
  }
  if (!o.serve || !o.dataRoot || !o.out || !o.file) {
    throw new Error("usage: harness.mjs --serve BIN --data-root DIR --out DIR FILE.test.mjs [CASE…]");
  }
  return o;
}

export class Failure extends Error {}

export function expect(ok, what) {
  if (!ok) throw new Failure(what);
}

// Starts korvanta-serve with scratch folders; resolves to {url, proc, stderr()} once the first
// line (the page address with its secret) is out.
function startServer(serve, home, install, extraArgs = []) {
  const proc = spawn(serve, ["--install", install, ...extraArgs], {
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_DATA_HOME: join(home, ".local/share") },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let err = "";
  proc.stderr.on("data", (d) => (err += d));
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error("korvanta-serve printed no address within 10 s")), 10000);
    proc.on("exit", (code) => fail(new Error(`korvanta-serve ended (${code}): ${err}`)));
    createInterface({ input: proc.stdout }).once("line", (line) => {
      clearTimeout(timer);
      ok({ url: line.trim(), proc, stderr: () => err });
    });
  });
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  const cases = (await import(pathToFileURL(o.file).href)).default;
  const suite = basename(o.file, ".test.mjs");
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: CHROMIUM_ARGS });
  let failed = 0;
  for (const c of cases) {
    if (o.only.length && !o.only.includes(c.name)) continue;
    const work = join(o.out, suite, c.name.replace(/[^A-Za-z0-9]+/g, "-"));
    rmSync(work, { recursive: true, force: true });
    const home = join(work, "home");
    const install = join(work, "install");
    mkdirSync(join(install, "data"), { recursive: true });
    mkdirSync(join(home, ".config"), { recursive: true });
    const cleanup = [];
    const t = {
      // Run at the end of the case, last added first.
      onCleanup(f) {
        cleanup.push(f);
      },
      out: o.out,
      work,
      home,
      install,
      expect,
      // The data sets of the data build, installed where the host looks for them.
      installData(names = ["graph", "ports"]) {
        for (const n of names) copyFileSync(join(o.dataRoot, "bin/data", `${n}.enc`), join(install, "data", `${n}.enc`));
      },
      settingsFile: join(home, ".config/com.korvanta.app/internet.json"),
      writeSetting(value) {
        mkdirSync(dirname(this.settingsFile), { recursive: true });
        writeFileSync(this.settingsFile, JSON.stringify(value));
      },
      readSetting() {
        return existsSync(this.settingsFile) ? JSON.parse(readFileSync(this.settingsFile, "utf8")) : null;
      },
      // Starts the server and opens the page (query appended to the address; serveArgs added to
      // korvanta-serve's command line; init a script run in the page before its own); returns
      // the page.
      async open({ query = "", wait = "ready", serveArgs = [], init = null } = {}) {
        const server = await startServer(o.serve, home, install, serveArgs);
        cleanup.push(() => server.proc.kill());
        const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
        cleanup.push(() => context.close());
        const page = await context.newPage();
        if (init) await page.addInitScript(init);
        const outside = [];
        page.on("request", (r) => {
          const u = new URL(r.url());
          if (!["data:", "blob:"].includes(u.protocol) && u.host !== new URL(server.url).host) outside.push(r.url());
        });
        const logs = [];
        page.on("console", (m) => logs.push(`${m.type()}: ${m.text()}`));
        page.on("pageerror", (e) => logs.push(`pageerror: ${e.message}`));
        t.logs = logs;
        t.outside = outside;
        t.server = server;
        await page.goto(server.url + query);
        if (wait === "ready") await t.ready(page);
        return page;
      },
      // Waits until the start-up screen is gone (or has failed, which fails the case).
      async ready(page, timeout = 45000) {
        const state = await page.waitForFunction(
          () => {
            const b = document.getElementById("boot");
            if (!b) return "done";
            return b.dataset.state === "failed" ? "failed" : null;
          },
          null,
          { timeout, polling: 100 },
        );
        const s = await state.jsonValue();
        expect(s === "done", `start-up ended in state ${s}`);
      },
    };
    const started = Date.now();
    try {
      await c.run(t);
      console.log(`ok   ${suite}: ${c.name} (${Date.now() - started} ms)`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${suite}: ${c.name}: ${e instanceof Failure ? e.message : e.stack}`);
      if (t.logs?.length) console.log(`  page console:\n    ${t.logs.slice(-30).join("\n    ")}`);
      if (t.server) console.log(`  server stderr:\n    ${t.server.stderr().split("\n").slice(-15).join("\n    ")}`);
    } finally {
      for (const f of cleanup.reverse()) await Promise.resolve(f()).catch(() => {});
    }
  }
  await browser.close();
  process.exit(failed ? 1 : 0);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().catch((e) => {
    console.error(e.stack ?? String(e));
    process.exit(2);
  });
}
