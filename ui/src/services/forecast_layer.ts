// The forecast wash on the chart: a custom WebGL layer that samples the two full-resolution step
// images around the shown time with a smooth cubic B-spline, cross-fades them in their encoded
// (physical) form, and colours the value through the variable's ramp with thin contour lines at
// the ramp's stops. Wave data fades out at the coast by its mask; the wave threshold is a bright
// line; rain shows only above a small rate. Mercator only: the world is drawn in three copies.
import type { CustomLayerInterface, CustomRenderMethodInput, Map as MlMap } from "maplibre-gl";

export interface Frame {
  a: string;
  b: string;
  f: number;
  variable: "wave" | "wind" | "gust" | "rain";
  decode: { uvMax: number; gustMax: number; hsMax: number; periodMax: number; prmslMin: number; prmslMax: number; prateMax: number };
  ramp: [number, number, number, number][];
  thresholdM: number;
  // The pressure images for the isobars, when shown.
  isobars?: { a: string; b: string; f: number } | null;
}

const VERT = `#version 300 es
uniform mat4 u_matrix;
uniform float u_offset;
in vec2 a_pos;
out vec2 v_merc;
void main() {
  v_merc = a_pos;
  gl_Position = u_matrix * vec4(a_pos.x + u_offset, a_pos.y, 0.0, 1.0);
}`;

const FRAG = `#version 300 es
precision highp float;
in vec2 v_merc;
out vec4 outColor;
uniform sampler2D u_a;
uniform sampler2D u_b;
uniform vec2 u_size;
uniform float u_f;
uniform int u_var;
uniform vec4 u_dec;
uniform float u_stops[12];
uniform vec3 u_cols[12];
uniform int u_n;
uniform float u_opacity;
uniform float u_threshold;
uniform float u_light;
uniform sampler2D u_pa;
uniform sampler2D u_pb;
uniform float u_pf;
uniform float u_isobars;
uniform vec2 u_prmsl;
const float PI = 3.141592653589793;

vec4 bspline(sampler2D t, vec2 uv) {
  vec2 p = uv * u_size - 0.5;
  vec2 i = floor(p);
  vec2 f = p - i;
  vec2 f2 = f * f;
  vec2 f3 = f2 * f;
  vec2 w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
  vec2 w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
  vec2 w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
  vec2 w3 = f3 / 6.0;
  vec2 g0 = w0 + w1;
  vec2 g1 = w2 + w3;
  vec2 s0 = (i - 0.5 + w1 / g0) / u_size;
  vec2 s1 = (i + 1.5 + w3 / g1) / u_size;
  return g0.y * (g0.x * texture(t, vec2(s0.x, s0.y)) + g1.x * texture(t, vec2(s1.x, s0.y)))
       + g1.y * (g0.x * texture(t, vec2(s0.x, s1.y)) + g1.x * texture(t, vec2(s1.x, s1.y)));
}

vec3 ramp(float v, out float pos) {
  vec3 c = u_cols[0];
  pos = 0.0;
  for (int k = 1; k < 12; k++) {
    if (k >= u_n) break;
    float lo = u_stops[k - 1];
    float hi = u_stops[k];
    if (v <= hi || k == u_n - 1) {
      float t = clamp((v - lo) / (hi - lo), 0.0, 1.0);
      pos = (float(k - 1) + t) / float(u_n - 1);
      return mix(u_cols[k - 1], u_cols[k], t);
    }
  }
  return c;
}

// Sea-level pressure in hPa, bilinear over the decoded texels (the high and low bytes are
// decoded per texel before mixing, so that a carry between them does not smear).
float pressure(sampler2D t, vec2 uv) {
  ivec2 size = textureSize(t, 0);
  vec2 p = uv * vec2(size) - 0.5;
  vec2 i = floor(p);
  vec2 f = p - i;
  float v[4];
  for (int k = 0; k < 4; k++) {
    ivec2 c = ivec2(i) + ivec2(k % 2, k / 2);
    c.x = c.x < 0 ? c.x + size.x : (c.x >= size.x ? c.x - size.x : c.x);
    c.y = clamp(c.y, 0, size.y - 1);
    vec4 s = texelFetch(t, c, 0) * 255.0;
    v[k] = u_prmsl.x + (s.r * 256.0 + s.g) / 65535.0 * (u_prmsl.y - u_prmsl.x);
  }
  return mix(mix(v[0], v[1], f.x), mix(v[2], v[3], f.x), f.y);
}

void main() {
  float lon = fract(v_merc.x) * 360.0 - 180.0;
  float lat = degrees(atan(sinh(PI * (1.0 - 2.0 * v_merc.y))));
  vec2 uv = vec2((lon + 180.0) / 360.0, (90.0 - lat) / 180.0);
  vec4 s = mix(bspline(u_a, uv), bspline(u_b, uv), u_f);
  float value;
  float alpha = u_opacity;
  if (u_var == 1) {
    vec2 w = (s.rg * 2.0 - 1.0) * u_dec.x;
    value = length(w) * 1.943844;
  } else if (u_var == 2) {
    value = s.b * u_dec.y * 1.943844;
  } else if (u_var == 3) {
    value = s.b * u_dec.w;
    alpha *= smoothstep(0.03, 0.6, value);
  } else {
    value = s.r * u_dec.z;
    float mask = mix(texture(u_a, uv).a, texture(u_b, uv).a, u_f);
    alpha *= smoothstep(0.15, 0.85, mask);
  }
  float pos;
  vec3 col = ramp(value, pos);
  if (u_light > 0.5) col = mix(col, vec3(0.80, 0.88, 0.93), 0.45 * (1.0 - smoothstep(0.0, 0.4, pos)));
  // Contours only where the field varies across the pixel (a flat field on a stop draws none).
  float fw = fwidth(value);
  if (u_var != 3 && fw > 1e-4) {
    for (int k = 1; k < 12; k++) {
      if (k >= u_n - 1) break;
      float d = abs(value - u_stops[k]) / fw;
      if (d < 0.8) col *= 0.78;
    }
  }
  if (u_var == 0 && fw > 1e-4 && abs(value - u_threshold) / fw < 1.2) col = vec3(1.0, 0.95, 0.6);
  vec4 wash = vec4(col * alpha, alpha);
  if (u_isobars > 0.5) {
    // Lines every 4 hPa, every fifth (20 hPa) heavier, over the wash and where it is clear.
    float p = mix(pressure(u_pa, uv), pressure(u_pb, uv), u_pf) / 4.0;
    float pw = max(fwidth(p), 1e-4);
    float line = 1.0 - smoothstep(0.5, 1.2, abs(fract(p + 0.5) - 0.5) / pw);
    float heavy = 1.0 - smoothstep(1.0, 2.2, abs(fract(p / 5.0 + 0.5) - 0.5) * 5.0 / pw);
    float a = max(line * 0.55, heavy * 0.9);
    wash = wash * (1.0 - a) + vec4(vec3(0.93, 0.95, 0.98) * a, a);
  }
  outColor = wash;
}`;

