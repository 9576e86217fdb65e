// The page's network side without a browser: relay options, version checks, the desk session
// cache and its single request, the remote voyages' 401 renewal, the version notice and the
// outside-link filter. The host's command channel is a scripted function here.
//
//   node --test ui/test/net.test.mjs
//
// The TypeScript sources are bundled with esbuild into a temporary folder first.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import * as esbuild from "esbuild";

const src = join(dirname(fileURLToPath(import.meta.url)), "..", "src");
let out;
let platform, versionNotice, links;

before(async () => {
  out = await mkdtemp(join(tmpdir(), "korvanta-net-test-"));
  await esbuild.build({
    entryPoints: {
      platform: join(src, "platform.ts"),
      version_notice: join(src, "net/version_notice.ts"),
      links: join(src, "net/links.ts"),
    },
    bundle: true,
    format: "esm",
    platform: "neutral",
    target: "es2022",
    outdir: out,
    outExtension: { ".js": ".mjs" },
    logLevel: "warning",
  });
  const load = (name) => import(pathToFileURL(join(out, `${name}.mjs`)).href);
  [platform, versionNotice, links] = await Promise.all([load("platform"), load("version_notice"), load("links")]);
});

after(async () => {
  if (out) await rm(out, { recursive: true, force: true });
});

const DAY_MS = 24 * 60 * 60 * 1000;
const MINUTE_MS = 60 * 1000;
const NOW = Date.UTC(2025, 5, 1, 12, 0, 0);

function memoryStore(entries = {}) {
  const m = new Map(Object.entries(entries));
  return {
    map: m,
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => m.set(k, String(v)),
    removeItem: (k) => m.delete(k),
  };
}

// A host whose commands answer from `handlers` (cmd → function of args); every call is recorded.
function scriptedHost(handlers) {
  const calls = [];
  const call = async (cmd, args = {}) => {
    calls.push({ cmd, args });
    const h = handlers[cmd];
    if (!h) throw `unknown command: ${cmd}`;
    return h(args, calls.filter((c) => c.cmd === cmd).length);
  };
  return { call, calls, count: (cmd) => calls.filter((c) => c.cmd === cmd).length };
}

const relay = (status, body, contentType = "application/json") => ({ status, content_type: contentType, body });

describe("relay options", () => {
  test("mapping of options to net_request arguments", () => {
    const bytes = new Uint8Array([0, 1, 2, 250, 255]);
    const cases = [
      {
        name: "nothing to send is a GET",
        options: undefined,
        want: { method: "GET", body: null, bodyB64: null, bearer: null, contentType: null, timeoutS: null, binary: false },
      },
      { name: "a JSON body is a POST", options: { body: { a: 1 } }, want: { method: "POST", body: '{"a":1}', bodyB64: null } },
      {
        name: "bytes win over a body",
        options: { bytes, body: { a: 1 }, contentType: "image/png" },
        want: { method: "POST", body: null, bodyB64: "AAEC+v8=", contentType: "image/png" },
      },
      { name: "a given method stands", options: { bytes, body: "x", method: "PUT" }, want: { method: "PUT", body: null } },
      { name: "a given method without body", options: { method: "DELETE" }, want: { method: "DELETE", body: null } },
      {
        name: "bearer, time limit and binary as given",
        options: { bearer: "tok", timeoutS: 60, binary: true },
        want: { bearer: "tok", timeoutS: 60, binary: true },
      },
      { name: "binary only when true", options: { binary: false }, want: { binary: false } },
    ];
    for (const c of cases) {
      const got = platform.relayArgs("auth", "/p", c.options);
      assert.equal(got.host, "auth", c.name);
      assert.equal(got.path, "/p", c.name);
      for (const [k, v] of Object.entries(c.want)) assert.deepEqual(got[k], v, `${c.name}: ${k}`);
    }
  });

  test("large byte payloads are encoded whole", () => {
    const bytes = new Uint8Array(200_000);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919) & 0xff;
    const got = platform.relayArgs("wx", "/up", { bytes });
    assert.equal(got.bodyB64, Buffer.from(bytes).toString("base64"));
  });

  test("request sends the mapped arguments and renames content_type", async () => {
    const host = scriptedHost({ net_request: () => relay(404, "nope", "text/html") });
    const bridge = platform.createNetBridge({ call: host.call, store: memoryStore() });
    const r = await bridge.request("auth", "/x", { body: [1], bearer: "t" });
    assert.deepEqual(r, { status: 404, contentType: "text/html", body: "nope" });
    assert.deepEqual(host.calls[0].args, platform.relayArgs("auth", "/x", { body: [1], bearer: "t" }));
  });

  test("host failures keep their text", async () => {
    const cases = [
      ["a text", "Korvanta is in Offline Mode. Turn Online Mode on in Settings › Internet to use this"],
      ["an error object", new Error("not a Korvanta address")],
      ["an object with a message", { message: "unsupported request" }],
    ];
    for (const [name, thrown] of cases) {
      const bridge = platform.createNetBridge({
        call: async () => {
          throw thrown;
        },
        store: memoryStore(),
      });
      const text = typeof thrown === "string" ? thrown : thrown.message;
      await assert.rejects(bridge.request("auth", "/x"), { message: text }, name);
      await assert.rejects(bridge.state(), { message: text }, name);
      await assert.rejects(bridge.openLink("https://a.b/"), { message: text }, name);
    }
  });
});

