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
