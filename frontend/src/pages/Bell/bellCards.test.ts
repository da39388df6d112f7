import { describe, expect, it } from 'vitest';
import zhCN from '@/i18n/zh-CN';
import enUS from '@/i18n/en-US';
import { zhOnlyKeyPaths } from '@/i18n/keys';
import { BELL_CARDS, groupFields, initialCollapsed, say, type Field, type Words } from './bellCards';
import { valueAt } from './bellRecord';
import defaults from './testdata/defaultOptions.json';

// Objects are walked into; lists and plain values are one option each.
function optionPaths(node: Record<string, unknown>, prefix = ''): string[] {
  return Object.entries(node).flatMap(([key, value]) => {
    const path = prefix ? `${prefix}.${key}` : key;
    const isRecord = typeof value === 'object' && value !== null && !Array.isArray(value);
    return isRecord ? optionPaths(value as Record<string, unknown>, path) : [path];
  });
}

const fields = BELL_CARDS.flatMap((card) => card.fields);

function catalogueText(catalogue: object, key: string): unknown {
  return key.split('.').reduce<unknown>((node, step) => (node as Record<string, unknown> | undefined)?.[step], catalogue);
}

function wordsOf(field: Field): Words[] {
  const control = field.control as Record<string, unknown>;
  const options = (control.options as { label: Words }[] | undefined) ?? [];
  const keys = ['placeholder', 'hint', 'line', 'unit'].map((k) => control[k] as Words | undefined);
  return [field.label, field.heading, ...keys, ...options.map((o) => o.label)].filter((w): w is Words => w !== undefined);
}

describe('the cards', () => {
  it('edit every option of the record, each with exactly one control', () => {
    const edited = fields.map((field) => field.path);
    expect(new Set(edited).size).toBe(edited.length);
    expect([...edited].sort()).toEqual(optionPaths(defaults).sort());
  });

  it('show a field only under a switch of its own card that exists in the record', () => {
    for (const card of BELL_CARDS) {
      const switches = new Set(card.fields.filter((f) => ['switch', 'pill'].includes(f.control.kind)).map((f) => f.path));
      for (const field of card.fields.filter((f) => f.shownWhen)) {
        expect(switches.has(field.shownWhen!), `${field.path} under ${field.shownWhen}`).toBe(true);
        expect(typeof valueAt(defaults, field.shownWhen!)).toBe('boolean');
      }
    }
  });

  it('name only texts both catalogues hold, except the ones kept in Chinese', () => {
    const keys = [...BELL_CARDS.flatMap((card) => [card.heading, card.line]), ...fields.flatMap(wordsOf)].filter(
      (words): words is string => typeof words === 'string',
    );
    const chineseOnly = new Set(zhOnlyKeyPaths);
    const missing = keys.filter(
      (key) => typeof catalogueText(zhCN, key) !== 'string' || (!chineseOnly.has(key) && typeof catalogueText(enUS, key) !== 'string'),
    );
    expect(missing).toEqual([]);
  });

  it('open with only the network card expanded', () => {
    expect(BELL_CARDS.map((c) => c.id)).toEqual([
      'network', 'security', 'ssl', 'cors', 'proxy', 'thumbnail', 'performance', 'logging', 'other',
    ]);
    expect(Object.entries(initialCollapsed()).filter(([, closed]) => !closed).map(([id]) => id)).toEqual(['network']);
  });

  it('compose the thumbnail format labels from the catalogue', () => {
    const format = fields.find((f) => f.path === 'thumbnails.format')!;
    const t = (key: string) => catalogueText(zhCN, key) as string;
    const labels = format.control.kind === 'choice' ? format.control.options.map((o) => say(o.label, t)) : [];
    expect(labels).toEqual(['JPEG (默认)', 'PNG', 'WebP (推荐)']);
  });
});

describe('the layout of a card', () => {
  const field = (path: string, kind: Field['control']['kind'], extra: Partial<Field> = {}) =>
    ({ path, control: { kind }, ...extra }) as Field;

  it('drops hidden fields, groups neighbours of a kind and starts a group at each sub-heading', () => {
    const groups = groupFields(
      [
        field('a', 'switch'),
        field('b', 'text', { shownWhen: 'a' }),
        field('c', 'number'),
        field('d', 'pill'),
        field('e', 'pill'),
        field('f', 'list'),
        field('g', 'list'),
        field('h', 'pill', { heading: 'x' }),
      ],
      (path) => path !== 'a',
    );
    expect(groups.map((g) => [g.kind, g.fields.map((f) => f.path).join('')])).toEqual([
      ['switches', 'a'],
      ['grid', 'c'],
      ['pills', 'de'],
      ['wide', 'f'],
      ['wide', 'g'],
      ['pills', 'h'],
    ]);
    expect(groups.at(-1)!.heading).toBe('x');
  });
});
