import { describe, expect, it } from 'vitest';
import { cardDetails } from './cardDetails';
import { formatFields } from './cardFormatFields';
import { normalizeCard } from './cardReader';
import { cardEntryRow, positionLabel, worldEntryRow } from './entryRows';
import { worldDetails } from './worldDetails';

const labels = (key: string) => `<${key}>`;

describe('the card viewer', () => {
  it('shows the card fields from data, with the file name as the last title', () => {
    const details = cardDetails(
      normalizeCard({ ...formatFields('chara_card_v3', '3.0'), data: { creator: 'Kim', description: 'Hi <b>', tags: 'a, b,,c' } }),
      'x.png',
    );
    expect(details).toMatchObject({ title: 'x.png', author: 'Kim', cardFormat: 'chara_card_v3', cardFormatVersion: '3.0', description: 'Hi <b>', tags: ['a', 'b', 'c'], createDate: '' });
    expect(details.book.source).toBe('none');
  });

  it.each([
    ['a time in ms', { create_date: Date.UTC(2024, 0, 2, 3, 4, 5) }, new Date(Date.UTC(2024, 0, 2, 3, 4, 5)).toLocaleString('zh-CN')],
    ['a date text', { createDate: '2024-01-02T03:04:05Z' }, new Date('2024-01-02T03:04:05Z').toLocaleString('zh-CN')],
    ['a text that is not a date', { create_date: 'last spring' }, 'last spring'],
    ['a blank text', { create_date: '  ' }, ''],
  ])('create date from %s', (_, data, shown) => {
    expect(cardDetails(normalizeCard({ data }), 'x.png').createDate).toBe(shown);
  });

  it('cuts tags at 30', () => {
    const tags = Array.from({ length: 40 }, (_, i) => `t${i}`);
    expect(cardDetails(normalizeCard({ data: { tags } }), 'x.png').tags).toHaveLength(30);
  });

  it('prefers the character_book and reads its entries under their many names', () => {
    const card = normalizeCard({
      data: {
        character_book: {
          name: 'Book',
          entries: [
            { keys: [' k1 ', '', 'k2'], insertion_order: 3, enabled: 'FALSE ', position: 'after_char', comment: 'c' },
            { key: 'x, y', is_enabled: 0 },
            { keywords: ['z'], isEnabled: 'maybe' },
          ],
        },
      },
    });
    const { book } = cardDetails(card, 'x.png');
    expect([book.source, book.name, book.count]).toEqual(['character_book', 'Book', 3]);
    expect(book.entries.map((e) => [e.keys, e.enabled, e.insertionOrder])).toEqual([
      [['k1', 'k2'], false, 3],
      [['x', 'y'], false, null],
      [['z'], null, null],
    ]);
  });

  it('falls back to the lore book found elsewhere in the card', () => {
    const card = normalizeCard({ data: { extensions: { world: { name: 'W', entries: [{ keys: ['a'], enabled: true }] } } } });
    const { book } = cardDetails(card, 'x.png');
    expect([book.source, book.name, book.count, book.entries[0].enabled]).toEqual(['worldInfo', 'W', 1, true]);
  });
});

describe('the world-info viewer', () => {
  it('lists a map of entries numerically, then the other keys', () => {
    const details = worldDetails({ name: 'W', entries: { 10: { comment: 'ten' }, x: { comment: 'x' }, 2: { comment: 'two' }, 1: { name: 'one' } } }, 'w.json');
    expect(details.entries.map((e) => e.comment)).toEqual(['one', 'two', 'ten', 'x']);
    expect(details.title).toBe('W');
  });

  it('reads the original book of a converted file', () => {
    const details = worldDetails({ entries: [], originalData: { description: '', comment: 'note', entries: [{}] } }, 'w.json');
    expect([details.title, details.description, details.entries.length]).toEqual(['w.json', 'note', 1]);
  });

  it.each([
    ['enabled true', { enabled: true }, true],
    ['disable true, no enabled', { disable: true }, false],
    ['disable false', { disable: false }, true],
    ['enabled present but not boolean', { enabled: 'no' }, true],
    ['neither', {}, null],
  ])('status: %s', (_, entry, enabled) => {
    expect(worldEntryRow(entry).enabled).toBe(enabled);
  });

  it('keys from key, then keys, then a comma list; position defaults to before_char', () => {
    expect(worldEntryRow({ key: ['a'], keys: ['b'] }).keys).toEqual(['a']);
    expect(worldEntryRow({ key: 'a', keys: ['b'] }).keys).toEqual(['b']);
    expect(worldEntryRow({ key: 'a, ,b' }).keys).toEqual(['a', 'b']);
    expect(worldEntryRow({}).position).toBe('before_char');
    expect(cardEntryRow({}).position).toBe('');
  });
});

describe('position labels', () => {
  it.each([
    ['before_char', '<resources.positionBeforeChar>'],
    ['0', '<resources.positionBeforeChar>'],
    ['AFTER_AUTHOR', '<resources.positionAfterAN>'],
    ['2', '<resources.positionAfterAN>'],
    ['at_depth', '<resources.positionAtDepth>'],
    ['7', '7'],
    ['', '—'],
  ])('%s', (position, label) => {
    expect(positionLabel(position, labels)).toBe(label);
  });
});