describe("version check", () => {
  test("version comparison", () => {
    const cases = [
      ["1.0.10", "1.0.9", 1],
      ["1.0.9", "1.0.10", -1],
      ["1.1", "1.1.0", 0],
      ["1.0.3", "1.0.3", 0],
      ["2", "1.99.99", 1],
      ["1.x.5", "1.0.5", 0], // an unreadable part counts as 0
      ["1.0.4", "1.0.3", 1],
      ["", "0.0", 0],
    ];
    for (const [a, b, want] of cases) assert.equal(platform.compareVersions(a, b), want, `${a} vs ${b}`);
  });

  test("offers only newer versions with a page on the maker's site", () => {
    const domain = "korvanta.app";
    const answer = (version, page, status = 200) => ({
      status,
      contentType: "application/json",
      body: JSON.stringify({ version, page }),
    });
    const cases = [
      ["newer, on the site", answer("1.0.4", "https://korvanta.app/download"), { version: "1.0.4", page: "https://korvanta.app/download" }],
      ["1.0.10 over 1.0.3", answer("1.0.10", "https://korvanta.app/"), { version: "1.0.10", page: "https://korvanta.app/" }],
      ["same version", answer("1.0.3", "https://korvanta.app/download"), null],
      ["older version", answer("1.0.2", "https://korvanta.app/download"), null],
      ["page on another host", answer("2.0.0", "https://evil.example/korvanta.app"), null],
      ["page on a subdomain", answer("2.0.0", "https://www.korvanta.app/"), null],
      ["page with a port", answer("2.0.0", "https://korvanta.app:8443/"), null],
      ["plain http page", answer("2.0.0", "http://korvanta.app/"), null],
      ["not a URL", answer("2.0.0", "korvanta.app/download"), null],
      ["version not a string", answer(2, "https://korvanta.app/"), null],
      ["status not 200", answer("2.0.0", "https://korvanta.app/", 500), null],
      ["not JSON", { status: 200, contentType: "text/html", body: "<html>" }, null],
      ["JSON null", { status: 200, contentType: "application/json", body: "null" }, null],
    ];
    for (const [name, a, want] of cases) assert.deepEqual(platform.versionOffer(a, "1.0.3", domain), want, name);
  });

  test("newerVersion asks /desk/version and rejects on a host failure", async () => {
    const host = scriptedHost({ net_request: () => relay(200, '{"version":"1.0.4","page":"https://korvanta.app/d"}') });
    const bridge = platform.createNetBridge({ call: host.call, store: memoryStore(), webDomain: "korvanta.app" });
    assert.deepEqual(await bridge.newerVersion("1.0.3"), { version: "1.0.4", page: "https://korvanta.app/d" });
    assert.equal(host.calls[0].args.path, "/desk/version");
    assert.equal(host.calls[0].args.host, "auth");
    assert.equal(host.calls[0].args.method, "GET");

    const down = platform.createNetBridge({
      call: async () => {
        throw "no connection to Korvanta (timed out)";
      },
      store: memoryStore(),
    });
    await assert.rejects(down.newerVersion("1.0.3"), { message: "no connection to Korvanta (timed out)" });
  });

  test("notice once per version, remembered for the data tab, failures ignored", async () => {
    const store = memoryStore();
    const shown = [];
    const notify = (text, opts) => shown.push({ text, opts });
    const offering = (version) => ({
      network: { newerVersion: async () => ({ version, page: "https://korvanta.app/d" }) },
    });

    await versionNotice.checkNewVersion(offering("1.0.4"), notify, store);
    await versionNotice.checkNewVersion(offering("1.0.4"), notify, store);
    assert.equal(shown.length, 1);
    assert.match(shown[0].text, /^Korvanta Desktop 1\.0\.4 is out\. .*Settings › Data/);
    assert.equal(shown[0].opts.ms, 10_000);
    assert.equal(store.getItem("korvanta.versionSeen"), "1.0.4");
    assert.deepEqual(versionNotice.knownNewVersion(), { version: "1.0.4", page: "https://korvanta.app/d" });

    await versionNotice.checkNewVersion(offering("1.0.5"), notify, store);
    assert.equal(shown.length, 2);
    assert.equal(store.getItem("korvanta.versionSeen"), "1.0.5");

    const failing = {
      network: {
        newerVersion: async () => {
          throw new Error("Korvanta is in Offline Mode. Turn Online Mode on in Settings › Internet to use this");
        },
      },
    };
    assert.equal(await versionNotice.checkNewVersion(failing, notify, store), null);
    assert.equal(shown.length, 2);
  });
});

