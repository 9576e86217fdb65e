// Offsets of named IANA time zones from the browser's Intl, for the core's time-zone functions:
// the wall time Intl shows for an instant, minus the instant, in whole minutes. The core asks
// through the module option `tzOffsetMinutes` (see core.ts); null means an unknown zone name.
const formatters = new Map<string, Intl.DateTimeFormat | null>();

function formatterFor(tz: string): Intl.DateTimeFormat | null {
  let f = formatters.get(tz);
  if (f === undefined) {
    try {
      f = new Intl.DateTimeFormat("en-US", {
        timeZone: tz,
        hourCycle: "h23",
        year: "numeric",
        month: "numeric",
        day: "numeric",
        hour: "numeric",
        minute: "numeric",
        second: "numeric",
        era: "short",
      });
    } catch {
      f = null; // RangeError: a zone name this browser does not know
    }
    formatters.set(tz, f);
  }
  return f;
}

export function tzOffsetMinutes(tz: string, utcMs: number): number | null {
  const f = formatterFor(tz);
  if (!f) return null;
  const whole = Math.floor(utcMs / 1000) * 1000;
  const parts: Record<string, string> = {};
  for (const p of f.formatToParts(new Date(whole))) parts[p.type] = p.value;
  let year = Number(parts.year);
  if (parts.era === "BC" || parts.era === "B") year = 1 - year;
  const local = Date.UTC(year, Number(parts.month) - 1, Number(parts.day), Number(parts.hour) % 24, Number(parts.minute), Number(parts.second));
  return Math.round((local - whole) / 60_000);
}

// English locales whose short zone names are tried for an abbreviation, in this order.
const ABBR_LOCALES = ["en-US", "en-GB", "en-AU", "en-IN", "en-NZ", "en-ZA"];
const abbrFormatters = new Map<string, Intl.DateTimeFormat[]>();

// The zone's abbreviation at an instant ("CET", "EST") when some English locale gives one of 2 to
// 5 capitals other than GMT and UTC; null otherwise (for the core, through the module option
// `tzAbbreviation`).
export function tzAbbreviation(tz: string, utcMs: number): string | null {
  let list = abbrFormatters.get(tz);
  if (list === undefined) {
    list = [];
    for (const locale of ABBR_LOCALES) {
      try {
        list.push(new Intl.DateTimeFormat(locale, { timeZone: tz, timeZoneName: "short" }));
      } catch {
        break; // a zone name this browser does not know
      }
    }
    abbrFormatters.set(tz, list);
  }
  const at = new Date(utcMs);
  for (const f of list) {
    const name = f.formatToParts(at).find((p) => p.type === "timeZoneName")?.value ?? "";
    if (/^[A-Z]{2,5}$/.test(name) && name !== "GMT" && name !== "UTC") return name;
  }
  return null;
}
