// A stand-in for the desktop host's command channel, for checking the page in a plain browser.
// get_data answers from the served data folder as Base64 text, as the host does; the network
// commands answer as an offline PC that has already been asked.
(() => {
  const toBase64 = (bytes) => {
    let s = "";
    for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768));
    return btoa(s);
  };
  const offline = { online: false, locked: false, asked: true, kind: null };
  const commands = {
    net_state: async () => offline,
    get_data: async ({ name }) => {
      const r = await fetch(`/data/${name}.json`);
      if (!r.ok) throw `data set "${name}" is not available`;
      return toBase64(new Uint8Array(await r.arrayBuffer()));
    },
  };
  window.webkit = {
    messageHandlers: {
      korvanta: {
        postMessage: async ({ cmd, args }) => {
          const f = commands[cmd];
          if (!f) throw `unknown command: ${cmd}`;
          return f(args || {});
        },
      },
    },
  };
})();
