// The assistant chat on the page against the account service we ship: korvanta-services on
// loopback over HTTPS, answering through a stand-in chat-completions model (a loopback HTTP
// server that answers from a script and keeps every request it received). The page runs the
// model's tool calls against the planner and the service hands the results back to the model.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const ONLINE = { online: true, asked: true, kind: "bridge" };
const MODEL_KEY = "sk-standin-page-0123456789";

// A chat-completions endpoint answering from `script` (one entry per request: a message object,
// or {status}) and keeping what it received.
async function startModel(t, script) {
  const received = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      received.push({ method: req.method, url: req.url, headers: req.headers, body });
      const next = script.shift();
      if (!next || next.status) {
        res.writeHead(next?.status ?? 500, { "Content-Type": "application/json" });
        res.end("{}");
        return;
      }
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ choices: [{ index: 0, message: { role: "assistant", ...next } }] }));
    });
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  t.onCleanup(() => new Promise((ok) => server.close(ok)));
  return { url: `http://127.0.0.1:${server.address().port}/v1`, received };
}

function toolCall(id, name, args) {
  return { id, type: "function", function: { name, arguments: JSON.stringify(args) } };
}

// korvanta-services with one account, the stand-in model when one is given, and the NAVAREA
// warnings of `navwarn` (the NGA broadcast-warnings list) when given.
async function startServices(t, model, navwarn) {
  const bin = process.env.KORVANTA_SERVICES;
  if (!bin) throw new Error("KORVANTA_SERVICES names no korvanta-services program");
  const dir = mkdtempSync(join(tmpdir(), "korvanta-page-velmo-"));
  t.onCleanup(() => rmSync(dir, { recursive: true, force: true }));
  const cert = join(dir, "cert.pem");
  const key = join(dir, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "1",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert], { stdio: "ignore" });
  const data = join(dir, "data");
  const credential = execFileSync(bin, ["account", "add", "mate@ship.example", "--data", data], { encoding: "utf8" }).trim();
  if (navwarn) {
    const source = join(dir, "broadcast-warn.json");
    writeFileSync(source, JSON.stringify({ "broadcast-warn": navwarn }));
    execFileSync(bin, ["ingest", "navwarn", source, "--data", data], { stdio: "ignore" });
  }
  const args = ["--data", data, "--listen", "127.0.0.1:0", "--cert", cert, "--key", key];
  if (model) {
    const keyFile = join(dir, "model.key");
    writeFileSync(keyFile, `${MODEL_KEY}\n`, { mode: 0o600 });
    args.push("--model-url", model.url, "--model-name", "stand-in", "--model-key", `@${keyFile}`);
  }
  const proc = spawn(bin, args, { stdio: ["ignore", "pipe", "pipe"] });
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
  const home = join(t.home, ".config/com.korvanta.app");
  mkdirSync(home, { recursive: true });
  writeFileSync(join(home, "account.key"), `${credential}\n`, { mode: 0o600 });
  chmodSync(join(home, "account.key"), 0o600);
  // Ends every session of the account (and replaces its credential) while the service runs.
  const endSessions = () => execFileSync(bin, ["account", "reissue", "mate@ship.example", "--data", data], { encoding: "utf8" });
  return { url, cert, credential, endSessions, log: () => log };
}

async function openChat(t, svc) {
  const page = await t.open({ serveArgs: ["--services", svc.url, "--trust", svc.cert] });
  await page.waitForFunction(() => localStorage.getItem("korvanta.deskSession") !== null, null, { timeout: 15000 });
  await page.locator("#velmoButton").click();
  await page.locator("#velmo").waitFor({ state: "visible" });
  return page;
}

async function say(page, text) {
  await page.locator("#velmoInput").fill(text);
  await page.locator("#velmoSend").click();
}

