import { describe, expect, it } from 'vitest';
import { archiveAddress, folderOf, formatDate, nodeWarningFor, readBellPackage, releaseState } from './versionRules';

const ARCHIVE = 'https://github.com/MossBell/MossBell/archive/refs/tags/1.17.0.zip';
const bytes = (text: string) => [...new TextEncoder().encode(text)];

describe('the Node.js check before an install', () => {
  it.each([
    ['1.17.0', 'v18.20.4', { current: 'v18.20.4' }],
    ['v1.17.0', 'v18.20.4', { current: 'v18.20.4' }],
    ['2.0.1', '19.9.0', { current: '19.9.0' }],
    ['1.17.0', 'v20.11.1', null],
    ['1.17.0', 'v22.0.0', null],
    ['1.16.0', 'v18.20.4', null],
    ['1.17', 'v18.20.4', null],
    ['nightly', 'v18.20.4', null],
    ['1.17.0', null, { current: null }],
    ['1.17.0', '', { current: null }],
    ['1.17.0', 'unreadable', { current: 'unreadable' }],
  ])('tag %s with cached Node.js %s', (tag, version, expected) => {
    expect(nodeWarningFor(tag, version === null ? null : { version })).toEqual(expected);
  });
});

describe('the archive address', () => {
  it.each([
    ['accelerator off', { enable: false, url: 'https://acc.example/' }, ARCHIVE, null],
    ['accelerator on without a url', { enable: true, url: '' }, ARCHIVE, null],
    ['url ending with /', { enable: true, url: 'https://acc.example/' }, `https://acc.example/${ARCHIVE}`, 'https://acc.example/'],
    ['url without the /', { enable: true, url: 'https://acc.example' }, `https://acc.example/${ARCHIVE}`, 'https://acc.example/'],
    ['no settings', null, ARCHIVE, null],
  ])('%s', (_, proxy, url, prefix) => {
    expect(archiveAddress('1.17.0', proxy)).toEqual({ url, prefix });
  });
});

describe('a picked package.json', () => {
  it.each([
    ['C:\\MB\\package.json', 'C:\\MB'],
    ['/home/u/MB/package.json', '/home/u/MB'],
    ['D:\\games\\a/b\\package.json', 'D:\\games\\a/b'],
    ['package.json', ''],
  ])('%s lies in %s', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });

  it.each([
    ['the served application', '{"name":"MossBell","version":"1.16.0"}', { version: '1.16.0' }],
    ['no version', '{"name":"mossbell"}', { version: 'unknown' }],
    ['a version that is no text', '{"name":"mossbell","version":3}', { version: 'unknown' }],
    ['another package', '{"name":"express","version":"4.0.0"}', null],
    ['no name', '{"version":"1.0.0"}', null],
    ['a JSON list', '[1]', null],
  ])('%s', (_, text, expected) => {
    expect(readBellPackage(bytes(text))).toEqual(expected);
  });

  it('refuses bytes that are not UTF-8 or not JSON', () => {
    expect(() => readBellPackage([0xff, 0xfe, 0x7b])).toThrow();
    expect(() => readBellPackage(bytes('{"name": mossbell}'))).toThrow();
  });
});

describe('dates and release rows', () => {
  it('shows dates the Chinese way in local time', () => {
    const local = new Date(2026, 1, 14, 15, 7).toISOString();
    expect(formatDate(local)).toBe('2026/02/14 15:07');
    expect(formatDate('not a date')).toBe('not a date');
  });

  it('offers install, dependency install or switch from the installed list', () => {
    const installed = [
      { version: '1.16.0', hasNodeModules: true, isLink: false },
      { version: '1.15.0', hasNodeModules: false, isLink: false },
    ];
    expect(releaseState('1.16.0', installed)).toEqual({ buttons: 'switch', installed: true });
    expect(releaseState('1.15.0', installed)).toEqual({ buttons: 'installDeps', installed: true });
    expect(releaseState('1.14.0', installed)).toEqual({ buttons: 'install', installed: false });
  });
});
