// The page's module structure: no module reaches itself again through its imports (type imports
// included), and the planner never imports the panels, saved voyages or zone layers that use it.
//
//   node --test ui/test/imports.test.mjs
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const src = join(dirname(fileURLToPath(import.meta.url)), "..", "src");

function sources(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? sources(join(dir, e.name)) : e.name.endsWith(".ts") ? [join(dir, e.name)] : [],
  );
}

// Module → the local modules it imports (static imports and re-exports, type-only ones too).
function importGraph() {
  const graph = new Map();
  for (const file of sources(src)) {
    const text = readFileSync(file, "utf8");
    const deps = new Set();
    for (const m of text.matchAll(/(?:^|\n)\s*(?:import|export)\b[^;"']*?from\s+["'](\.[^"']+)["']/g)) {
      let target = resolve(dirname(file), m[1]);
      if (!target.endsWith(".ts")) target = sources(dirname(target)).includes(`${target}.ts`) ? `${target}.ts` : join(target, "index.ts");
      deps.add(relative(src, target));
    }
    graph.set(relative(src, file), [...deps]);
  }
  return graph;
}

test("no import circle among the page's modules", () => {
  const graph = importGraph();
  const state = new Map(); // 1 on the current path, 2 finished
  const circles = [];
  const visit = (node, path) => {
    state.set(node, 1);
    for (const dep of graph.get(node) ?? []) {
      if (state.get(dep) === 1) circles.push([...path.slice(path.indexOf(dep)), dep].join(" → "));
      else if (!state.has(dep)) visit(dep, [...path, dep]);
    }
    state.set(node, 2);
  };
  for (const node of graph.keys()) if (!state.has(node)) visit(node, [node]);
  assert.deepEqual(circles, []);
});

test("the planner does not import the modules that use it", () => {
  for (const [node, deps] of importGraph()) {
    if (!node.startsWith("planner/")) continue;
    const users = deps.filter((d) => /^(panels|voyages|zones|net)\//.test(d) || d === "main.ts");
    assert.deepEqual(users, [], `${node} imports ${users.join(", ")}`);
  }
});
