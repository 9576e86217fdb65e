// The service fetch shim and the feed client without a browser: service addresses, what goes to
// the net bridge's request, responses (a 204 has no body), cancellation, and the feed client's
// shared load, its failures forgotten at once and logged. The net bridge is a scripted object; the
// feed rules stand in for the core's (a load is due after 10 minutes; status and shape checks).
//
//   node --test ui/test/service_fetch.test.mjs
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import * as esbuild from "esbuild";

const src = join(dirname(fileURLToPath(import.meta.url)), "..", "src");
let out;
let shim;

before(async () => {
  out = await mkdtemp(join(tmpdir(), "korvanta-shim-test-"));
  await esbuild.build({
    entryPoints: { service_fetch: join(src, "services/service_fetch.ts") },
    bundle: true,
    format: "esm",
    platform: "neutral",
    target: "es2022",
    outdir: out,
    outExtension: { ".js": ".mjs" },
    logLevel: "warning",
  });
  shim = await import(pathToFileURL(join(out, "service_fetch.mjs")).href);
});

after(async () => {
  await rm(out, { recursive: true, force: true });
});

// A bridge whose request answers from `answer(key, path, options)` and records every call.
function bridge(answer) {
  const calls = [];
  return {
    calls,
    request: async (key, path, options) => {
      calls.push({ key, path, options });
      return answer(key, path, options);
    },
  };
}

const b64 = (text) => Buffer.from(text).toString("base64");

describe("service fetch shim", () => {
  test("addresses: the two services only, the path '/' when none is given", async () => {
    const net = bridge(() => ({ status: 200, contentType: "application/json", body: b64("{}") }));
    const fetchService = shim.createServiceFetch(net);
    for (const bad of ["kv://AUTH/navwarn", "kv://auth/nav warn", "kv://other/x", "https://example.org/navwarn", "kv://authx"]) {
      await assert.rejects(fetchService(bad), { message: `not a Korvanta address: ${bad}` });
    }
    assert.equal(net.calls.length, 0);
    await fetchService("kv://auth");
    await fetchService(new URL("kv://wx/latest/manifest.json"));
    assert.deepEqual(net.calls.map((c) => [c.key, c.path]), [["auth", "/"], ["wx", "/latest/manifest.json"]]);
  });

  test("request: method, JSON and byte bodies, bearer, binary answers, the assistant's longer time limit", async () => {
    const net = bridge(() => ({ status: 200, contentType: "", body: b64("ok") }));
    const fetchService = shim.createServiceFetch(net);
    await fetchService("kv://auth/api/voyages/v1", { method: "PUT", body: '{"a":1}', headers: { Authorization: "Bearer tok123" } });
    await fetchService("kv://auth/up", { body: new Uint8Array([1, 2, 3]), headers: { "Content-Type": "image/png", Authorization: "Basic x" } });
    const r = await fetchService("kv://auth/velmo/chat/send");
    assert.deepEqual(net.calls[0].options, { method: "PUT", body: { a: 1 }, bearer: "tok123", binary: true });
    assert.deepEqual([...net.calls[1].options.bytes], [1, 2, 3]);
    assert.equal(net.calls[1].options.contentType, "image/png");
    assert.equal(net.calls[1].options.bearer, undefined);
    assert.equal(net.calls[2].options.timeoutS, 120);
    assert.equal(net.calls[0].options.timeoutS, undefined);
    assert.equal(r.headers.get("content-type"), "application/octet-stream");
    assert.equal(await r.text(), "ok");
  });

  test("a 204 answer has no body; a stopped call fails at once", async () => {
    const fetchService = shim.createServiceFetch(bridge(() => ({ status: 204, contentType: "text/plain", body: "" })));
    const r = await fetchService("kv://auth/x");
    assert.equal(r.status, 204);
    assert.equal(r.body, null);
    const never = shim.createServiceFetch({ request: () => new Promise(() => {}) });
    const stop = new AbortController();
    const pending = never("kv://auth/x", { signal: stop.signal });
    stop.abort();
    await assert.rejects(pending, { name: "AbortError", message: "The request was stopped" });
    await assert.rejects(never("kv://auth/x", { signal: AbortSignal.abort() }), { message: "The request was stopped" });
  });

  test("host failures keep the host's text", async () => {
    const text = "Korvanta is in Offline Mode. Turn Online Mode on in Settings › Internet to use this";
    const fetchService = shim.createServiceFetch({ request: async () => Promise.reject(new Error(text)) });
    await assert.rejects(fetchService("kv://auth/navwarn"), { message: text });
  });
});

