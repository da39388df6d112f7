// What the card viewer shows of a read card. Card editors disagree on key
// names and on where the embedded book sits, so each value is picked from
// the places those editors use.
import type { CharacterCard } from './cardReader';
import { FORMAT_FIELD, FORMAT_VERSION_FIELD, FORMAT_VERSION_FIELD_CAMEL } from './cardFormatFields';
import { cardEntryRow, type EntryRow } from './entryRows';
import { getByPath, pickPath } from './objectPath';

export type BookSource = 'character_book' | 'worldInfo' | 'none';

export interface CardBook {
  source: BookSource;
  /** "" when the book has no name; null when there is no book. */
  name: string | null;
  count: number;
  entries: EntryRow[];
}

export interface CardDetails {
  title: string;
  author: string;
  /** The creation time in zh-CN form, the stored text when unparsable, "" when unknown. */
  createDate: string;
  cardFormat: string;
  cardFormatVersion: string;
  description: string;
  tags: string[];
  book: CardBook;
}

const MAX_TAGS = 30;
const BOOK_PATHS = ['data.character_book', 'data.characterBook', 'raw.data.character_book', 'raw.data.characterBook'];
const asText = (value: unknown): string => (value === undefined || value === null ? '' : String(value));
const under = (paths: string[], key: string) => paths.map((p) => `${p}.${key}`);

function createDate(card: CharacterCard): string {
  const value = pickPath(card, [
    'data.create_date',
    'data.createDate',
    'raw.create_date',
    'createDate',
    'data.create_time',
    'data.createTime',
  ]);
  if (typeof value === 'number' && Number.isFinite(value)) return new Date(value).toLocaleString('zh-CN');
  if (typeof value === 'string' && value.trim()) {
    const time = Date.parse(value);
    return Number.isNaN(time) ? value : new Date(time).toLocaleString('zh-CN');
  }
  return '';
}

function tags(card: CharacterCard): string[] {
  const value = card.data?.tags;
  if (Array.isArray(value)) return value.slice(0, MAX_TAGS).map(asText);
  if (typeof value !== 'string') return [];
  return value
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean)
    .slice(0, MAX_TAGS);
}

function book(card: CharacterCard): CardBook {
  if (pickPath(card, BOOK_PATHS)) {
    const entries = pickPath(card, under(BOOK_PATHS, 'entries'), []);
    const list = Array.isArray(entries) ? entries : [];
    return {
      source: 'character_book',
      name: asText(pickPath(card, under(BOOK_PATHS, 'name'))),
      count: list.length,
      entries: list.map(cardEntryRow),
    };
  }
  const world = card.worldInfo;
  const worldName = asText(getByPath(world, 'name') || getByPath(world, 'worldName'));
  if (world && (world.entries.length > 0 || worldName)) {
    const entries = pickPath(card, ['worldInfo.entries', 'raw.worldInfo.entries'], []);
    return {
      source: 'worldInfo',
      name: worldName,
      count: world.entries.length,
      entries: (Array.isArray(entries) ? entries : []).map(cardEntryRow),
    };
  }
  return { source: 'none', name: null, count: 0, entries: [] };
}

export function cardDetails(card: CharacterCard, fileName: string): CardDetails {
  const description = pickPath(card, ['data.description', 'description', 'raw.data.description', 'raw.description']);
  return {
    title: card.name || asText(getByPath(card, 'data.name')) || fileName,
    author: asText(getByPath(card, 'data.creator')),
    createDate: createDate(card),
    cardFormat: asText(pickPath(card, [FORMAT_FIELD, `raw.${FORMAT_FIELD}`, `data.${FORMAT_FIELD}`])),
    cardFormatVersion: asText(
      pickPath(card, [
        FORMAT_VERSION_FIELD,
        FORMAT_VERSION_FIELD_CAMEL,
        `raw.${FORMAT_VERSION_FIELD}`,
        `raw.${FORMAT_VERSION_FIELD_CAMEL}`,
      ]),
    ),
    description: typeof description === 'string' ? description : '',
    tags: tags(card),
    book: book(card),
  };
}
