// The page's PDF writer: replays a drawn report (the core's drawing list, reports/draw_json.hpp)
// with pdf-lib, the way the native writer replays the same list with cairo.
//
// The list is in layout units (1 unit = 0.75 pt) with y running down from the top edge. Every
// page starts with one transformation, x' = 0.75 x and y' = 0.75 (height − y), so the operations
// below use layout coordinates as they come; text gets a text matrix that turns it upright again.
// Text is shown one operation at a time with the face's embedded subset font; its letter spacing
// goes in as the character-spacing operator. The fonts are shaped one character to one glyph (no
// ligatures or contextual forms) so that the widths the core measured are the widths drawn.
import fontkit from "@pdf-lib/fontkit";
import {
  appendBezierCurve,
  PDFDocument,
  type PDFFont,
  type PDFImage,
  PDFName,
  PDFOperator,
  PDFOperatorNames,
  type PDFPage,
  beginText,
  clip,
  closePath,
  concatTransformationMatrix,
  drawObject,
  endPath,
  endText,
  lineTo,
  moveTo,
  popGraphicsState,
  pushGraphicsState,
  rectangle,
  setCharacterSpacing,
  setDashPattern,
  setFillingRgbColor,
  setFontAndSize,
  setLineCap,
  setLineJoin,
  setLineWidth,
  setStrokingRgbColor,
  setTextMatrix,
  showText,
  LineCapStyle,
  LineJoinStyle,
} from "pdf-lib";

export type Hex = string; // "FB6415"

export type DrawOp =
  | { op: "text"; text: string; x: number; y: number; face: string; size: number; ls: number; color: Hex }
  | { op: "line"; x1: number; y1: number; x2: number; y2: number; width: number; color: Hex; dash?: number[] }
  | { op: "rect"; x: number; y: number; w: number; h: number; fill?: Hex; stroke?: Hex; width: number; dash?: number[] }
  | { op: "circle"; cx: number; cy: number; r: number; fill?: Hex; stroke?: Hex; width: number }
  | { op: "path"; d: string; fill?: Hex; stroke?: Hex; width: number; round: boolean }
  | { op: "clip"; x: number; y: number; w: number; h: number }
  | { op: "unclip" }
  | { op: "image"; png: string; x: number; y: number; w: number; h: number };

export interface DrawDoc {
  width: number;
  height: number;
  title: string;
  subject: string;
  author: string;
  creator: string;
  producer: string;
  pages: { ops: DrawOp[] }[];
}

const POINTS_PER_UNIT = 0.75;
// Circles as four Bézier quarters: the control points sit this far along the tangent (× radius).
const KAPPA = 0.5522847498307936;
// One character, one glyph: every substitution a shaper would apply by default is off.
const NO_SHAPING: Record<string, boolean> = {
  ccmp: false, locl: false, rlig: false, calt: false, clig: false, liga: false, rclt: false, dlig: false, kern: false,
  rvrn: false, ltra: false, ltrm: false, frac: false, numr: false, dnom: false,
};