describe("desk session", () => {
  const stored = (at, token = "cached", email = "c@x.org") => JSON.stringify({ token, email, at });

  test("a cached session is used for less than 6 days", () => {
    const cases = [
      ["just stored", stored(NOW), { token: "cached", email: "c@x.org" }],
      ["6 days less 1 minute", stored(NOW - 6 * DAY_MS + MINUTE_MS), { token: "cached", email: "c@x.org" }],
      ["6 days and 1 minute", stored(NOW - 6 * DAY_MS - MINUTE_MS), null],
      ["exactly 6 days", stored(NOW - 6 * DAY_MS), null],
      ["stored in the future", stored(NOW + DAY_MS), null],
      ["token not a string", JSON.stringify({ token: 1, email: "e", at: NOW }), null],
      ["no time stamp", JSON.stringify({ token: "t", email: "e" }), null],
      ["not JSON", "{", null],
      ["nothing stored", null, null],
    ];
    for (const [name, raw, want] of cases) assert.deepEqual(platform.cachedDeskSession(raw, NOW), want, name);
  });

  test("an old cached session is renewed and stored with the time", async () => {
    const store = memoryStore({ "korvanta.deskSession": stored(NOW - 6 * DAY_MS - MINUTE_MS) });
    const host = scriptedHost({ desk_session: () => relay(200, '{"session":"fresh","email":"f@x.org"}') });
    const bridge = platform.createNetBridge({ call: host.call, store, now: () => NOW });
    assert.deepEqual(await bridge.session(), { token: "fresh", email: "f@x.org" });
    assert.equal(host.count("desk_session"), 1);
    assert.deepEqual(JSON.parse(store.getItem("korvanta.deskSession")), { token: "fresh", email: "f@x.org", at: NOW });
    // now cached
    assert.deepEqual(await bridge.session(), { token: "fresh", email: "f@x.org" });
    assert.equal(host.count("desk_session"), 1);
  });

  test("401 and 403 drop the cached session, other failures keep it", async () => {
    const cases = [
      [401, '{"error":"expired"}', false],
      [403, "", false],
      [500, '{"session":"s","email":"e"}', true],
      [200, "not json", true],
      [200, '{"session":"s"}', true],
    ];
    for (const [status, body, kept] of cases) {
      const store = memoryStore({ "korvanta.deskSession": stored(NOW - MINUTE_MS) });
      const host = scriptedHost({ desk_session: () => relay(status, body) });
      const bridge = platform.createNetBridge({ call: host.call, store, now: () => NOW });
      assert.equal(await bridge.session(true), null, `${status} ${body}`);
      assert.equal(host.count("desk_session"), 1);
      assert.equal(store.getItem("korvanta.deskSession") !== null, kept, `${status} ${body}`);
    }
  });

  test("a host failure gives null, never an error", async () => {
    const host = scriptedHost({
      desk_session: () => {
        throw "no Korvanta account credential is stored on this PC (/x/account.key)";
      },
    });
    const bridge = platform.createNetBridge({ call: host.call, store: memoryStore(), now: () => NOW });
    assert.equal(await bridge.session(), null);
  });

  test("single flight: concurrent callers share one request", async () => {
    let release;
    const gate = new Promise((r) => (release = r));
    const host = scriptedHost({
      desk_session: async (_args, n) => {
        await gate;
        return relay(200, JSON.stringify({ session: `s${n}`, email: "e@x.org" }));
      },
    });
    const store = memoryStore();
    const bridge = platform.createNetBridge({ call: host.call, store, now: () => NOW });
    const waiting = [bridge.session(), bridge.session(), bridge.session(true)];
    release();
    const got = await Promise.all(waiting);
    assert.equal(host.count("desk_session"), 1);
    for (const s of got) assert.deepEqual(s, { token: "s1", email: "e@x.org" });
    // once settled, a forced call asks again
    assert.deepEqual(await bridge.session(true), { token: "s2", email: "e@x.org" });
    assert.equal(host.count("desk_session"), 2);
  });
});

