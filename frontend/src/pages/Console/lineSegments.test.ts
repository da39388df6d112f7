import { describe, expect, it } from 'vitest';
import { lineSegments, lineTime, nearBottom } from './lineSegments';

describe('lineSegments', () => {
  it.each([
    ['', []],
    ['no address here', [{ kind: 'text', content: 'no address here' }]],
    [
      'Listening on http://127.0.0.1:8000.',
      [
        { kind: 'text', content: 'Listening on ' },
        { kind: 'link', content: 'http://127.0.0.1:8000' },
        { kind: 'text', content: '.' },
      ],
    ],
    [
      'see "https://a.example/x"<b>',
      [
        { kind: 'text', content: 'see "' },
        { kind: 'link', content: 'https://a.example/x' },
        { kind: 'text', content: '"<b>' },
      ],
    ],
    [
      '(http://a.example/p).',
      [
        { kind: 'text', content: '(' },
        { kind: 'link', content: 'http://a.example/p)' },
        { kind: 'text', content: '.' },
      ],
    ],
    [
      'http://a.example http://b.example/?q=1!',
      [
        { kind: 'link', content: 'http://a.example' },
        { kind: 'text', content: ' ' },
        { kind: 'link', content: 'http://b.example/?q=1' },
        { kind: 'text', content: '!' },
      ],
    ],
    ['ftp://a.example javascript:alert(1)', [{ kind: 'text', content: 'ftp://a.example javascript:alert(1)' }]],
  ])('cuts %j', (text, expected) => {
    expect(lineSegments(text)).toEqual(expected);
  });
});

describe('lineTime and nearBottom', () => {
  it('shows local time with two digits each', () => {
    expect(lineTime(new Date(2024, 0, 2, 3, 4, 5).getTime())).toBe('[03:04:05]');
    expect(lineTime(new Date(2024, 0, 2, 23, 59, 9).getTime())).toBe('[23:59:09]');
  });

  it('counts the last 32 pixels as the bottom', () => {
    expect(nearBottom({ scrollTop: 468, clientHeight: 500, scrollHeight: 1000 })).toBe(true);
    expect(nearBottom({ scrollTop: 467, clientHeight: 500, scrollHeight: 1000 })).toBe(false);
  });
});
