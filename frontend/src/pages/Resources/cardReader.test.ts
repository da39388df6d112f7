import { describe, expect, it } from 'vitest';
import { formatFields } from './cardFormatFields';
import { NO_CARD_IN_PNG, NOT_JSON, normalizeWorldBook, readCharacterCard, readWorldBook } from './cardReader';
import { getByPath, pickPath } from './objectPath';
import { INFLATED_TEXT_LIMIT, NOT_A_PNG, PNG_SIGNATURE, readPngTextChunks } from './pngTextChunks';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(data: Uint8Array): number {
  let c = 0xffffffff;
  for (const byte of data) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
const utf8 = (text: string) => new TextEncoder().encode(text);
const base64 = (data: Uint8Array) => btoa(String.fromCharCode(...data));
async function deflate(text: string | Uint8Array): Promise<Uint8Array> {
  const stream = new CompressionStream('deflate');
  const writer = stream.writable.getWriter();
  void writer.write(typeof text === 'string' ? utf8(text) : new Uint8Array(text));
  void writer.close();
  const parts: number[] = [];
  const reader = stream.readable.getReader();
  for (let r = await reader.read(); !r.done; r = await reader.read()) parts.push(...r.value);
  return new Uint8Array(parts);
}

// A PNG made of the given chunks (type, data), each with a correct CRC unless
// `badCrc`; the image chunks are there so the text chunks sit where real files put them.
function chunk(type: string, data: Uint8Array | string, badCrc = false): Uint8Array {
  const body = typeof data === 'string' ? new TextEncoder().encode(data) : data;
  const out = new Uint8Array(12 + body.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, body.length);
  out.set(new TextEncoder().encode(type), 4);
  out.set(body, 8);
  view.setUint32(8 + body.length, (crc32(out.subarray(4, 8 + body.length)) ^ (badCrc ? 1 : 0)) >>> 0);
  return out;
}
const concat = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) (out.set(p, at), (at += p.length));
  return out;
};
const ihdr = chunk('IHDR', new Uint8Array([0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0]));
const idat = chunk('IDAT', await deflate(new Uint8Array([0, 0, 0, 0, 0])));
const iend = chunk('IEND', new Uint8Array());
const png = (...texts: Uint8Array[]) => concat(new Uint8Array(PNG_SIGNATURE), ihdr, ...texts, idat, iend);
const bytes = (...parts: (string | number[] | Uint8Array)[]) =>
  concat(...parts.map((p) => (typeof p === 'string' ? new TextEncoder().encode(p) : new Uint8Array(p))));

const b64 = (value: unknown) => base64(utf8(JSON.stringify(value)));
const alice = { ...formatFields('chara_card_v2', '2.0'), data: { name: 'Alice', tags: ['a'] } };
const bob = { name: 'Bob' };
const tEXt = (keyword: string, text: string, badCrc = false) => chunk('tEXt', bytes(keyword, [0], text), badCrc);
const zTXt = async (keyword: string, text: string) => chunk('zTXt', bytes(keyword, [0, 0], await deflate(text)));
const iTXt = async (keyword: string, text: string, compressed: boolean) =>
  chunk('iTXt', bytes(keyword, [0, compressed ? 1 : 0, 0], 'en', [0], '', [0], compressed ? await deflate(text) : text));

// The compressed chunks, made once up front: the compressor only answers asynchronously.
const zTXtTwo = await zTXt('ccv3', 'two');
const iTXtThree = await iTXt('x', 'three', true);
const iTXtFour = await iTXt('y', 'four', false);
const cutStream = (await deflate('x'.repeat(500))).subarray(0, 8);
const aliceITXt = await iTXt('chara', JSON.stringify(alice), true);

describe('the PNG text chunk reader', () => {
  const valid = png(tEXt('chara', b64(alice)));
  it.each([
    ['a valid card', valid, [b64(alice)]],
    ['all three chunk kinds, in file order', png(tEXt('chara', 'one'), zTXtTwo, iTXtThree, iTXtFour), ['one', 'two', 'three', 'four']],
    ['a bad CRC (never checked)', png(tEXt('chara', 'kept', true)), ['kept']],
    ['a file cut inside its text chunk', valid.subarray(0, valid.length - idat.length - iend.length - 5), []],
    ['a negative length', concat(new Uint8Array(PNG_SIGNATURE), ihdr, bytes([0xff, 0xff, 0xff, 0xff], 'tEXt', 'chara', [0], 'x', [0, 0, 0, 0])), []],
    ['a tEXt without a zero byte, or ending on it', png(tEXt('nozero', ''), chunk('tEXt', 'plain')), []],
    ['a zTXt whose stream is broken', png(chunk('zTXt', bytes('k', [0, 0], [1, 2, 3, 4, 5]))), []],
    ['a zTXt cut short', png(chunk('zTXt', bytes('k', [0, 0], cutStream))), []],
    ['text after IEND', concat(valid, tEXt('late', 'late')), [b64(alice)]],
  ])('%s', async (_, file, texts) => {
    expect(await readPngTextChunks(file)).toEqual(texts);
  });

  // Texts of these many bytes, compressed; the reader keeps the lengths of the texts it gives.
  const half = INFLATED_TEXT_LIMIT / 2;
  it.each([
    ['one compressed text over the limit is dropped', [INFLATED_TEXT_LIMIT + 1], []],
    ['a compressed text past what the earlier ones left is dropped; one that fills it exactly is read', [half, half + 1, half], [half, half]],
  ])('%s', async (_, sizes, read) => {
    const compressed = await Promise.all(sizes.map((size, i) => (i % 2 ? iTXt('y', 'x'.repeat(size), true) : zTXt('k', 'x'.repeat(size)))));
    const texts = await readPngTextChunks(png(...compressed, tEXt('plain', 'kept')));
    expect(texts.map((text) => text.length)).toEqual([...read, 4]);
  }, 30_000); // megabytes of text, packed and unpacked

  it('refuses what is not a PNG', async () => {
    await expect(readPngTextChunks(bytes('GIF89a'))).rejects.toThrow(NOT_A_PNG);
  });
});

