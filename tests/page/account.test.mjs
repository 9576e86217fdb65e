// The page's saved voyages against the account service we ship: korvanta-services on loopback
// over HTTPS with a throw-away certificate, an account made by its administrator command, the
// credential placed where the desktop keeps it, and korvanta-serve relaying to that service.
// Nothing here is scripted: sessions, the voyage store and its limits are the service's own.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { planRotterdamSingapore } from "./planner.test.mjs";
import { message, rowAction, waitSaved } from "./voyages.test.mjs";

const OFFLINE = { online: false, asked: true, kind: "bridge" };
const ONLINE = { online: true, asked: true, kind: "bridge" };

function servicesBinary() {
  const bin = process.env.KORVANTA_SERVICES;
  if (!bin) throw new Error("KORVANTA_SERVICES names no korvanta-services program");
  return bin;
}

// Starts korvanta-services with one account; resolves to {url, cert, credential, call(), stop()}.
async function startServices(t) {
  const bin = servicesBinary();
  const dir = mkdtempSync(join(tmpdir(), "korvanta-page-services-"));
  t.onCleanup(() => rmSync(dir, { recursive: true, force: true }));
  const cert = join(dir, "cert.pem");
  const key = join(dir, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "1",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert], { stdio: "ignore" });
  const data = join(dir, "data");
  const credential = execFileSync(bin, ["account", "add", "mate@ship.example", "--data", data], { encoding: "utf8" }).trim();
  const proc = spawn(bin, ["--data", data, "--listen", "127.0.0.1:0", "--cert", cert, "--key", key], { stdio: ["ignore", "pipe", "pipe"] });
  t.onCleanup(() => proc.kill());
  let log = "";
  proc.stderr.on("data", (d) => (log += d));
  const url = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`korvanta-services printed no address: ${log}`)), 10000);
    proc.on("exit", (code) => fail(new Error(`korvanta-services ended (${code}): ${log}`)));
    createInterface({ input: proc.stdout }).on("line", (line) => {
      const m = /^korvanta-services listening on (https:\/\/\S+)/.exec(line);
      if (m) {
        clearTimeout(timer);
        ok(m[1]);
      }
    });
  });
  const pem = readFileSync(cert, "utf8");
  // One request to the service as the desktop would send it; resolves to {status, doc}.
  const call = (method, path, { body, bearer } = {}) =>
    new Promise((ok, fail) => {
      const headers = { "User-Agent": "KorvantaDesktop/test", "Content-Type": "application/json" };
      if (bearer) headers.Authorization = `Bearer ${bearer}`;
      const r = request(`${url}${path}`, { method, headers, ca: pem }, (res) => {
        let text = "";
        res.on("data", (d) => (text += d));
        res.on("end", () => ok({ status: res.statusCode, doc: text ? JSON.parse(text) : null }));
      });
      r.on("error", fail);
      if (body !== undefined) r.write(JSON.stringify(body));
      r.end();
    });
  const session = async () => (await call("POST", "/desk/session", { body: { credential } })).doc.session;
  return { url, cert, credential, call, session, log: () => log };
}

// The credential where the desktop keeps it, readable by the user alone.
function placeCredential(t, credential) {
  const dir = join(t.home, ".config/com.korvanta.app");
  mkdirSync(dir, { recursive: true });
  const file = join(dir, "account.key");
  writeFileSync(file, `${credential}\n`, { mode: 0o600 });
  chmodSync(file, 0o600);
}

async function accountVoyages(svc) {
  const bearer = await svc.session();
  const { status, doc } = await svc.call("GET", "/api/voyages", { bearer });
  if (status !== 200) throw new Error(`the voyage list answered ${status}`);
  return doc.voyages;
}

// Through the account service every step takes longer than on the device alone.
const SLOW_MS = 15000;

async function openWith(t, svc) {
  return t.open({ serveArgs: ["--services", svc.url, "--trust", svc.cert] });
}

