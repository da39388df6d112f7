// World-book entries as the viewers list them. Cards and world files come
// from many editors, each with its own key names, so every field is looked
// up under the names those editors use.
import { isRecord, pickPath } from './objectPath';

/** One collapsible row: `enabled` null is "unknown", `insertionOrder` null is "none". */
export interface EntryRow {
  keys: string[];
  comment: string;
  content: string;
  enabled: boolean | null;
  position: string;
  insertionOrder: string | number | null;
}

const POSITION_KEYS: Record<string, string> = {
  before_char: 'resources.positionBeforeChar',
  '0': 'resources.positionBeforeChar',
  after_char: 'resources.positionAfterChar',
  '1': 'resources.positionAfterChar',
  '2': 'resources.positionAfterAN',
  after_author: 'resources.positionAfterAN',
  before_example: 'resources.positionBeforeExample',
  after_example: 'resources.positionAfterExample',
  before_prompt: 'resources.positionBeforePrompt',
  after_prompt: 'resources.positionAfterPrompt',
  before_author: 'resources.positionBeforeAuthor',
  at_depth: 'resources.positionAtDepth',
};

/** The catalogue text of a known position, the value itself otherwise, "—" for none. */
export function positionLabel(position: string, t: (key: string) => string): string {
  if (position === '') return '—';
  const key = POSITION_KEYS[position.toLowerCase()];
  return key ? t(key) : position;
}

const asText = (value: unknown): string => (value === undefined || value === null ? '' : String(value));
const orderOf = (value: unknown) => (typeof value === 'number' || typeof value === 'string' ? value : null);

function splitAtCommas(text: string): string[] {
  return text
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean);
}

function keyList(value: unknown): string[] {
  if (Array.isArray(value)) return value.map((v) => asText(v).trim()).filter(Boolean);
  return typeof value === 'string' ? splitAtCommas(value) : [];
}

function enabledOf(value: unknown): boolean | null {
  if (typeof value === 'boolean') return value;
  if (typeof value === 'number') return value !== 0;
  if (typeof value === 'string') {
    const word = value.trim().toLowerCase();
    if (word === 'true') return true;
    if (word === 'false') return false;
  }
  return null;
}

/** An entry of a card's embedded book (the card viewer's reading). */
export function cardEntryRow(entry: unknown): EntryRow {
  return {
    keys: keyList(pickPath(entry, ['keys', 'key', 'keywords'])),
    insertionOrder: orderOf(pickPath(entry, ['insertion_order', 'insertionOrder'])),
    enabled: enabledOf(pickPath(entry, ['enabled', 'is_enabled', 'isEnabled'])),
    position: asText(pickPath(entry, ['position'])),
    comment: asText(pickPath(entry, ['comment'])),
    content: asText(pickPath(entry, ['content'])),
  };
}

function worldEnabled(entry: Record<string, unknown>): boolean | null {
  if (typeof entry.enabled === 'boolean') return entry.enabled;
  if (typeof entry.disable === 'boolean') return !entry.disable;
  return 'enabled' in entry ? entry.enabled !== false : null;
}

/** An entry of a stored world file (the world-info viewer's reading). */
export function worldEntryRow(value: unknown): EntryRow {
  const entry = isRecord(value) ? value : {};
  const keys = Array.isArray(entry.key) ? entry.key : Array.isArray(entry.keys) ? entry.keys : entry.key;
  return {
    keys: keyList(keys),
    comment: asText(entry.comment ?? entry.name),
    content: asText(entry.content),
    enabled: worldEnabled(entry),
    position: asText(entry.position ?? 'before_char'),
    insertionOrder: orderOf(entry.insertion_order ?? entry.insertionOrder),
  };
}

/** The entries of a world file: a list as it is, a map by its values (numeric keys first, in order). */
export function worldEntries(entries: unknown): unknown[] {
  if (Array.isArray(entries)) return entries;
  if (!isRecord(entries)) return [];
  const keys = Object.keys(entries);
  const numeric = keys.filter((k) => /^\d+$/.test(k)).sort((a, b) => Number(a) - Number(b));
  const others = keys.filter((k) => !/^\d+$/.test(k));
  return [...numeric, ...others].map((k) => entries[k]);
}