function rgb(hex: Hex): [number, number, number] {
  const n = Number.parseInt(hex, 16);
  return [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
}

function fillColor(hex: Hex): PDFOperator {
  return setFillingRgbColor(...rgb(hex));
}

function strokeColor(hex: Hex): PDFOperator {
  return setStrokingRgbColor(...rgb(hex));
}

const raw = (name: PDFOperatorNames) => PDFOperator.of(name);

// Paints the current path: filled (even-odd, as the coastline's rings need), stroked, or both.
function paint(fill: Hex | undefined, stroke: Hex | undefined, width: number, evenOdd: boolean): PDFOperator[] {
  const stroked = stroke !== undefined && width > 0;
  const ops: PDFOperator[] = [];
  if (fill !== undefined) ops.push(fillColor(fill));
  if (stroked) ops.push(strokeColor(stroke), setLineWidth(width));
  if (fill !== undefined && stroked) ops.push(raw(evenOdd ? PDFOperatorNames.FillEvenOddAndStroke : PDFOperatorNames.FillNonZeroAndStroke));
  else if (fill !== undefined) ops.push(raw(evenOdd ? PDFOperatorNames.FillEvenOdd : PDFOperatorNames.FillNonZero));
  else if (stroked) ops.push(raw(PDFOperatorNames.StrokePath));
  else ops.push(endPath());
  return ops;
}

function dashed(dash: number[] | undefined, ops: PDFOperator[]): PDFOperator[] {
  if (!dash || dash.length === 0) return ops;
  return [setDashPattern(dash, 0), ...ops, setDashPattern([], 0)];
}

function circlePath(cx: number, cy: number, r: number): PDFOperator[] {
  const k = r * KAPPA;
  const curve = appendBezierCurve;
  return [
    moveTo(cx + r, cy),
    curve(cx + r, cy + k, cx + k, cy + r, cx, cy + r),
    curve(cx - k, cy + r, cx - r, cy + k, cx - r, cy),
    curve(cx - r, cy - k, cx - k, cy - r, cx, cy - r),
    curve(cx + k, cy - r, cx + r, cy - k, cx + r, cy),
    closePath(),
  ];
}

// Path data "M x y L x y … Z" as path operators.
function pathOps(d: string): PDFOperator[] {
  const t = d.split(" ");
  const ops: PDFOperator[] = [];
  for (let i = 0; i < t.length; ) {
    const c = t[i];
    if (c === "Z") {
      ops.push(closePath());
      i += 1;
    } else {
      const x = Number(t[i + 1]);
      const y = Number(t[i + 2]);
      ops.push(c === "M" ? moveTo(x, y) : lineTo(x, y));
      i += 3;
    }
  }
  return ops;
}

export interface PdfFonts {
  // Bytes of each face's file, by face key ("disp", "a500", …).
  faces: Record<string, string>;
  files: Map<string, Uint8Array>;
}

function bytesOfBase64(b64: string): Uint8Array {
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

// The PDF's bytes. Throws with a plain sentence when a face has no font file.
export async function writePdf(doc: DrawDoc, fonts: PdfFonts): Promise<Uint8Array> {
  const pdf = await PDFDocument.create({ updateMetadata: false });
  pdf.registerFontkit(fontkit);
  pdf.setTitle(doc.title, { showInWindowTitleBar: true });
  pdf.setSubject(doc.subject);
  pdf.setAuthor(doc.author);
  pdf.setCreator(doc.creator);
  pdf.setProducer(doc.producer);
  const now = new Date();
  pdf.setCreationDate(now);
  pdf.setModificationDate(now);

  // Faces sharing a file share one embedded subset.
  const byFile = new Map<string, PDFFont>();
  const faceFont = new Map<string, PDFFont>();
  let tag = 0;
  const fontOf = async (face: string): Promise<PDFFont> => {
    const known = faceFont.get(face);
    if (known) return known;
    const file = fonts.faces[face];
    const bytes = file !== undefined ? fonts.files.get(file) : undefined;
    if (file === undefined || !bytes) throw new Error(`no font file for the face ${face}`);
    let font = byFile.get(file);
    if (!font) {
      // A subset's name carries a six-letter tag, as readers expect of subset fonts.
      const name = `KVRP${String.fromCharCode(65 + Math.floor(tag / 26), 65 + (tag % 26))}+${file.replace(/\.ttf$/i, "")}`;
      tag += 1;
      font = await pdf.embedFont(bytes, { subset: true, customName: name, features: NO_SHAPING });
      byFile.set(file, font);
    }
    faceFont.set(face, font);
    return font;
  };
  const images = new Map<string, PDFImage>();

  const pageW = doc.width * POINTS_PER_UNIT;
  const pageH = doc.height * POINTS_PER_UNIT;
  for (const drawn of doc.pages) {
    const page: PDFPage = pdf.addPage([pageW, pageH]);
    const fontKeys = new Map<PDFFont, PDFName>();
    const ops: PDFOperator[] = [
      pushGraphicsState(),
      concatTransformationMatrix(POINTS_PER_UNIT, 0, 0, -POINTS_PER_UNIT, 0, pageH),
    ];
    let clips = 0;
    for (const op of drawn.ops) {
      switch (op.op) {
        case "text": {
          const font = await fontOf(op.face);
          let key = fontKeys.get(font);
          if (!key) {
            key = page.node.newFontDictionary(font.name, font.ref);
            fontKeys.set(font, key);
          }
          ops.push(
            beginText(),
            fillColor(op.color),
            setFontAndSize(key, op.size),
            setCharacterSpacing(op.ls * op.size),
            setTextMatrix(1, 0, 0, -1, op.x, op.y),
            showText(font.encodeText(op.text)),
            endText(),
          );
          break;
        }
        case "line":
          ops.push(
            ...dashed(op.dash, [setLineCap(LineCapStyle.Butt), moveTo(op.x1, op.y1), lineTo(op.x2, op.y2), ...paint(undefined, op.color, op.width, false)]),
          );
          break;
        case "rect":
          ops.push(...dashed(op.dash, [setLineJoin(LineJoinStyle.Miter), rectangle(op.x, op.y, op.w, op.h), ...paint(op.fill, op.stroke, op.width, false)]));
          break;
        case "circle":
          ops.push(...circlePath(op.cx, op.cy, op.r), ...paint(op.fill, op.stroke, op.width, false));
          break;
        case "path": {
          const cap = op.round ? LineCapStyle.Round : LineCapStyle.Butt;
          const join = op.round ? LineJoinStyle.Round : LineJoinStyle.Miter;
          ops.push(setLineCap(cap), setLineJoin(join), ...pathOps(op.d), ...paint(op.fill, op.stroke, op.width, true));
          if (op.round) ops.push(setLineCap(LineCapStyle.Butt), setLineJoin(LineJoinStyle.Miter));
          break;
        }
        case "clip":
          ops.push(pushGraphicsState(), rectangle(op.x, op.y, op.w, op.h), clip(), endPath());
          clips += 1;
          break;
        case "unclip":
          if (clips > 0) {
            ops.push(popGraphicsState());
            clips -= 1;
          }
          break;
        case "image": {
          let image = images.get(op.png);
          if (!image) {
            image = await pdf.embedPng(bytesOfBase64(op.png));
            images.set(op.png, image);
          }
          const name = page.node.newXObject("Image", image.ref);
          // The image's unit square, upright: its top edge at y.
          ops.push(pushGraphicsState(), concatTransformationMatrix(op.w, 0, 0, -op.h, op.x, op.y + op.h), drawObject(name), popGraphicsState());
          break;
        }
      }
    }
    while (clips-- > 0) ops.push(popGraphicsState());
    ops.push(popGraphicsState());
    page.pushOperators(...ops);
  }
  return pdf.save({ useObjectStreams: true });
}
