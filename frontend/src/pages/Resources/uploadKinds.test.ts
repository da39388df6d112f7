import { describe, expect, it } from 'vitest';
import { NO_CARD_IN_PNG } from './cardReader';
import { PNG_SIGNATURE } from './pngTextChunks';
import { cardUpload, checkWorldText } from './uploadKinds';

const t = (key: string) => `<${key}>`;
const utf8 = (text: string) => new TextEncoder().encode(text);

describe('checking a world file before import', () => {
  it.each([
    ['a leading byte-order mark', '\uFEFF{"name":"Lore","entries":[{}]}', 'Lore'],
    ['no name', '{"entries":{"0":{}}}', 'w.json'],
  ])('passes with %s', (_, text, name) => {
    expect(checkWorldText(text, 'w.json', t)).toBe(name);
  });

  it.each([
    ['no entries', '{"name":"x"}'],
    ['an empty list', '{"entries":[]}'],
    ['an empty map', '{"entries":{}}'],
    ['a JSON value that is no object', '[1,2]'],
  ])('refuses %s', (_, text) => {
    expect(() => checkWorldText(text, 'w.json', t)).toThrow('<resources.noEntriesDetected>');
  });

  it("refuses text that is not JSON with the parser's own message", () => {
    expect(() => checkWorldText('{oops', 'w.json', t)).toThrow(SyntaxError);
  });
});

describe('checking a card before import', () => {
  it('takes a JSON card file (the launcher refuses it later, by its extension)', async () => {
    expect(await cardUpload.check(utf8('{"data":{"name":"Alice"}}'), 'alice.json', t)).toBe('Alice');
  });

  it.each([
    ['a card without a name', utf8('{"data":{"description":"x"}}'), '<resources.noValidCardData>'],
    ['a PNG without card data', new Uint8Array([...PNG_SIGNATURE, 0, 0, 0, 0, 73, 69, 78, 68, 0, 0, 0, 0]), NO_CARD_IN_PNG],
  ])('refuses %s', async (_, bytes, message) => {
    await expect(cardUpload.check(bytes, 'x.png', t)).rejects.toThrow(message);
  });
});
