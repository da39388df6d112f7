import { describe, expect, it } from 'vitest';
import { chatDateFromName, chatFileLabel, formatChatText, formatSize, newestFirst, splitChatKey } from './format';

describe('sizes', () => {
  it.each([
    [undefined, '0 B'],
    [null, '0 B'],
    [NaN, '0 B'],
    [-5, '0 B'],
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024, '5.0 MB'],
    [3 * 1024 ** 4, '3072.0 GB'],
  ])('%s → %s', (size, text) => {
    expect(formatSize(size)).toBe(text);
  });
});

describe('chat file names', () => {
  it.each([
    ['Alice - 2024-5-3 @9h 5m 12s 345ms.jsonl', '2024-5-3 09:05', 'Alice · 2024-5-3 09:05'],
    ['Bob-2024-11-23@14h30m.JSONL', '2024-11-23 14:30', 'Bob · 2024-11-23 14:30'],
    ['A - B - 2023-01-02 @10h 00m.jsonl', '2023-01-02 10:00', 'A - B · 2023-01-02 10:00'],
    ['notes.jsonl', '', 'notes'],
    ['2024-5-3 @9h 5m.jsonl', '2024-5-3 09:05', '2024-5-3 @9h 5m'],
  ])('%s', (name, date, label) => {
    expect([chatDateFromName(name), chatFileLabel(name)]).toEqual([date, label]);
  });
});

describe('chat message text', () => {
  it('escapes markup before it adds bold, italics and line breaks', () => {
    expect(formatChatText('<img src=x onerror=alert(1)> & **bold**\n*it\nalic*')).toBe(
      '&lt;img src=x onerror=alert(1)&gt; &amp; <strong>bold</strong><br><em>it<br>alic</em>',
    );
  });

  // Markup inside the emphasis: the page shows it as the words typed, in a strong or em element of its own.
  it.each([
    ['**<script>alert(1)</script>**', 'strong', '<script>alert(1)</script>'],
    ['*<img src=x onerror=alert(1)>*', 'em', '<img src=x onerror=alert(1)>'],
    ['**<iframe src="x"></iframe>**', 'strong', '<iframe src="x"></iframe>'],
  ])('%s shows as text', (text, element, shown) => {
    const host = document.createElement('div');
    host.innerHTML = formatChatText(text);
    expect(host.querySelector('script, img, iframe')).toBeNull();
    expect(host.firstElementChild?.tagName.toLowerCase()).toBe(element);
    expect(host.textContent).toBe(shown);
  });
});

describe('list rules', () => {
  it('sorts newest first and keeps the name order for equal or missing times', () => {
    const files = [
      { fileName: 'a.png', size: 1, modifiedMs: 5 },
      { fileName: 'b.png', size: 1, modifiedMs: null },
      { fileName: 'c.png', size: 1, modifiedMs: 9 },
      { fileName: 'd.png', size: 1, modifiedMs: 5 },
    ];
    expect(newestFirst(files).map((f) => f.fileName)).toEqual(['c.png', 'a.png', 'd.png', 'b.png']);
  });

  it('splits a chat key at its first "::"', () => {
    expect(splitChatKey('Alice::odd::name.jsonl')).toEqual({ charFolder: 'Alice', fileName: 'odd::name.jsonl' });
  });
});