// Neither the credential, nor its secret part, nor the page's session token reached the model.
async function expectNothingForwarded(t, page, svc, model) {
  const token = await page.evaluate(() => JSON.parse(localStorage.getItem("korvanta.deskSession") ?? "{}").token ?? "");
  t.expect(token.length > 10, "the page holds a session");
  const secret = svc.credential.split(".").pop();
  for (const r of model.received) {
    const all = `${JSON.stringify(r.headers)}\n${r.body}`;
    t.expect(!all.includes(token), "no session token sent to the model");
    t.expect(!all.includes(svc.credential) && !all.includes(secret), "no credential sent to the model");
    t.expect(r.headers.authorization === `Bearer ${MODEL_KEY}`, `the model got its own key only (${r.headers.authorization})`);
  }
}

export default [
  {
    name: "plans Rotterdam to Singapore and offers the RTZ file through tool calls",
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const model = await startModel(t, [
        { content: null, tool_calls: [toolCall("call_plan", "plan_route", { from: "Rotterdam", to: "Singapore" })] },
        { content: null, tool_calls: [toolCall("call_rtz", "export_route", { format: "rtz" })] },
        { content: "The route is planned and the RTZ file is below." },
      ]);
      const svc = await startServices(t, model);
      const page = await openChat(t, svc);
      await say(page, "plan Rotterdam to Singapore at 14 knots and export it as RTZ");

      // The route is planned in the page and the RTZ card offered.
      const card = page.locator("#velmoLog .velmo-file");
      await card.waitFor({ timeout: 60000 });
      await page.locator("#velmoLog .velmo-assistant", { hasText: "The route is planned and the RTZ file is below." }).waitFor({ timeout: 30000 });
      const cardText = await card.innerText();
      t.expect(/^Rotterdam - Singapore\.rtz · \d+(\.\d)? KB$/.test(cardText), `the download card (${cardText})`);
      t.expect(await page.locator("#voyageSummary").isVisible(), "the planner shows the voyage");
      const steps = await page.locator("#velmoLog .velmo-step").allInnerTexts();
      t.expect(steps.some((s) => s.startsWith("Planning the route")), `steps: ${JSON.stringify(steps)}`);
      t.expect(steps.some((s) => s.startsWith("Building the")), `export step: ${JSON.stringify(steps)}`);

      // The model saw the tools and then each result, in its own round.
      t.expect(model.received.length === 3, `three model requests (${model.received.length})`);
      const first = JSON.parse(model.received[0].body);
      t.expect(first.tools.map((x) => x.function.name).includes("export_route"), "tools offered");
      const second = JSON.parse(model.received[1].body).messages;
      const planned = second[second.length - 1];
      t.expect(planned.role === "tool" && planned.tool_call_id === "call_plan", `the plan's result went back: ${JSON.stringify(planned)}`);
      t.expect(/From: Rotterdam/.test(planned.content) && /To: Singapore/.test(planned.content) && /Distance: [\d,]+ nm/.test(planned.content),
        `the voyage's figures: ${planned.content}`);
      const third = JSON.parse(model.received[2].body).messages;
      const exported = third[third.length - 1];
      t.expect(exported.tool_call_id === "call_rtz" && !exported.content.startsWith("Error"), `the export's result: ${exported.content}`);

      // The card saves the file unchanged as the export builds it.
      await card.click();
      await page.waitForFunction(() => document.querySelector("#velmoLog .velmo-file")?.dataset.saved, null, { timeout: 20000 });
      const path = await card.getAttribute("data-saved");
      t.expect(path && existsSync(path) && readFileSync(path, "utf8").startsWith('<?xml version="1.0" encoding="UTF-8"?>\n<route'), `an RTZ file saved (${path})`);

      await expectNothingForwarded(t, page, svc, model);
      t.expect(JSON.parse(await page.evaluate(() => localStorage.getItem("korvanta.velmo"))).used === true, "the chat is marked used");
      // Escape closes the panel.
      await page.locator("#velmoInput").press("Escape");
      t.expect(await page.locator("#velmo").isHidden(), "Escape closes the panel");
    },
  },
  {
    name: "an unknown tool gets the error result and a 401 ends in the signed-out state",
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const model = await startModel(t, [
        { content: "Let me try.", tool_calls: [
          toolCall("call_x", "launch_rocket", {}),
          toolCall("call_open", "open_tool", { tool: "warnings" }),
          toolCall("call_layers", "set_layers", { changes: [{ layer: "countries", on: true }, { layer: "bogus", on: true }] }),
        ] },
        { content: "I cannot do that here." },
      ]);
      const svc = await startServices(t, model);
      const page = await openChat(t, svc);
      await say(page, "launch a rocket");
      await page.locator("#velmoLog .velmo-assistant", { hasText: "I cannot do that here." }).waitFor({ timeout: 30000 });
      const results = JSON.parse(model.received[1].body).messages.slice(-3);
      t.expect(results[0].tool_call_id === "call_x" && results[0].content === "Error: The planner on this page cannot do that.",
        `error result: ${JSON.stringify(results[0])}`);
      t.expect(results[1].content === "Warnings is open in the sidebar.", `open_tool: ${JSON.stringify(results[1])}`);
      t.expect((await page.locator(".rail-warn").getAttribute("aria-current")) === "true", "the Warnings tool is open");
      t.expect(results[2].content === 'Countries (Chart): now ON on the chart.\n"bogus" is not a layer on this chart.',
        `set_layers: ${JSON.stringify(results[2])}`);
      t.expect((await page.locator("#velmoLog .velmo-assistant").first().innerText()).includes("Let me try."), "the text before the tool");

      // The session ends on the service while the page still holds its token: the chat answers 401.
      svc.endSessions();
      await say(page, "are you there?");
      await page.locator("#velmoSignedOut").waitFor({ state: "visible", timeout: 20000 });
      t.expect((await page.locator("#velmoInput").inputValue()) === "are you there?", "the text is back in the box");
      t.expect((await page.locator("#velmoStop").isHidden()) && !(await page.locator("#velmoSend").isHidden()), "ready to send again");
      t.expect(model.received.length === 2, "nothing more reached the model");
      await expectNothingForwarded(t, page, svc, model);
    },
  },
  {
    name: "shows a NAVAREA and offers its warnings as user-chart files through tool calls",
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      // Three warnings in force in NAVAREA IV (one without a position) and one in XII.
      const warning = (area, number, text) => ({ msgYear: 2026, msgNumber: number, navArea: area, text, status: "A", issueDate: "010000Z DEC 2026" });
      const svc0 = [
        warning("4", 101, "WESTERN NORTH ATLANTIC.\n1. BUOY ADRIFT IN VICINITY 36-50.00N 074-17.00W.\n"),
        warning("4", 102, "CARIBBEAN SEA.\n1. WRECK 17-10.00N 076-40.00W.\n"),
        warning("4", 103, "NORTH ATLANTIC.\n1. DSC SERVICES AT A COAST STATION OFF AIR.\n"),
        warning("12", 201, "EASTERN NORTH PACIFIC.\n1. DERELICT VESSEL ADRIFT IN VICINITY 33-10.50N 119-45.20W.\n"),
      ];
      const model = await startModel(t, [
        { content: null, tool_calls: [
          toolCall("call_bad", "show_navarea", { area: "XXV" }),
          toolCall("call_near", "show_navarea", { near: "Rotterdam" }),
          toolCall("call_iv", "show_navarea", { area: "iv", only: true }),
        ] },
        { content: null, tool_calls: [
          toolCall("call_area", "export_warnings", { format: "geojson", what: "area" }),
          toolCall("call_world", "export_warnings", { format: "kml", what: "world", name: "All warnings" }),
          toolCall("call_route", "export_warnings", { format: "kml", what: "route" }),
        ] },
        { content: "NAVAREA IV is on the chart and the files are below." },
      ]);
      const svc = await startServices(t, model, svc0);
      const page = await openChat(t, svc);
      await say(page, "show me NAVAREA IV alone and export its warnings");
      await page.locator("#velmoLog .velmo-assistant", { hasText: "NAVAREA IV is on the chart and the files are below." }).waitFor({ timeout: 60000 });

      const shown = JSON.parse(model.received[1].body).messages.slice(-3);
      t.expect(shown[0].tool_call_id === "call_bad" && shown[0].content === 'Error: There is no NAVAREA "XXV". The areas are I to XXI.',
        `unknown area: ${JSON.stringify(shown[0])}`);
      t.expect(shown[1].content === "Rotterdam is in NAVAREA I. The Warnings tool shows NAVAREA I: 0 warnings in force.", `near: ${JSON.stringify(shown[1])}`);
      t.expect(shown[2].content === "The Warnings tool shows NAVAREA IV alone: 3 warnings in force.", `shown: ${JSON.stringify(shown[2])}`);
      // Warnings is open with the area picked, the others hidden and the layer on.
      t.expect((await page.locator(".rail-warn").getAttribute("aria-current")) === "true", "the Warnings tool is open");
      t.expect((await page.locator("#navwarnArea").inputValue()) === "IV", "NAVAREA IV is picked");
      const titles = await page.locator("#navwarnList .nw-row .nw-title").allInnerTexts();
      t.expect(titles.length === 3 && titles.every((x) => x.startsWith("NAVAREA IV ")), `only NAVAREA IV listed: ${JSON.stringify(titles)}`);
      t.expect((await page.locator("#navwarnPanel").getAttribute("data-features")) === "2", "the layer draws IV's two charted warnings");

      // The positioned warnings of the picked area, every area's under a name of the person's own,
      // and no route to export along.
      const today = new Date().toISOString().slice(0, 10);
      const exported = JSON.parse(model.received[2].body).messages.slice(-3);
      t.expect(exported[0].content === `2 warnings in GeoJSON offered as download cards in the chat: NAVWARN IV ${today}.geojson.`,
        `area export: ${exported[0].content}`);
      t.expect(exported[1].content === "3 warnings in Google Earth KML offered as download cards in the chat: All warnings.kml.",
        `world export: ${exported[1].content}`);
      t.expect(exported[2].content === "Error: No route is planned. Plan a route first.", `route export: ${exported[2].content}`);
      const cards = await page.locator("#velmoLog .velmo-file").allInnerTexts();
      t.expect(cards.length === 2 && cards[0].startsWith(`NAVWARN IV ${today}.geojson · `) && cards[1].startsWith("All warnings.kml · "),
        `download cards: ${JSON.stringify(cards)}`);

      // The card saves the GeoJSON with IV's two charted warnings.
      const card = page.locator("#velmoLog .velmo-file").first();
      await card.click();
      await page.waitForFunction(() => document.querySelector("#velmoLog .velmo-file")?.dataset.saved, null, { timeout: 20000 });
      const path = await card.getAttribute("data-saved");
      const doc = JSON.parse(readFileSync(path, "utf8"));
      t.expect(doc.type === "FeatureCollection" && doc.features.length === 2, `the GeoJSON's features: ${doc.features?.length}`);
      const steps = await page.locator("#velmoLog .velmo-step").allInnerTexts();
      t.expect(steps.some((x) => x.startsWith("Showing NAVAREA IV")) && steps.some((x) => x.startsWith("Collecting the warnings")),
        `steps: ${JSON.stringify(steps)}`);
      await expectNothingForwarded(t, page, svc, model);
    },
  },
  {
    name: "attaches picked files within the limits and renames an attached route file",
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const model = await startModel(t, [
        { content: null, tool_calls: [toolCall("call_ren", "rename_file", { file: "Rotterdam - Singapore.rtz", new_name: "Voyage 12", short_8: true })] },
        { content: "Renamed." },
      ]);
      const svc = await startServices(t, model);
      const page = await openChat(t, svc);
      const rtz = '<?xml version="1.0" encoding="UTF-8"?>\n<route version="1.1"><routeInfo routeName="R - S"/></route>\n';
      await page.setInputFiles("#velmoFile", [{ name: "Rotterdam - Singapore.rtz", mimeType: "application/xml", buffer: Buffer.from(rtz) }]);
      // Over 10 MB is refused on the page, before any upload.
      await page.setInputFiles("#velmoFile", [{ name: "big.bin", mimeType: "application/octet-stream", buffer: Buffer.alloc(10 * 1024 * 1024 + 1) }]);
      const big = page.locator('#velmoTray .velmo-att[data-state="failed"]');
      await big.waitFor({ timeout: 10000 });
      t.expect((await big.locator(".velmo-att-state").innerText()) === "Over 10 MB", `the oversize label: ${await big.innerText()}`);
      // A picture 3000 × 1000 is redrawn 2400 × 800 as JPEG.
      const png = await page.evaluate(async () => {
        const c = new OffscreenCanvas(3000, 1000);
        const g = c.getContext("2d");
        g.fillStyle = "#3366aa";
        g.fillRect(0, 0, 3000, 1000);
        const b = new Uint8Array(await (await c.convertToBlob({ type: "image/png" })).arrayBuffer());
        let s = "";
        for (const x of b) s += String.fromCharCode(x);
        return btoa(s);
      });
      await page.setInputFiles("#velmoFile", [
        { name: "wide.png", mimeType: "image/png", buffer: Buffer.from(png, "base64") },
        { name: "a.txt", mimeType: "text/plain", buffer: Buffer.from("a\n") },
        { name: "b.txt", mimeType: "text/plain", buffer: Buffer.from("b\n") },
      ]);
      await page.locator("#velmoLog .velmo-note", { hasText: "Up to 4 pictures or files on one message." }).waitFor({ timeout: 10000 });
      t.expect((await page.locator("#velmoTray .velmo-att").count()) === 4, "four files on the message");
      await page.waitForFunction(() => document.querySelectorAll('#velmoTray .velmo-att[data-state="ready"]').length === 3, null, { timeout: 20000 });
      t.expect((await page.locator('#velmoTray .velmo-att[data-id]').nth(1).getAttribute("data-redrawn")) === "2400x800", "the picture redrawn");

      await say(page, "rename the route file to an 8 letter name");
      await page.locator("#velmoLog .velmo-assistant", { hasText: "Renamed." }).waitFor({ timeout: 30000 });
      // The uploaded files went with the message (the picture as JPEG); the failed one stays.
      const asked = JSON.parse(model.received[0].body).messages;
      const user = asked[asked.length - 1].content;
      t.expect(/- Rotterdam - Singapore\.rtz \(/.test(user) && /- wide\.jpg \(image/.test(user) && /- a\.txt \(/.test(user) && !/big\.bin/.test(user),
        `the files the model was told of: ${user}`);
      t.expect((await page.locator("#velmoTray .velmo-att").count()) === 1 && (await big.count()) === 1, "the failed file stays in the tray");

      const renamed = JSON.parse(model.received[1].body).messages.slice(-1)[0];
      t.expect(renamed.tool_call_id === "call_ren" && renamed.content.startsWith("Rotterdam - Singapore.rtz is offered as Voyage12.rtz in the chat, its bytes unchanged."),
        `rename result: ${renamed.content}`);
      const card = page.locator("#velmoLog .velmo-file");
      t.expect((await card.innerText()) === `Voyage12.rtz · ${Buffer.byteLength(rtz)} B`, `the card: ${await card.innerText()}`);
      await card.click();
      await page.waitForFunction(() => document.querySelector("#velmoLog .velmo-file")?.dataset.saved, null, { timeout: 20000 });
      const path = await card.getAttribute("data-saved");
      t.expect(path.endsWith("Voyage12.rtz") && readFileSync(path, "utf8") === rtz, `the bytes unchanged (${path})`);
      await expectNothingForwarded(t, page, svc, model);
    },
  },
  {
    name: "without a model the assistant is unavailable",
    async run(t) {
      t.installData();
      t.writeSetting(ONLINE);
      const svc = await startServices(t, null);
      const page = await openChat(t, svc);
      await say(page, "hello");
      const fail = page.locator("#velmoLog .velmo-fail");
      await fail.waitFor({ timeout: 20000 });
      t.expect((await fail.innerText()) === "Velmo is not available right now. Try again in a minute, or talk to the team (the person icon above).",
        `the unavailable text (${await fail.innerText()})`);
    },
  },
];
