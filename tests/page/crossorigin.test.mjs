// The command endpoint of korvanta-serve answers only its own page. Browsers send a cookie of
// 127.0.0.1 to every port of it, so a page served by some other program on this PC, open in the
// same browser, carries the run's cookie: it must still not be able to run a command.
import { createServer } from "node:http";
import { existsSync } from "node:fs";

// What a hostile page on another loopback port tries: the "simple" requests a page may send to
// any address without asking (a text body, a form), and a JSON request, which needs the
// server's consent first.
const ATTACK = `<!doctype html><meta charset="utf-8"><title>elsewhere</title><script>
window.attack = async (target) => {
  const results = [];
  const tryIt = async (name, init) => {
    try {
      const r = await fetch(target + "/cmd", { method: "POST", credentials: "include", ...init });
      results.push(name + ": " + r.type + " " + r.status);
    } catch (e) {
      results.push(name + ": refused");
    }
  };
  for (const cmd of [{ cmd: "net_set_online", args: { online: true } }, { cmd: "net_lock", args: {} },
                     { cmd: "save_export", args: { name: "planted.txt", contents: [104, 105] } }]) {
    const body = JSON.stringify(cmd);
    await tryIt(cmd.cmd + " as text", { mode: "no-cors", body });
    await tryIt(cmd.cmd + " as form", { mode: "no-cors", body, headers: { "Content-Type": "application/x-www-form-urlencoded" } });
    await tryIt(cmd.cmd + " as JSON", { mode: "cors", body, headers: { "Content-Type": "application/json" } });
  }
  return results;
};
</script>`;

function serveAttack() {
  const server = createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end(ATTACK);
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

export default [
  {
    name: "a page on another loopback port cannot run a command",
    async run(t) {
      t.writeSetting({ online: false, asked: true, kind: "laptop" });
      // The Korvanta page first, so that the browser holds the run's cookie.
      const page = await t.open({ wait: "load" });
      const own = new URL(t.server.url).origin;
      const before = await page.evaluate(() => window.webkit.messageHandlers.korvanta.postMessage({ cmd: "net_state", args: {} }));
      t.expect(before.online === false && before.locked === false, `own page reads the state: ${JSON.stringify(before)}`);

      const attacker = await serveAttack();
      try {
        const other = await page.context().newPage();
        await other.goto(`http://127.0.0.1:${attacker.address().port}/`);
        const cookies = await page.context().cookies(own);
        t.expect(cookies.some((c) => c.name === "korvanta_serve"), "the browser holds the run's cookie");
        const results = await other.evaluate((target) => window.attack(target), own);
        t.expect(results.length === 9, `every attempt ran: ${results.join("; ")}`);
      } finally {
        attacker.close();
      }

      t.expect(t.readSetting()?.online === false, `Online Mode stayed off: ${JSON.stringify(t.readSetting())}`);
      t.expect(!existsSync(`${t.install}/bridge.lock`), "the PC was not locked");
      t.expect(!existsSync(`${t.home}/Downloads/planted.txt`) && !existsSync(`${t.home}/planted.txt`), "nothing was saved");
      // The page of the server itself still runs commands.
      const after = await page.evaluate(() => window.webkit.messageHandlers.korvanta.postMessage({ cmd: "net_state", args: {} }));
      t.expect(after.online === false && after.locked === false, `own page after the attempts: ${JSON.stringify(after)}`);
    },
  },
];
