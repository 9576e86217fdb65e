// Time-zone outlines from geo-tz's copy of timezone-boundary-builder ("1970" set: zones that
// agree since 1970 merged), for build_timezones.
//
//   node timezone_shapes.mjs --data DIR --tolerance DEG --decimals N --out FILE
//
// geo-tz stores the outlines cut into the cells of a quadtree over the world (index.json: per
// cell either a byte range of geobuf-encoded features in .geo.dat, or the zones that fill the whole
// cell). Each zone's pieces are simplified (Douglas–Peucker, `tolerance` degrees; the straight
// cell edges keep their corners, so neighbouring pieces still meet), joined into one outline and
// rounded to `decimals`. Writes a GeoJSON FeatureCollection: one MultiPolygon per zone with
// property `tz`, in the index's zone order, plus the package's version as `release`.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const geobuf = require("geobuf");
const Pbf = require("pbf");
const polygonClipping = require("polygon-clipping");
const simplify = require("simplify-js");

function options(argv) {
  const o = { tolerance: 0.02, decimals: 3 };
  for (let i = 2; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, "");
    o[key] = ["tolerance", "decimals"].includes(key) ? Number(argv[i + 1]) : argv[i + 1];
  }
  if (!o.data || !o.out) throw new Error("usage: timezone_shapes.mjs --data DIR [--tolerance DEG] [--decimals N] --out FILE");
  return o;
}

const o = options(process.argv);
const index = JSON.parse(fs.readFileSync(path.join(o.data, "timezones-1970.geojson.index.json"), "utf8"));
const dat = fs.readFileSync(path.join(o.data, "timezones-1970.geojson.geo.dat"));
const release = JSON.parse(fs.readFileSync(path.join(o.data, "..", "package.json"), "utf8")).version;

const pieces = new Map(index.timezones.map((tz) => [tz, []]));
const scale = 10 ** o.decimals;
const round = (v) => Math.round(v * scale) / scale;

function simplifyRing(ring) {
  const pts = simplify(ring.map(([x, y]) => ({ x, y })), o.tolerance, true).map((p) => [round(p.x), round(p.y)]);
  const out = pts.filter((p, i) => i === 0 || p[0] !== pts[i - 1][0] || p[1] !== pts[i - 1][1]);
  if (out.length > 0 && (out[0][0] !== out.at(-1)[0] || out[0][1] !== out.at(-1)[1])) out.push(out[0]);
  return out.length >= 4 ? out : null;
}

function addPolygon(tz, rings) {
  const simplified = [];
  for (const ring of rings) {
    const r = simplifyRing(ring);
    if (r) simplified.push(r);
    else if (simplified.length === 0) return; // the outline vanished: a sliver below the tolerance
  }
  pieces.get(tz)?.push(simplified);
}

// Walks the quadtree: a = north-east, b = north-west, c = south-west, d = south-east of the middle.
function walk(node, top, bottom, left, right) {
  const midLat = (top + bottom) / 2;
  const midLon = (left + right) / 2;
  const cells = { a: [top, midLat, midLon, right], b: [top, midLat, left, midLon], c: [midLat, bottom, left, midLon], d: [midLat, bottom, midLon, right] };
  for (const [key, [t, b, l, r]] of Object.entries(cells)) {
    const child = node[key];
    if (child === undefined) continue; // open sea
    if (Array.isArray(child)) {
      for (const i of child) addPolygon(index.timezones[i], [[[l, b], [r, b], [r, t], [l, t], [l, b]]]);
    } else if (typeof child.pos === "number") {
      const fc = geobuf.decode(new Pbf(dat.subarray(child.pos, child.pos + child.len)));
      for (const f of fc.features) {
        const g = f.geometry;
        const polys = g.type === "Polygon" ? [g.coordinates] : g.type === "MultiPolygon" ? g.coordinates : [];
        for (const p of polys) addPolygon(f.properties.tzid, p);
      }
    } else {
      walk(child, t, b, l, r);
    }
  }
}

walk(index.lookup, 90, -90, -180, 180);

const features = [];
for (const [tz, polys] of pieces) {
  let joined = [];
  if (polys.length > 0) {
    try {
      joined = polygonClipping.union(...polys.map((p) => [p]));
    } catch (e) {
      // The joining failed on this zone's pieces: keep them side by side (same fill, inner seams).
      console.warn(`timezone_shapes: ${tz}: pieces kept unjoined (${e.message})`);
      joined = polys;
    }
  }
  const rounded = joined
    .map((poly) => poly.map((ring) => ring.map(([x, y]) => [round(x), round(y)])))
    .filter((poly) => poly.length > 0 && poly[0].length >= 4);
  features.push({ type: "Feature", properties: { tz }, geometry: { type: "MultiPolygon", coordinates: rounded } });
}
fs.mkdirSync(path.dirname(o.out), { recursive: true });
fs.writeFileSync(o.out, JSON.stringify({ type: "FeatureCollection", release: `geo-tz ${release}`, features }));
console.log(`timezone_shapes: ${features.length} zones from geo-tz ${release}`);