describe('reading a character card', () => {
  it.each([
    ['base64 in a chara tEXt', png(tEXt('chara', b64(alice))), 'Alice'],
    ['chara and ccv3: the first that parses', png(tEXt('chara', b64(alice)), tEXt('ccv3', b64(bob))), 'Alice'],
    ['a text naming a priority word beats an earlier one that does not', png(tEXt('a', JSON.stringify(bob)), tEXt('b', JSON.stringify({ name: 'Chara' }))), 'Chara'],
    ['a text that does not parse is passed over', png(tEXt('chara', 'chara: not json'), tEXt('x', b64(bob))), 'Bob'],
    ['URL-safe base64 without padding', png(tEXt('chara', b64({ name: 'Ünï?>' }).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, ''))), 'Ünï?>'],
    ['a compressed iTXt', png(aliceITXt), 'Alice'],
    ['a JSON file', bytes('\uFEFF', JSON.stringify(alice)), 'Alice'],
    ['a base64 file', bytes(b64(bob)), 'Bob'],
  ])('%s', async (_, file, name) => {
    expect((await readCharacterCard(file)).name).toBe(name);
  });

  it('reads a blob the same as its bytes', async () => {
    const card = await readCharacterCard(new Blob([png(tEXt('chara', b64(alice)))]));
    expect([card.name, card.cardFormat, card.cardFormatVersion, card.tags]).toEqual(['Alice', 'chara_card_v2', '2.0', ['a']]);
  });

  it.each([
    ['a PNG without text chunks', png(), NO_CARD_IN_PNG],
    ['a truncated PNG', png(tEXt('chara', b64(alice))).subarray(0, 40), NO_CARD_IN_PNG],
    ['a file that is neither PNG nor JSON', bytes('hello'), NOT_JSON],
    ['an empty file', bytes(''), NOT_JSON],
  ])('fails on %s', async (_, file, message) => {
    await expect(readCharacterCard(file)).rejects.toThrow(message);
  });

  it('wraps a bare JSON value: the number 5 gives a card with an empty name', async () => {
    const card = await readCharacterCard(png(tEXt('chara', '5')));
    expect(card.raw).toEqual({ value: 5 });
    expect(card.name).toBe('');
  });

  it('takes data first, then the card itself, and only non-empty strings', async () => {
    const card = await readCharacterCard(
      bytes(JSON.stringify({ name: 'Outer', first_mes: 'hi', data: { name: '', description: 7, mes_example: 'ex' }, tags: ['x', 3] })),
    );
    expect([card.name, card.description, card.firstMessage, card.exampleMessages, card.tags]).toEqual(['Outer', '', 'hi', 'ex', ['x']]);
  });

  it('finds the lore book under data.extensions.world', async () => {
    const book = { name: 'Lore', entries: [{ keys: ['k'], content: 'c', enabled: false }, 'junk'] };
    const card = await readCharacterCard(bytes(JSON.stringify({ data: { name: 'A', extensions: { world: book } } })));
    expect(card.worldInfo?.name).toBe('Lore');
    expect(card.worldInfo?.entries.map((e) => [e.keys, e.enabled])).toEqual([[['k'], false]]);
  });
});

describe('reading a world book', () => {
  it('the file itself is the book; an entries map gives no normalised entries', async () => {
    const book = await readWorldBook(new Blob([JSON.stringify({ title: 'W', entries: { 1: { content: 'x' } } })]));
    expect([book.name, book.entryCount, book.raw.entries]).toEqual(['W', 0, { 1: { content: 'x' } }]);
  });

  it('normalises entries: non-finite numbers dropped, enabled unless false', () => {
    const book = normalizeWorldBook({ entries: [{ uid: 'u', order: Infinity, depth: 4, position: 'at_depth', enabled: 0 }] });
    const [entry] = book.entries;
    expect([entry.uid, entry.order, entry.depth, entry.position, entry.enabled, entry.keys]).toEqual(['u', undefined, 4, 'at_depth', true, []]);
  });
});

describe('getByPath and pickPath', () => {
  const object = { a: { b: [{ c: 1 }, null] }, list: [5], s: 'text' };
  it.each([
    ['a.b[0].c', 1],
    ['a..b.0.c', 1],
    ['a.b[1]', null],
    ['a.b[2].c', 'fb'],
    ['list.x', 'fb'],
    ['s.length', 'fb'],
    ['a.constructor', 'fb'],
    ['', object],
  ])('%s', (path, expected) => {
    expect(getByPath(object, path, 'fb')).toEqual(expected);
  });

  it('picks the first path holding something other than null', () => {
    expect(pickPath(object, ['a.b[1]', 'missing', 'list[0]'], 'fb')).toBe(5);
    expect(pickPath(object, ['a.b[1]', 'missing'], 'fb')).toBe('fb');
  });
});