export default [
  {
    name: "saves, labels and deletes reach the account and show on a second PC",
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const svc = await startServices(t);
      placeCredential(t, svc.credential);
      const page = await openWith(t, svc);
      await page.waitForFunction(() => localStorage.getItem("korvanta.deskSession") !== null, null, { timeout: 15000 });
      await planRotterdamSingapore(page);
      await page.locator("#hsSave").click();
      t.expect((await message(page, /^Saved/, SLOW_MS)) === "Saved “Rotterdam → Singapore” · on all your devices", "saved to the account");
      let held = await accountVoyages(svc);
      t.expect(held.length === 1 && held[0].name === "Rotterdam → Singapore", `the service holds it: ${JSON.stringify(held)}`);
      t.expect(/^v[0-9A-Za-z]{12}$/.test(held[0].id), `its id: ${held[0].id}`);
      t.expect(JSON.parse(await page.evaluate(() => localStorage.getItem("korvanta.voyages"))).items.length === 0, "nothing waits in the outbox");

      await rowAction(page, "sv-label");
      await page.locator("#savedList .sv-label-in").fill("Office reco");
      await page.locator("#savedList .sv-label-in").press("Enter");
      await page.waitForFunction(() => document.querySelector("#savedList .sv-name")?.textContent === "Rotterdam → Singapore · Office reco", null, { timeout: 15000 });
      await page.waitForTimeout(300);
      held = await accountVoyages(svc);
      t.expect(held.length === 1 && held[0].name === "Rotterdam → Singapore · Office reco", `renamed on the service: ${JSON.stringify(held)}`);

      // A second PC with the same account: an empty browser store, the voyage listed from the
      // service, opened with its stored track, then deleted from every device.
      const other = await openWith(t, svc);
      await waitSaved(other, 1, SLOW_MS);
      t.expect((await other.locator("#savedList .sv-name").innerText()) === "Rotterdam → Singapore · Office reco", "listed on the second PC");
      t.expect((await other.locator("#savedVoyages .sv-foot").innerText()) === "On all your devices", "the account's list");
      await other.locator("#savedList .sv-open").click();
      await other.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 1, null, { timeout: 15000 });
      t.expect((await other.locator("#hsSave").innerText()) === "Saved", "opened and linked");
      await rowAction(other, "sv-delete");
      await other.locator("#savedList .sv-confirm").click();
      t.expect((await message(other, /^Deleted/, SLOW_MS)) === "Deleted “Rotterdam → Singapore · Office reco”", "deleted");
      t.expect((await accountVoyages(svc)).length === 0, "gone from the service");
    },
  },
  {
    name: "a save made offline reaches the account once Korvanta is online",
    async run(t) {
      t.installData();
      t.writeSetting(OFFLINE);
      const svc = await startServices(t);
      placeCredential(t, svc.credential);
      const page = await openWith(t, svc);
      await planRotterdamSingapore(page);
      await page.locator("#hsSave").click();
      t.expect((await message(page, /^Saved/, SLOW_MS)) === "Saved “Rotterdam → Singapore”", "saved on this PC");
      t.expect((await accountVoyages(svc)).length === 0, "nothing reached the service offline");

      t.writeSetting(ONLINE);
      await page.waitForTimeout(600);
      await page.reload();
      await t.ready(page);
      await page.waitForFunction(() => document.querySelector("#savedVoyages .sv-foot")?.textContent === "On all your devices", null, { timeout: 15000 });
      await page.waitForFunction(() => document.querySelectorAll("#savedList .sv-waiting").length === 0, null, { timeout: 15000 });
      const held = await accountVoyages(svc);
      t.expect(held.length === 1 && held[0].name === "Rotterdam → Singapore", `sent when online: ${JSON.stringify(held)}`);
      const { doc } = await svc.call("GET", `/api/voyages/${held[0].id}`, { bearer: await svc.session() });
      t.expect(doc && typeof doc.body === "object" && doc.body !== null, "the stored body comes back whole");
      t.expect(JSON.parse(await page.evaluate(() => localStorage.getItem("korvanta.voyages"))).items.length === 0, "the outbox is empty");
      // The credential never reaches the page.
      const seen = await page.evaluate(() => JSON.stringify({ ...localStorage }));
      t.expect(!seen.includes(svc.credential.split(".").pop()), "no credential in the page's storage");
    },
  },
];