function shader(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader {
  const s = gl.createShader(type);
  if (!s) throw new Error("no shader");
  gl.shaderSource(s, source);
  gl.compileShader(s);
  if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s) ?? "shader did not compile");
  return s;
}

const VARS = { wave: 0, wind: 1, gust: 2, rain: 3 } as const;

export class ForecastLayer implements CustomLayerInterface {
  readonly id = "wx-field";
  readonly type = "custom" as const;
  readonly renderingMode = "2d" as const;
  private gl: WebGL2RenderingContext | null = null;
  private map: MlMap | null = null;
  private program: WebGLProgram | null = null;
  private buffer: WebGLBuffer | null = null;
  private textures = new Map<string, { tex: WebGLTexture; w: number; h: number }>();
  private frame: Frame | null = null;
  opacity = 0.85;
  light = false;
  isobars = false;
  // How many frames were drawn and with which images (read by the page's status attributes).
  drawn = 0;
  drawnWith = "";
  onDrawn: (() => void) | null = null;

  onAdd(map: MlMap, gl: WebGLRenderingContext | WebGL2RenderingContext): void {
    this.map = map;
    if (!("texStorage2D" in gl)) {
      console.warn("forecast overlay step unavailable: the chart has no WebGL 2");
      return;
    }
    this.gl = gl;
    const p = gl.createProgram();
    if (!p) return;
    gl.attachShader(p, shader(gl, gl.VERTEX_SHADER, VERT));
    gl.attachShader(p, shader(gl, gl.FRAGMENT_SHADER, FRAG));
    gl.linkProgram(p);
    if (!gl.getProgramParameter(p, gl.LINK_STATUS)) {
      console.warn(`forecast overlay step unavailable: ${gl.getProgramInfoLog(p) ?? ""}`);
      return;
    }
    this.program = p;
    // The world in mercator units, latitudes to ±85°, in 64 bands so that the wash follows the
    // curve of latitude closely.
    const verts: number[] = [];
    const yOf = (lat: number) => 0.5 - Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360)) / (2 * Math.PI);
    const bands = 64;
    for (let k = 0; k < bands; k++) {
      const y0 = yOf(85 - (170 * k) / bands);
      const y1 = yOf(85 - (170 * (k + 1)) / bands);
      verts.push(0, y0, 1, y0, 0, y1, 0, y1, 1, y0, 1, y1);
    }
    this.buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(verts), gl.STATIC_DRAW);
  }

  onRemove(): void {
    const gl = this.gl;
    if (!gl) return;
    for (const t of this.textures.values()) gl.deleteTexture(t.tex);
    this.textures.clear();
    if (this.program) gl.deleteProgram(this.program);
    if (this.buffer) gl.deleteBuffer(this.buffer);
  }

  has(file: string): boolean {
    return this.textures.has(file);
  }

  // Uploads a step image (decoded without premultiplied alpha) as a texture; keeps the last 8.
  upload(file: string, bitmap: ImageBitmap): void {
    const gl = this.gl;
    if (!gl || this.textures.has(file)) return;
    const tex = gl.createTexture();
    if (!tex) return;
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.REPEAT);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    this.textures.set(file, { tex, w: bitmap.width, h: bitmap.height });
    while (this.textures.size > 8) {
      const [oldest, t] = this.textures.entries().next().value as [string, { tex: WebGLTexture }];
      const f = this.frame;
      if (oldest === f?.a || oldest === f?.b || oldest === f?.isobars?.a || oldest === f?.isobars?.b) break;
      gl.deleteTexture(t.tex);
      this.textures.delete(oldest);
    }
  }

  // Shows a frame once both of its images are uploaded; until then the previous pair stays.
  show(frame: Frame): boolean {
    if (!this.textures.has(frame.a) || !this.textures.has(frame.b)) return false;
    // Isobars only once their images are there.
    if (frame.isobars && (!this.textures.has(frame.isobars.a) || !this.textures.has(frame.isobars.b))) frame = { ...frame, isobars: null };
    this.frame = frame;
    this.map?.triggerRepaint();
    return true;
  }

  render(gl: WebGLRenderingContext | WebGL2RenderingContext, options: CustomRenderMethodInput): void {
    const g = this.gl;
    const f = this.frame;
    if (!g || !this.program || !f || gl !== g) return;
    const ta = this.textures.get(f.a);
    const tb = this.textures.get(f.b);
    if (!ta || !tb) return;
    g.useProgram(this.program);
    const u = (name: string) => g.getUniformLocation(this.program as WebGLProgram, name);
    // The matrix that takes mercator units (0 … 1 across the world) to clip space.
    g.uniformMatrix4fv(u("u_matrix"), false, new Float32Array(options.defaultProjectionData.mainMatrix));
    g.activeTexture(g.TEXTURE0);
    g.bindTexture(g.TEXTURE_2D, ta.tex);
    g.uniform1i(u("u_a"), 0);
    g.activeTexture(g.TEXTURE1);
    g.bindTexture(g.TEXTURE_2D, tb.tex);
    g.uniform1i(u("u_b"), 1);
    g.uniform2f(u("u_size"), ta.w, ta.h);
    g.uniform1f(u("u_f"), f.f);
    g.uniform1i(u("u_var"), VARS[f.variable]);
    g.uniform4f(u("u_dec"), f.decode.uvMax, f.decode.gustMax, f.decode.hsMax, f.decode.prateMax);
    const stops = new Float32Array(12);
    const cols = new Float32Array(36);
    f.ramp.slice(0, 12).forEach(([v, r, gg, b], i) => {
      stops[i] = v;
      cols.set([r, gg, b], i * 3);
    });
    g.uniform1fv(u("u_stops"), stops);
    g.uniform3fv(u("u_cols"), cols);
    g.uniform1i(u("u_n"), Math.min(12, f.ramp.length));
    g.uniform1f(u("u_opacity"), this.opacity);
    g.uniform1f(u("u_threshold"), f.thresholdM);
    g.uniform1f(u("u_light"), this.light ? 1 : 0);
    const iso = f.isobars && this.isobars ? [this.textures.get(f.isobars.a), this.textures.get(f.isobars.b)] : [];
    const [pa, pb] = iso;
    g.activeTexture(g.TEXTURE2);
    g.bindTexture(g.TEXTURE_2D, pa ? pa.tex : ta.tex);
    g.uniform1i(u("u_pa"), 2);
    g.activeTexture(g.TEXTURE3);
    g.bindTexture(g.TEXTURE_2D, pb ? pb.tex : ta.tex);
    g.uniform1i(u("u_pb"), 3);
    g.uniform1f(u("u_pf"), f.isobars?.f ?? 0);
    g.uniform1f(u("u_isobars"), pa && pb ? 1 : 0);
    g.uniform2f(u("u_prmsl"), f.decode.prmslMin, f.decode.prmslMax);
    g.bindBuffer(g.ARRAY_BUFFER, this.buffer);
    const loc = g.getAttribLocation(this.program, "a_pos");
    g.enableVertexAttribArray(loc);
    g.vertexAttribPointer(loc, 2, g.FLOAT, false, 0, 0);
    g.disable(g.DEPTH_TEST);
    g.disable(g.STENCIL_TEST);
    g.disable(g.CULL_FACE);
    g.enable(g.BLEND);
    g.blendFunc(g.ONE, g.ONE_MINUS_SRC_ALPHA);
    for (const offset of [-1, 0, 1]) {
      g.uniform1f(u("u_offset"), offset);
      g.drawArrays(g.TRIANGLES, 0, 64 * 6);
    }
    this.drawn++;
    this.drawnWith = `${f.a}|${f.b}`;
    this.onDrawn?.();
  }
}
