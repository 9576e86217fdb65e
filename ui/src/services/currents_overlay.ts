// The animated current overlay: the present month's surface currents as drifting streaks, drawn
// as a custom chart layer. The core moves the particles and lays out their vertices each frame;
// this layer uploads them as they are and draws each particle as a strip of line segments.
//
// On or off is kept under "korvanta.currents" ("1" on). At start-up the overlay comes back on when
// it was left on, unless the forecast was left on too (the two exclude each other).
import type { CustomLayerInterface, CustomRenderMethodInput, Map as ChartMap } from "maplibre-gl";
import type { App } from "../app";
import { whenIdle } from "../idle";
import { el, prefersReducedMotion } from "../ui/dialog";
import { handCurrentMonth } from "./current_months";

const LAYER = "currents-overlay";
const KEY = "korvanta.currents";
const WEATHER_KEY = "korvanta.weather";

interface Started {
  particles: number;
  slots: number;
}

interface Tile {
  label: string;
  sub: string;
}

interface Legend {
  title: string;
  stops: { at: number; color: string }[];
  ticks: { at: number; text: string }[];
}

export interface CurrentsOverlay {
  readonly body: HTMLElement;
  on(): boolean;
  set(on: boolean): Promise<void>;
  tileSub(): string;
}

function stored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function store(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // no store: kept for this run only
  }
}

const VERTEX = `#version 300 es
uniform mat4 u_matrix;
uniform float u_world;
uniform float u_size;
in vec2 a_pos;
in vec4 a_color;
out vec4 v_color;
void main() {
  gl_Position = u_matrix * vec4((a_pos.x + u_world) * u_size, a_pos.y * u_size, 0.0, 1.0);
  v_color = a_color;
}`;

const FRAGMENT = `#version 300 es
precision mediump float;
in vec4 v_color;
out vec4 fragColor;
void main() {
  fragColor = vec4(v_color.rgb * v_color.a, v_color.a);
}`;

class ParticleLayer implements CustomLayerInterface {
  readonly id = LAYER;
  readonly type = "custom" as const;
  readonly renderingMode = "2d" as const;
  private map: ChartMap | null = null;
  private program: WebGLProgram | null = null;
  private vertices: WebGLBuffer | null = null;
  private indices: WebGLBuffer | null = null;
  private indexCount = 0;
  private first = true;
  frames = 0;
  // The last frames' start times and core steps (ms); their medians are published on the pane
  // every 10 frames, where the frame-time benchmark reads them.
  private readonly starts: number[] = [];
  private readonly steps: number[] = [];

  constructor(
    private readonly app: App,
    private readonly particles: number,
    private readonly slots: number,
    private readonly pane: HTMLElement,
  ) {}

  private timing(start: number, end: number): void {
    this.starts.push(start);
    this.steps.push(end - start);
    if (this.starts.length > 121) this.starts.shift();
    if (this.steps.length > 120) this.steps.shift();
    if (this.starts.length < 11 || this.frames % 10 !== 0) return;
    const median = (a: number[]) => [...a].sort((p, q) => p - q)[a.length >> 1] ?? 0;
    this.pane.dataset.frameMs = median(this.starts.slice(1).map((t, i) => t - (this.starts[i] ?? t))).toFixed(1);
    this.pane.dataset.stepMs = median(this.steps).toFixed(2);
  }

  onAdd(map: ChartMap, gl: WebGL2RenderingContext): void {
    this.map = map;
    const shader = (type: number, text: string) => {
      const s = gl.createShader(type);
      if (!s) throw new Error("no shader");
      gl.shaderSource(s, text);
      gl.compileShader(s);
      if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s) ?? "shader");
      return s;
    };
    const p = gl.createProgram();
    if (!p) throw new Error("no program");
    gl.attachShader(p, shader(gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(p, shader(gl.FRAGMENT_SHADER, FRAGMENT));
    gl.linkProgram(p);
    if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p) ?? "program");
    this.program = p;
    this.vertices = gl.createBuffer();
    // Each particle is a strip of slots − 1 segments: the index pairs never change.
    const idx = new Uint32Array(this.particles * (this.slots - 1) * 2);
    let n = 0;
    for (let i = 0; i < this.particles; i++) {
      const base = i * this.slots;
      for (let k = 0; k + 1 < this.slots; k++) {
        idx[n++] = base + k;
        idx[n++] = base + k + 1;
      }
    }
    this.indexCount = n;
    this.indices = gl.createBuffer();
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, this.indices);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, idx, gl.STATIC_DRAW);
  }

  onRemove(_map: ChartMap, gl: WebGL2RenderingContext): void {
    if (this.program) gl.deleteProgram(this.program);
    if (this.vertices) gl.deleteBuffer(this.vertices);
    if (this.indices) gl.deleteBuffer(this.indices);
    this.program = this.vertices = this.indices = null;
    this.map = null;
  }

  render(gl: WebGL2RenderingContext, options: CustomRenderMethodInput): void {
    const map = this.map;
    if (!map || !this.program) return;
    const b = map.getBounds();
    let west = b.getWest();
    let east = b.getEast();
    if (east - west > 360) {
      west = -180;
      east = 180;
    }
    const t0 = performance.now();
    // With reduced motion the streaks appear already drawn out, and then move on as usual.
    const frames = this.first && prefersReducedMotion() ? 90 : 1;
    this.first = false;
    const bytes = this.app.core.particlesFrame(west, b.getSouth(), east, b.getNorth(), map.getZoom(), frames);
    this.timing(t0, performance.now());
    if (!bytes) return;
    this.frames++;
    gl.useProgram(this.program);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.vertices);
    gl.bufferData(gl.ARRAY_BUFFER, bytes, gl.STREAM_DRAW);
    const pos = gl.getAttribLocation(this.program, "a_pos");
    const color = gl.getAttribLocation(this.program, "a_color");
    gl.enableVertexAttribArray(pos);
    gl.vertexAttribPointer(pos, 2, gl.FLOAT, false, 12, 0);
    gl.enableVertexAttribArray(color);
    gl.vertexAttribPointer(color, 4, gl.UNSIGNED_BYTE, true, 12, 8);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, this.indices);
    gl.uniformMatrix4fv(gl.getUniformLocation(this.program, "u_matrix"), false, new Float32Array(options.modelViewProjectionMatrix as ArrayLike<number>));
    // The chart's matrix takes positions in pixels of the whole world at the present zoom.
    gl.uniform1f(gl.getUniformLocation(this.program, "u_size"), 512 * 2 ** map.getZoom());
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    // The particles live in −180…180; a view past the antimeridian draws the world copies too.
    const world = gl.getUniformLocation(this.program, "u_world");
    const first = Math.floor((b.getWest() + 180) / 360);
    const last = Math.floor((b.getEast() + 180) / 360);
    for (let k = Math.max(first, -2); k <= Math.min(last, 2); k++) {
      gl.uniform1f(world, k);
      gl.drawElements(gl.LINES, this.indexCount, gl.UNSIGNED_INT, 0);
    }
    gl.disableVertexAttribArray(pos);
    gl.disableVertexAttribArray(color);
    map.triggerRepaint();
  }
}

