import { describe, expect, it } from 'vitest';
import {
  adapterEntry,
  bracketed,
  preferredAdapter,
  progressText,
  rateTone,
  shownAdapters,
  timeoutPercent,
  unbracketed,
} from './networkLink';

const adapter = (over: Record<string, unknown>) => ({ name: 'eth0', desc: null, alias: null, is_up: true, is_virtual: false, ipv4: [], ipv6: [], ...over });

describe('shownAdapters and preferredAdapter', () => {
  it('drops adapters without addresses but keeps "default", and fills the gaps', () => {
    const shown = shownAdapters(
      [adapter({ name: 'lo0' }), adapter({ name: 'default' }), { name: '  ', ipv4: ['10.0.0.2'] }],
      'Adapter',
    );
    expect(shown.map((a) => [a.label, a.name])).toEqual([
      ['Adapter 1', 'default'],
      ['Adapter 2', 'IF-2'],
    ]);
    expect(shown[1]).toMatchObject({ is_up: true, is_virtual: false, ipv6: [], desc: null });
  });

  it('answers an empty list for a broken answer', () => {
    expect(shownAdapters(undefined, 'x')).toEqual([]);
    expect(shownAdapters({ ipv4: ['1.2.3.4'] }, 'x')).toEqual([]);
  });

  it.each([
    ['virtual first, physical second', [adapter({ is_virtual: true, ipv4: ['172.17.0.1'] }), adapter({ ipv4: ['192.0.2.5'] })], 1],
    ['virtual by name', [adapter({ name: 'VirtualBox Host', ipv4: ['192.0.2.1'] }), adapter({ ipv4: ['192.0.2.5'] })], 1],
    ['down adapter skipped', [adapter({ is_up: false, ipv4: ['192.0.2.1'] }), adapter({ ipv4: ['192.0.2.5'] })], 1],
    ['IPv6-only fallback', [adapter({ is_virtual: true, ipv4: ['172.17.0.1'] }), adapter({ ipv6: ['fe80::1'] })], 1],
    ['nothing real: first', [adapter({ is_virtual: true, ipv4: ['172.17.0.1'] })], 0],
  ])('%s', (_name, list, expected) => {
    expect(preferredAdapter(shownAdapters(list, 'A'))).toBe(expected);
  });

  it('lists only the families an adapter has in the drop-down', () => {
    const [both, v6, none] = shownAdapters(
      [adapter({ ipv4: ['192.0.2.5'], ipv6: ['fe80::1'] }), adapter({ ipv6: ['fe80::2'] }), adapter({ name: 'default' })],
      'A',
    );
    expect(adapterEntry(both, '-')).toBe('IPv4: 192.0.2.5 ｜ IPv6: fe80::1');
    expect(adapterEntry(v6, '-')).toBe('IPv6: fe80::2');
    expect(adapterEntry(none, 'Unavailable')).toBe('Unavailable');
  });
});

describe('address brackets', () => {
  it('brackets IPv6 once and strips them for the check', () => {
    expect(bracketed('2001:db8::1')).toBe('[2001:db8::1]');
    expect(bracketed('[2001:db8::1]')).toBe('[2001:db8::1]');
    expect(unbracketed('[2001:db8::1]')).toBe('2001:db8::1');
  });
});

describe('availability numbers', () => {
  it.each([
    [300, 1, 0, 'good'],
    [20, 5, 25, 'fair'],
    [20, 8, 40, 'poor'],
    [20, 2, 10, 'good'],
    [0, 0, 0, 'good'],
  ])('total %i timeout %i: %i%% %s', (total, timeout, percent, tone) => {
    expect(timeoutPercent(total, timeout)).toBe(percent);
    expect(rateTone(total, timeout)).toBe(tone);
  });

  it.each([
    [{ phase: 'start', proto: 'IPv4', ip: '203.0.113.1' }, '正在打开 IPv4 检测页面... (203.0.113.1)'],
    [{ phase: 'done', proto: 'IPv6', total: 300, timeout: 1 }, 'IPv6 检测完成：300 个节点，可用率 100%'],
    [{ phase: 'done', proto: 'IPv4', total: 20, timeout: 5 }, 'IPv4 检测完成：20 个节点，超时率 25%'],
    [{ phase: 'done', proto: 'IPv4', total: 0 }, 'IPv4 检测完成：0 个节点，超时率 0%'],
    [{ phase: 'error', proto: 'IPv4' }, 'IPv4 检测出错：未知错误'],
  ] as const)('progress %j', (event, text) => {
    expect(progressText(event)).toBe(text);
  });
});
