// Filling the core's texts: "{name}" stands for values[name]; a name without a value stays as it is.
export function fillText(text: string, values: Record<string, string | number>): string {
  return text.replace(/\{(\w+)\}/g, (m, k: string) => (k in values ? String(values[k]) : m));
}