// Layers that give way when the currents come on (the forecast overlay).
const exclusive: (() => void)[] = [];
export function whenCurrentsOn(switchOff: () => void): void {
  exclusive.push(switchOff);
}

// `hooks.onSwitch` takes the pane's own switch (through the layer groups, so that they remember
// it); `hooks.onChange` hears of every change, including a failed start that switches back off.
export function startCurrentsOverlay(app: App, hooks: { onSwitch: (on: boolean) => void; onChange: () => void }): CurrentsOverlay {
  const onChange = hooks.onChange;
  let layer: ParticleLayer | null = null;
  let on = false;
  let work = Promise.resolve();
  const status = el("p", { class: "pn-status", role: "status", "aria-live": "polite", id: "currentsStatus" });
  const legend = (() => {
    try {
      const l = app.core.callRaw("currentsLegend") as Legend;
      const ramp = `linear-gradient(to right, ${l.stops.map((s) => `${s.color} ${Math.round(s.at * 100)}%`).join(", ")})`;
      return el(
        "figure",
        { class: "cu-legend", id: "currentsLegend" },
        el("figcaption", {}, l.title),
        el("div", { class: "cu-ramp", style: `background: ${ramp}` }),
        el("div", { class: "cu-ticks" }, ...l.ticks.map((t) => el("span", { style: `left: ${(t.at * 100).toFixed(1)}%` }, t.text))),
      );
    } catch (e) {
      console.warn("currents legend", e);
      return null;
    }
  })();
  const sw = el("input", { type: "checkbox", id: "currentsSwitch", class: "cu-switch" }) as HTMLInputElement;
  const sub = el("small", { id: "currentsTileSub" });
  const tile = el("label", { class: "cu-tile" }, sw, el("span", {}, el("b", {}, "Ocean currents"), sub));
  const body = el("div", { class: "rail-body cu-pane", id: "currentsPane" }, tile, status, legend);

  const tileSub = () => {
    try {
      return (app.core.callRaw("currentsTile", { on, nowMs: Date.now() }) as Tile).sub;
    } catch {
      return "";
    }
  };
  const render = () => {
    sw.checked = on;
    sub.textContent = tileSub();
  };

  const remove = () => {
    if (app.map.getLayer(LAYER)) app.map.removeLayer(LAYER);
    layer = null;
    try {
      app.core.callRaw("currentOverlayStop");
    } catch {
      // nothing ran
    }
  };

  const show = async (): Promise<void> => {
    status.textContent = "";
    try {
      const month = await handCurrentMonth(app.platform, app.core, Date.now());
      if (!on) return;
      remove();
      const seed = Math.floor(Math.random() * 2 ** 31);
      const started = app.core.callRaw("currentOverlay", { month, seed }) as Started;
      layer = new ParticleLayer(app, started.particles, started.slots, body);
      const before = app.map.getLayer("routes-dim") ? "routes-dim" : undefined;
      app.map.addLayer(layer, before);
    } catch (e) {
      console.warn("currents overlay data unavailable:", e instanceof Error ? e.message : e);
      status.textContent = "Ocean-currents data unavailable";
      on = false;
      store(KEY, "0");
      remove();
    }
  };

  const set = (next: boolean): Promise<void> => {
    if (next === on) return work;
    on = next;
    store(KEY, next ? "1" : "0");
    if (next) {
      // The forecast and the currents exclude each other.
      if (stored(WEATHER_KEY) === "1") store(WEATHER_KEY, "0");
      for (const off of exclusive) off();
      work = work.then(show);
    } else {
      remove();
      status.textContent = "";
    }
    render();
    onChange();
    return work.then(() => {
      render();
      onChange();
    });
  };

  sw.addEventListener("change", () => hooks.onSwitch(sw.checked));
  render();
  // Back on at start when it was left on, unless the forecast was left on as well.
  if (stored(KEY) === "1" && stored(WEATHER_KEY) !== "1") {
    // The chart has loaded by now; the month's image is decoded in an idle moment after start-up.
    whenIdle(() => void set(true), 5000, 500);
  }

  return {
    body,
    on: () => on,
    set,
    tileSub,
  };
}
