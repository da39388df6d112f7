// Character cards and world books read in the page: the launcher only moves
// bytes. A card is a PNG whose text chunk holds the card JSON (plain or
// base64), or that JSON on its own; either becomes one normalised model.
import { FORMAT_FIELD, FORMAT_VERSION_FIELD } from './cardFormatFields';
import { isRecord, type JsonRecord } from './objectPath';
import { decodeUtf8, hasPngSignature, readPngTextChunks } from './pngTextChunks';

export const NOT_JSON = '文件内容不是有效 JSON';
export const NO_CARD_IN_PNG = '未在 PNG 中找到可解析的角色卡 JSON';

export interface WorldEntry {
  raw: JsonRecord;
  uid?: number | string;
  keys: string[];
  secondaryKeys: string[];
  comment: string;
  content: string;
  enabled: boolean;
  order?: number;
  probability?: number;
  depth?: number;
  position?: number | string;
}

export interface WorldBook {
  raw: JsonRecord;
  name: string;
  entries: WorldEntry[];
  entryCount: number;
}

export interface CharacterCard {
  raw: JsonRecord;
  data: JsonRecord | null;
  name: string;
  description: string;
  personality: string;
  scenario: string;
  firstMessage: string;
  exampleMessages: string;
  creatorComment: string;
  avatar: string;
  tags: string[];
  cardFormat: string;
  cardFormatVersion: string;
  worldInfo: WorldBook | null;
}

export type CardInput = Uint8Array | Blob;

const PRIORITY_WORDS = ['chara', 'ccv3', 'character', 'card'];
const LOREBOOK_KEYS = ['character_book', 'worldbook', 'world_info', 'lorebook'];
const EXTENSION_LOREBOOK_KEYS = ['world', 'worldbook', 'character_book', 'lorebook'];

async function bytesOf(input: CardInput): Promise<Uint8Array> {
  return input instanceof Uint8Array ? input : new Uint8Array(await input.arrayBuffer());
}

/** A JSON text as an object; any other JSON value comes wrapped as {value}. */
export function parseJsonObject(text: string): JsonRecord | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  try {
    const value: unknown = JSON.parse(trimmed);
    return isRecord(value) ? value : { value };
  } catch {
    return null;
  }
}

/** Base64 (standard or URL-safe, padding optional) of a JSON text. */
export function parseBase64Json(text: string): JsonRecord | null {
  let compact = text.trim().replace(/\s+/g, '');
  if (!compact || !/^[A-Za-z0-9+/=_-]+$/.test(compact)) return null;
  compact = compact.replace(/-/g, '+').replace(/_/g, '/');
  const rest = compact.length % 4;
  if (rest === 1) return null;
  if (rest === 2) compact += '==';
  if (rest === 3) compact += '=';
  let binary: string;
  try {
    binary = atob(compact);
  } catch {
    return null;
  }
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return parseJsonObject(decodeUtf8(bytes));
}

function parseCardText(text: string): JsonRecord | null {
  return parseJsonObject(text) ?? parseBase64Json(text);
}

function priority(text: string): number {
  const lower = text.toLowerCase();
  const index = PRIORITY_WORDS.findIndex((word) => lower.includes(word));
  return index < 0 ? PRIORITY_WORDS.length : index;
}

/** The first chunk text that parses, those naming a card first (chunk order on ties). */
export async function findCardInPng(bytes: Uint8Array): Promise<JsonRecord> {
  const texts = await readPngTextChunks(bytes);
  const ordered = texts.map((text, index) => ({ text, index, rank: priority(text) }));
  ordered.sort((a, b) => a.rank - b.rank || a.index - b.index);
  for (const { text } of ordered) {
    const card = parseCardText(text);
    if (card) return card;
  }
  throw new Error(NO_CARD_IN_PNG);
}

export async function readCardObject(input: CardInput): Promise<JsonRecord> {
  const bytes = await bytesOf(input);
  if (hasPngSignature(bytes)) return findCardInPng(bytes);
  const card = parseCardText(decodeUtf8(bytes));
  if (!card) throw new Error(NOT_JSON);
  return card;
}

/** The card's lore book: a known key on the card, on its data, in its extensions; else the card itself. */
export function findLorebook(card: JsonRecord): JsonRecord {
  const data = isRecord(card.data) ? card.data : null;
  const firstRecord = (holder: JsonRecord | null, keys: string[]) =>
    holder ? keys.map((key) => holder[key]).find(isRecord) : undefined;
  const extensions = data ? data.extensions : card.extensions;
  return (
    firstRecord(card, LOREBOOK_KEYS) ??
    firstRecord(data, LOREBOOK_KEYS) ??
    firstRecord(isRecord(extensions) ? extensions : null, EXTENSION_LOREBOOK_KEYS) ??
    card
  );
}

const strings = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
const finite = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;
const numberOrString = (value: unknown): number | string | undefined =>
  typeof value === 'number' || typeof value === 'string' ? value : undefined;
const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The first key whose value is a non-empty string, in each holder in turn. */
function firstText(holders: (JsonRecord | null)[], keys: string[]): string {
  for (const holder of holders) {
    if (!holder) continue;
    for (const key of keys) {
      const value = holder[key];
      if (typeof value === 'string' && value.length > 0) return value;
    }
  }
  return '';
}

export function normalizeWorldEntry(raw: JsonRecord): WorldEntry {
  return {
    raw,
    uid: numberOrString(raw.uid),
    keys: strings(raw.keys),
    secondaryKeys: strings(raw.secondary_keys),
    comment: text(raw.comment),
    content: text(raw.content),
    enabled: raw.enabled !== false,
    order: finite(raw.order),
    probability: finite(raw.probability),
    depth: finite(raw.depth),
    position: numberOrString(raw.position),
  };
}

export function normalizeWorldBook(raw: JsonRecord): WorldBook {
  const entries = Array.isArray(raw.entries) ? raw.entries.filter(isRecord).map(normalizeWorldEntry) : [];
  return { raw, name: firstText([raw], ['name', 'title', 'world_name']), entries, entryCount: entries.length };
}

export function normalizeCard(raw: JsonRecord): CharacterCard {
  const data = isRecord(raw.data) ? raw.data : null;
  const pick = (...keys: string[]) => firstText([data, raw], keys);
  const dataTags = strings(data?.tags);
  const lorebook = findLorebook(raw);
  return {
    raw,
    data,
    name: pick('name'),
    description: pick('description'),
    personality: pick('personality'),
    scenario: pick('scenario'),
    firstMessage: pick('first_mes', 'firstMessage'),
    exampleMessages: pick('mes_example', 'example_messages'),
    creatorComment: pick('creator_notes', 'creatorcomment'),
    avatar: pick('avatar'),
    tags: dataTags.length > 0 ? dataTags : strings(raw.tags),
    cardFormat: text(raw[FORMAT_FIELD]),
    cardFormatVersion: text(raw[FORMAT_VERSION_FIELD]),
    worldInfo:
      Array.isArray(lorebook.entries) && lorebook.entries.length > 0 ? normalizeWorldBook(lorebook) : null,
  };
}

export async function readCharacterCard(input: CardInput): Promise<CharacterCard> {
  return normalizeCard(await readCardObject(input));
}

export async function readWorldBook(input: CardInput): Promise<WorldBook> {
  return normalizeWorldBook(findLorebook(await readCardObject(input)));
}