describe("remote voyages", () => {
  function voyageHost(answers) {
    let sessions = 0;
    return scriptedHost({
      desk_session: () => {
        sessions++;
        return relay(200, JSON.stringify({ session: `tok${sessions}`, email: "v@x.org" }));
      },
      net_request: (args, n) => answers(args, n),
    });
  }

  test("a 401 renews the session once and repeats the call once", async () => {
    const host = voyageHost((args) => (args.bearer === "tok2" ? relay(200, '[{"id":"a"}]') : relay(401, "{}")));
    const bridge = platform.createNetBridge({ call: host.call, store: memoryStore(), now: () => NOW });
    const remote = platform.createRemoteVoyages(bridge, true);
    assert.deepEqual(await remote.call("", "GET"), { status: 200, json: [{ id: "a" }] });
    const sent = host.calls.filter((c) => c.cmd === "net_request").map((c) => c.args);
    assert.deepEqual(
      sent.map((a) => [a.path, a.method, a.bearer]),
      [
        ["/api/voyages", "GET", "tok1"],
        ["/api/voyages", "GET", "tok2"],
      ],
    );
  });

  test("a second 401 is returned without another round", async () => {
    const host = voyageHost(() => relay(401, "unauthorised", "text/plain"));
    const bridge = platform.createNetBridge({ call: host.call, store: memoryStore(), now: () => NOW });
    const remote = platform.createRemoteVoyages(bridge, true);
    assert.deepEqual(await remote.call("/v1", "DELETE"), { status: 401, json: null });
    assert.equal(host.count("net_request"), 2);
    assert.equal(host.count("desk_session"), 2);
  });

  test("a body goes as JSON with the session token", async () => {
    const host = voyageHost(() => relay(200, '{"ok":true}'));
    const bridge = platform.createNetBridge({ call: host.call, store: memoryStore(), now: () => NOW });
    const remote = platform.createRemoteVoyages(bridge, true);
    assert.deepEqual(await remote.call("/v1", "PUT", { name: "Rotterdam–Oslo" }), { status: 200, json: { ok: true } });
    const args = host.calls.find((c) => c.cmd === "net_request").args;
    assert.deepEqual([args.path, args.method, args.body, args.bearer], ["/api/voyages/v1", "PUT", '{"name":"Rotterdam–Oslo"}', "tok1"]);
    assert.deepEqual(await remote.session(), { email: "v@x.org" });
  });

  test("no session or a host failure gives null", async () => {
    const none = scriptedHost({ desk_session: () => relay(401, "") });
    const r1 = platform.createRemoteVoyages(platform.createNetBridge({ call: none.call, store: memoryStore() }), false);
    assert.equal(await r1.call("", "GET"), null);
    assert.equal(await r1.session(), null);
    assert.equal(none.count("net_request"), 0);
    assert.equal(r1.online, false);

    const down = voyageHost(() => {
      throw "no connection to Korvanta (dns error)";
    });
    const r2 = platform.createRemoteVoyages(platform.createNetBridge({ call: down.call, store: memoryStore() }), true);
    assert.equal(await r2.call("", "GET"), null);
  });
});