describe("feed client", () => {
  const feed = '{"v": 1}';
  const rules = {
    due: (started, now) => started === null || now - started >= 600000 || now < started,
    check: (status, body) =>
      status < 200 || status >= 300
        ? { ok: false, error: `navwarn: ${status}`, reason: null }
        : body === feed
          ? { ok: true }
          : { ok: false, error: "navwarn: unexpected file", reason: "the warnings feed is not version 1" },
    log: "NAVAREA warnings unavailable",
  };

  test("one load is shared for 10 minutes, concurrent calls included", async () => {
    let now = 1000;
    const net = bridge(() => ({ status: 200, contentType: "application/json", body: b64(feed) }));
    shim.setFeedRules("kv://auth/test-a", rules);
    const client = shim.createFeedClient(shim.createServiceFetch(net), "kv://auth/test-a", () => now);
    const [a, b] = await Promise.all([client.latest(), client.latest()]);
    assert.equal(a, feed);
    assert.equal(b, feed);
    now += 599999;
    await client.latest();
    assert.equal(net.calls.length, 1);
    now += 1;
    await client.latest();
    assert.equal(net.calls.length, 2);
  });

  test("a failure gives null, is logged, and the next call tries again at once", async () => {
    const answers = [
      { status: 500, contentType: "text/plain", body: b64("x") },
      { status: 200, contentType: "application/json", body: b64('{"v": 2}') },
      { status: 200, contentType: "application/json", body: b64(feed) },
    ];
    const net = bridge(() => answers.shift());
    shim.setFeedRules("kv://auth/test-b", rules);
    const client = shim.createFeedClient(shim.createServiceFetch(net), "kv://auth/test-b", () => 5000);
    const logged = [];
    const warn = console.warn;
    console.warn = (...a) => logged.push(a.join(" "));
    try {
      assert.equal(await client.latest(), null);
      assert.equal(await client.latest(), null);
    } finally {
      console.warn = warn;
    }
    assert.equal(await client.latest(), feed);
    assert.equal(net.calls.length, 3);
    assert.deepEqual(logged, [
      "NAVAREA warnings unavailable: navwarn: 500",
      "NAVAREA warnings unavailable: navwarn: unexpected file (the warnings feed is not version 1)",
    ]);
  });
});

describe("incident pictures and forecast steps", () => {
  // Pictures answer by address: "img-<n>" as a PNG, "text" as a web page, "gone" with 404.
  const pictures = () =>
    bridge((key, path) => {
      const u = decodeURIComponent(path.slice("/incidents/img?u=".length));
      if (u === "gone") return { status: 404, contentType: "text/plain", body: b64("no") };
      if (u === "text") return { status: 200, contentType: "text/html", body: b64("<p>") };
      return { status: 200, contentType: "image/png", body: b64(u) };
    });

  test("a picture comes through the image relay once; the 31st evicts the first and releases it", async () => {
    const net = pictures();
    const released = [];
    let made = 0;
    const client = shim.createIncidentsClient(shim.createServiceFetch(net), Date.now, () => `local:${++made}`, (r) => released.push(r));
    assert.equal(client.imgUrl("https://x.example/a b.png"), "");
    assert.equal(await client.imgLater("https://x.example/a b.png"), "local:1");
    assert.equal(await client.imgLater("https://x.example/a b.png"), "local:1");
    assert.deepEqual(net.calls.map((c) => [c.key, c.path]), [["auth", "/incidents/img?u=https%3A%2F%2Fx.example%2Fa%20b.png"]]);
    for (let n = 2; n <= 31; n++) await client.imgLater(`img-${n}`);
    await new Promise((ok) => setTimeout(ok, 0));
    assert.deepEqual(released, ["local:1"]);
    // The first one is fetched again; the second is still kept.
    await client.imgLater("img-2");
    assert.equal(net.calls.length, 31);
    await client.imgLater("https://x.example/a b.png");
    assert.equal(net.calls.length, 32);
  });

  test("a failed or non-image answer is null and tried again next time", async () => {
    const net = pictures();
    const client = shim.createIncidentsClient(shim.createServiceFetch(net), Date.now, () => "local", () => {});
    assert.equal(await client.imgLater("gone"), null);
    assert.equal(await client.imgLater("text"), null);
    assert.equal(await client.imgLater("gone"), null);
    assert.equal(net.calls.length, 3);
  });

  test("the forecast manifest is reused for 30 minutes, a failure is forgotten; steps keep the last 8", async () => {
    let now = 0;
    let fail = false;
    const net = bridge((key, path) => {
      if (path === "/latest/manifest.json") return fail ? { status: 503, contentType: "text/plain", body: b64("busy") } : { status: 200, contentType: "application/json", body: b64('{"attribution": "Forecast: Test"}') };
      return { status: 200, contentType: "image/png", body: b64(path) };
    });
    const client = shim.createForecastClient(shim.createServiceFetch(net), () => now);
    assert.equal((await client.manifest()).text, '{"attribution": "Forecast: Test"}');
    assert.equal(client.attribution, "Forecast: Test");
    now = 29 * 60 * 1000;
    await client.manifest();
    assert.equal(net.calls.length, 1);
    now = 30 * 60 * 1000;
    fail = true;
    const warned = [];
    const warn = console.warn;
    console.warn = (m) => warned.push(m);
    try {
      assert.equal(await client.manifest(), null);
    } finally {
      console.warn = warn;
    }
    assert.deepEqual(warned, ["forecast manifest unavailable: forecast manifest: 503"]);
    fail = false;
    assert.notEqual(await client.manifest(), null);
    assert.equal(net.calls.length, 3);
    for (let k = 0; k < 9; k++) await client.step(`wave_${k}.png`);
    await client.step("wave_8.png");
    await client.step("wave_1.png");
    assert.equal(net.calls.length, 3 + 9);
    await client.step("wave_0.png");
    assert.equal(net.calls.length, 3 + 10);
  });
});
