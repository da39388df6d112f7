// Safe look-ups into card JSON of unknown shape: the dialogs name the places
// a value may sit in ("data.character_book.entries") and take the first one
// that holds something.

export type JsonRecord = Record<string, unknown>;

export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function segments(path: string): string[] {
  return path
    .replace(/\[(\d+)\]/g, '.$1')
    .split('.')
    .filter((s) => s.trim() !== '');
}

function step(value: unknown, segment: string): { found: boolean; value?: unknown } {
  if (Array.isArray(value)) {
    if (!/^\d+$/.test(segment)) return { found: false };
    const index = Number(segment);
    return index < value.length ? { found: true, value: value[index] } : { found: false };
  }
  if (isRecord(value) && Object.prototype.hasOwnProperty.call(value, segment)) {
    return { found: true, value: value[segment] };
  }
  return { found: false };
}

/** The value at `path` (dots and [n] indices), or `fallback` when any step is missing. */
export function getByPath<T = unknown>(object: unknown, path: string, fallback?: T): unknown {
  let value = object;
  for (const segment of segments(path)) {
    const next = step(value, segment);
    if (!next.found) return fallback;
    value = next.value;
  }
  return value === undefined ? fallback : value;
}

/** The first of `paths` that holds a value other than null (and other than the fallback). */
export function pickPath<T = unknown>(object: unknown, paths: string[], fallback?: T): unknown {
  for (const path of paths) {
    const value = getByPath(object, path, fallback);
    if (value !== fallback && value !== null && value !== undefined) return value;
  }
  return fallback;
}
