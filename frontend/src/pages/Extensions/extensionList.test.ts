import { describe, expect, it } from 'vitest';
import type { ExtensionInfo } from '@/bridge/records';
import {
  cacheKeyOf,
  canRepairGit,
  compareVersions,
  homePageOf,
  isCompatible,
  pageCount,
  pageOf,
  visibleExtensions,
} from './extensionList';
import { looksLikeRepository, wantsGitRepair } from './gitLinks';

function extension(id: string, fields: Partial<ExtensionInfo> = {}): ExtensionInfo {
  return { id, manifest: {}, dir_path: `/x/${id}`, enabled: true, is_system: false, scope: 'user', has_git: false, ...fields };
}

describe('the cache key of an installation', () => {
  it.each([
    [{ path: 'D:\\MB', version: '1.12.0' }, 'D:\\MB'],
    [{ path: '', version: '1.13.0' }, '1.13.0'],
  ])('%j caches under %s', (installation, key) => {
    expect(cacheKeyOf(installation)).toBe(key);
  });
});

describe('the shown list', () => {
  // Backend order: system entries first, as the catalogue walks the folders.
  const list = [
    extension('sys-a', { scope: 'global', is_system: true }),
    extension('global-a', { scope: 'global' }),
    extension('sys-b', { scope: 'global', is_system: true }),
    extension('user-a'),
    extension('global-b', { scope: 'global' }),
    extension('sys-c', { scope: 'global', is_system: true }),
  ];

  it('hides the system entries unless asked, the user entries first, stable within a rank', () => {
    expect(visibleExtensions(list, false).map((e) => e.id)).toEqual(['user-a', 'global-a', 'global-b']);
    expect(visibleExtensions(list, true).map((e) => e.id)).toEqual([
      'user-a', 'global-a', 'global-b', 'sys-a', 'sys-b', 'sys-c',
    ]);
    expect(list[0].id).toBe('sys-a');
  });

  it('pages five entries at a time, one page at least', () => {
    const eleven = Array.from({ length: 11 }, (_, i) => i);
    expect([0, 1, 5, 6, 10, 11].map(pageCount)).toEqual([1, 1, 1, 2, 2, 3]);
    expect(pageOf(eleven, 1)).toEqual([0, 1, 2, 3, 4]);
    expect(pageOf(eleven, 3)).toEqual([10]);
    expect(pageOf(eleven, 4)).toEqual([]);
  });
});

describe('the compatibility badge', () => {
  it.each([
    ['1.12.0', '1.12.0', true],
    ['1.12.0', '1.11.9', false],
    ['1.12.0', '1.12', true],
    ['1.12.0', '1.13.0-beta', true],
    ['1.12.0', 'v1.12.1', true],
    ['1.12.0', 'unknown', false],
    ['1.2', '1.10', true],
    ['', '0.0.1', true],
    ['1.12.0', null, true],
  ])('minimum %s with selected %s: %s', (minimum, selected, compatible) => {
    expect(isCompatible(minimum, selected)).toBe(compatible);
  });

  it('compares part by part, missing parts as 0', () => {
    expect(compareVersions('1.10', '1.9')).toBeGreaterThan(0);
    expect(compareVersions('2', '2.0.0')).toBe(0);
    expect(compareVersions('1..3', '1.0.4')).toBeLessThan(0);
  });
});

describe('the row buttons', () => {
  it.each([
    ['https://github.com/o/ext', 'https://github.com/o/ext'],
    ['None', null],
    ['   ', null],
    ['', null],
    [undefined, null],
  ])('home page %j gives the homepage button %j', (homePage, shown) => {
    expect(homePageOf({ homePage })).toBe(shown);
  });

  it.each([
    ['a repository home page without .git', extension('a', { manifest: { homePage: 'https://example.org/o/ext.git' } }), true],
    ['an auto-update flag', extension('b', { manifest: { auto_update: true } }), true],
    ['a site that is no repository', extension('c', { manifest: { homePage: 'https://example.org/ext' } }), false],
    ['the placeholder None', extension('d', { manifest: { homePage: 'None' } }), false],
    ['a folder that has .git', extension('e', { has_git: true, manifest: { homePage: 'https://github.com/o/e' } }), false],
    ['a system entry', extension('f', { is_system: true, manifest: { auto_update: true } }), false],
  ])('repair for %s: %s', (_, entry, shown) => {
    expect(canRepairGit(entry)).toBe(shown);
  });
});

describe('repository addresses', () => {
  it.each([
    ['https://GitHub.com/o/r', true, true],
    ['https://gitee.com/o/r', true, true],
    ['https://gitlab.com/o/r', true, true],
    ['https://EXAMPLE.org/o/r.GIT', true, true],
    // The page's button leaves GitCode out; the backend still repairs it after an archive install.
    ['https://gitcode.com/o/r', false, true],
    ['https://example.org/o/r', false, false],
  ])('%s: button %s, automatic repair %s', (homePage, button, automatic) => {
    expect(looksLikeRepository(homePage)).toBe(button);
    expect(wantsGitRepair({ homePage })).toBe(automatic);
  });

  it('an auto-update flag alone asks for the automatic repair', () => {
    expect(wantsGitRepair({ auto_update: true })).toBe(true);
    expect(wantsGitRepair({ auto_update: false, homePage: 'None' })).toBe(false);
  });
});
