// Chart symbols drawn on demand: when the renderer asks for an image it does not have, the ids
// below are drawn here in the current theme's colours and handed to the map.
//
//   dotgrid                      a faint dot pattern (fill pattern for areas)
//   pilot-boarding               a pilot boarding place: a circle with a flag "P"-mark
//   pilot-ttick                  the short tick of a pilot boarding line
//   navtex-mast-<n>              a radio mast, <n> the station's band index (colour)
//   navwarn-point-<n>[-o]        a navigational-warning point, <n> its NAVAREA colour index;
//                                "-o" for an outline (a warning not on the route)
import type { Map as MapLibreMap } from "maplibre-gl";

export interface SymbolColours {
  ink: string;
  paper: string;
  accents: string[];
}

const DAY_SYMBOLS: SymbolColours = { ink: "#17324d", paper: "#ffffff", accents: ["#d9480f", "#1971c2", "#2f9e44", "#ae3ec9"] };
const NIGHT_SYMBOLS: SymbolColours = { ink: "#cfe3f5", paper: "#10273b", accents: ["#ff922b", "#74c0fc", "#69db7c", "#e599f7"] };

export function symbolColours(light: boolean): SymbolColours {
  return light ? DAY_SYMBOLS : NIGHT_SYMBOLS;
}

type Draw = (g: CanvasRenderingContext2D, size: number, c: SymbolColours) => void;

function accent(c: SymbolColours, n: number): string {
  return c.accents[((n % c.accents.length) + c.accents.length) % c.accents.length] ?? c.ink;
}

// The drawing for an id, with its size in pixels; null for ids that are not drawn here.
export function symbolFor(id: string): { size: number; draw: Draw } | null {
  if (id === "dotgrid") {
    return {
      size: 8,
      draw: (g, _s, c) => {
        g.fillStyle = c.ink;
        g.globalAlpha = 0.35;
        g.fillRect(3, 3, 2, 2);
      },
    };
  }
  if (id === "pilot-boarding") {
    return {
      size: 24,
      draw: (g, s, c) => {
        g.beginPath();
        g.arc(s / 2, s / 2, s / 2 - 2, 0, 2 * Math.PI);
        g.fillStyle = c.paper;
        g.fill();
        g.lineWidth = 2;
        g.strokeStyle = c.ink;
        g.stroke();
        // The pilot flag: white over red.
        g.fillStyle = "#ffffff";
        g.fillRect(7, 6, 10, 6);
        g.fillStyle = "#e03131";
        g.fillRect(7, 12, 10, 6);
        g.strokeStyle = c.ink;
        g.lineWidth = 1;
        g.strokeRect(7, 6, 10, 12);
      },
    };
  }
  if (id === "pilot-ttick") {
    return {
      size: 12,
      draw: (g, s, c) => {
        g.strokeStyle = c.ink;
        g.lineWidth = 2;
        g.beginPath();
        g.moveTo(s / 2, 1);
        g.lineTo(s / 2, s - 1);
        g.stroke();
      },
    };
  }
  let m = /^navtex-mast-(\d+)$/.exec(id);
  if (m) {
    const n = Number(m[1]);
    return {
      size: 20,
      draw: (g, s, c) => {
        g.strokeStyle = accent(c, n);
        g.lineWidth = 2;
        g.beginPath();
        g.moveTo(s / 2, 3);
        g.lineTo(s / 2 - 5, s - 2);
        g.moveTo(s / 2, 3);
        g.lineTo(s / 2 + 5, s - 2);
        g.moveTo(s / 2 - 3, s / 2 + 2);
        g.lineTo(s / 2 + 3, s / 2 + 2);
        g.stroke();
        g.beginPath();
        g.arc(s / 2, 3, 2, 0, 2 * Math.PI);
        g.fillStyle = accent(c, n);
        g.fill();
      },
    };
  }
  m = /^navwarn-point-(\d+)(-o)?$/.exec(id);
  if (m) {
    const n = Number(m[1]);
    const outline = m[2] === "-o";
    return {
      size: 18,
      draw: (g, s, c) => {
        g.beginPath();
        g.moveTo(s / 2, 2);
        g.lineTo(s - 2, s - 3);
        g.lineTo(2, s - 3);
        g.closePath();
        g.lineWidth = 2;
        g.strokeStyle = accent(c, n);
        if (!outline) {
          g.fillStyle = accent(c, n);
          g.fill();
        } else {
          g.fillStyle = c.paper;
          g.fill();
        }
        g.stroke();
      },
    };
  }
  return null;
}

// Answers the renderer's requests for missing images with the drawings above.
export function registerSymbolProvider(map: MapLibreMap, light: () => boolean): void {
  map.on("styleimagemissing", (e: { id: string }) => {
    const symbol = symbolFor(e.id);
    if (!symbol || map.hasImage(e.id)) return;
    const ratio = 2;
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = symbol.size * ratio;
    const g = canvas.getContext("2d");
    if (!g) return;
    g.scale(ratio, ratio);
    symbol.draw(g, symbol.size, symbolColours(light()));
    map.addImage(e.id, g.getImageData(0, 0, canvas.width, canvas.height), { pixelRatio: ratio });
  });
}