describe("adapter creation", () => {
  const cases = [
    ["state unreadable", null, false],
    ["offline", { online: false, locked: false, asked: true, kind: "laptop" }, false],
    ["online", { online: true, locked: false, asked: true, kind: "laptop" }, true],
    ["locked", { online: true, locked: true, asked: true, kind: "bridge" }, false],
  ];
  for (const [name, state, online] of cases) {
    test(name, async () => {
      const host = scriptedHost({
        net_state: () => {
          if (!state) throw "could not read";
          return state;
        },
        desk_session: () => relay(200, '{"session":"s","email":"e"}'),
      });
      const p = await platform.createPlatform({ call: host.call, store: memoryStore(), now: () => NOW });
      await new Promise((r) => setTimeout(r, 0));
      assert.equal(p.onlineAtStart, online);
      assert.equal(p.remoteVoyages.online, online);
      // The live services exist only when online at start, and creating them asks nothing.
      if (online) {
        assert.equal(p.live.requiresNetwork, true);
        assert.equal(typeof p.live.navwarn.latest, "function");
        assert.equal(typeof p.live.weather.manifest, "function");
        assert.equal(typeof p.live.weather.step, "function");
        assert.equal(p.live.weather.horizonHours, 384);
        assert.equal(typeof p.live.incidents.latest, "function");
        assert.equal(typeof p.live.incidents.imgLater, "function");
        assert.equal(p.live.incidents.imgUrl("https://x.example/p.png"), "");
        assert.equal(p.live.ais, null);
      } else {
        assert.equal(p.live, null);
      }
      assert.equal(host.count("net_request"), 0);
      assert.equal(p.chat, null);
      // the session is asked for in the background only when online at start
      assert.equal(host.count("desk_session"), online ? 1 : 0);
    });
  }
});

describe("outside links", () => {
  test("only links off the page's origin with web or mail schemes are taken over", () => {
    const page = "http://127.0.0.1:4711/index.html";
    const cases = [
      ["https://korvanta.app/download", "https://korvanta.app/download"],
      ["http://example.org/a?b=c", "http://example.org/a?b=c"],
      ["mailto:help@korvanta.app", "mailto:help@korvanta.app"],
      ["/data/land.geojson", null],
      ["#velmo", null],
      ["http://127.0.0.1:4711/other", null],
      ["http://127.0.0.1:9999/other", "http://127.0.0.1:9999/other"],
      ["javascript:alert(1)", null],
      ["ftp://example.org/file", null],
      ["http://[broken", null],
    ];
    for (const [href, want] of cases) assert.equal(links.outsideLinkUrl(href, page), want, href);
  });
});
