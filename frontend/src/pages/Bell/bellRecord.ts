// Reading and writing one key of the served application's option record by
// its dotted path, and the text rules of the page's number and megabyte
// fields. The page checks nothing: what a field holds goes into the record
// as it is, and the backend's record reader judges it on save.
import type { BellConfigPayload } from '@/bridge/records';

type Branch = Record<string, unknown>;

function isBranch(value: unknown): value is Branch {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The value at a dotted path ("backups.chat.enabled"), undefined when a step is missing. */
export function valueAt(record: BellConfigPayload, path: string): unknown {
  let node: unknown = record;
  for (const step of path.split('.')) {
    if (!isBranch(node)) return undefined;
    node = node[step];
  }
  return node;
}

/** Puts `value` at a dotted path; the nested records on the way already exist in a loaded record. */
export function setValueAt(record: BellConfigPayload, path: string, value: unknown): void {
  const steps = path.split('.');
  const last = steps.pop()!;
  let node: Branch = record;
  for (const step of steps) {
    const next = node[step];
    if (!isBranch(next)) throw new Error(`no record at ${path}`);
    node = next;
  }
  node[last] = value;
}

/** What a number field puts into its key: the number its text reads as, else the text itself. */
export function numberFieldValue(text: string): number | string {
  const number = Number(text);
  return text.trim() !== '' && Number.isFinite(number) ? number : text;
}

/** What a number field shows for a stored value; null (an unset `maxAge`) shows empty. */
export function numberFieldText(value: unknown): string {
  return value === null || value === undefined ? '' : String(value);
}

export const MEGABYTE_FIELD_INITIAL = '100';
const UNIT = 'mb';

/** The memory-cache field's text for a stored capacity such as "100mb". */
export function megabyteText(capacity: unknown): string {
  const text = typeof capacity === 'string' ? capacity.replace(UNIT, '') : '';
  return text === '' ? MEGABYTE_FIELD_INITIAL : text;
}

/** The field's text after the user's edit (digits only) and the capacity it stores. */
export function megabyteEdit(typed: string): { text: string; capacity: string } {
  const digits = typed.replace(/[^0-9]/g, '');
  return { text: digits, capacity: `${digits === '' ? '0' : digits}${UNIT}` };
}

/** A copy of the record as it stands, so an edit made while a save is in flight cannot reach it. */
export function snapshot(record: BellConfigPayload): BellConfigPayload {
  return JSON.parse(JSON.stringify(record)) as BellConfigPayload;
}
