// Placeholder page: exercises the host's command channel and shows what came back.
//
// The command channel. Every call is
//   window.webkit.messageHandlers.korvanta.postMessage({cmd: "<command>", args: {…}})
// and returns a promise that resolves to the command's result or rejects with the host's
// error text. JSON results arrive as JavaScript values. Byte results (get_data) arrive as one
// Base64 string (standard alphabet, padded): the web view's reply carries no binary buffers,
// and an array of byte values is far too slow for a data set of megabytes. For the same
// reason byte arguments (save_export's contents) are best sent as Base64 text; an array of
// byte values 0–255 is accepted too.
// invoke() turns a rejection into an Error whose message is the host's text, unchanged.

export async function invoke(cmd, args = {}) {
  try {
    return await window.webkit.messageHandlers.korvanta.postMessage({ cmd, args });
  } catch (e) {
    throw new Error(typeof e === "string" ? e : e && e.message ? e.message : String(e));
  }
}

export function bytesFromBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

function show(id, text, ok) {
  const el = document.getElementById(id);
  el.textContent = text;
  el.className = ok ? "ok" : "bad";
}

// Reported to the console (the host writes console messages to its standard output).
function report(text) {
  console.info(text);
}

requestAnimationFrame(() => requestAnimationFrame(() => report("first paint")));

// The page security policy must stop the page from reaching any address itself; a loopback
// address shows it without any request leaving the PC.
document.addEventListener("securitypolicyviolation", (e) => {
  if (e.violatedDirective.startsWith("connect-src")) {
    show("policy", "blocked by the page security policy", true);
    report("policy: connect-src blocks outside addresses");
  }
});
fetch("http://127.0.0.1:9/").then(
  () => show("policy", "NOT blocked", false),
  () => {},
);

// "/" is the start page; a path outside the asset table answers 404.
async function checkAssets() {
  const [root, index, missing] = await Promise.all(["/", "/index.html", "/no-such-file.js"].map((p) => fetch(p)));
  const same = (await root.text()) === (await index.text());
  show("assets", `"/" ${same ? "=" : "≠"} "/index.html", missing file → ${missing.status}`, same && missing.status === 404);
}

async function main() {
  checkAssets().catch((e) => show("assets", e.message, false));
  try {
    const st = await invoke("net_state");
    const mode = `${st.online ? "online" : "offline"}${st.locked ? ", locked" : ""}`;
    show("net", `${mode}, asked: ${st.asked}, kind: ${st.kind}`, true);
  } catch (e) {
    show("net", e.message, false);
  }
  // The relay answers on a worker thread and its reply comes back through the main loop; on a
  // PC that is not online it refuses without sending anything.
  try {
    await invoke("net_request", { host: "auth", path: "/desk/version" });
    report("relay: answered");
  } catch (e) {
    report(`relay: ${e.message}`);
  }
  try {
    const bytes = bytesFromBase64(await invoke("get_data", { name: "graph" }));
    const doc = JSON.parse(new TextDecoder().decode(bytes));
    show("graph", `${bytes.length} bytes, ${Object.keys(doc).length} top-level fields`, true);
    report(`page ready: graph ${bytes.length} bytes`);
  } catch (e) {
    show("graph", e.message, false);
    report(`page failed: ${e.message}`);
  }
}

main();
