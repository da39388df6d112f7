import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import type { Release } from '@/bridge/records';
import { STORAGE_KEYS } from './storage';

const HOUR = 60 * 60 * 1000;
const NOW = Date.UTC(2026, 3, 1, 12);

function release(tag: string): Release {
  return { tag_name: tag, name: tag, body: '', created_at: '', published_at: '', zipball_url: '', assets: [] };
}

let fake: FakeBridge;
let store: (typeof import('./releaseStore'))['releaseStore'];

beforeEach(async () => {
  vi.useFakeTimers({ now: NOW });
  vi.resetModules();
  fake = installFakeBridge();
  fake.world.releases = [release('1.17.0'), release('1.16.0')];
  store = (await import('./releaseStore')).releaseStore;
});

function cache(list: Release[], fetchedAgoMs: number | null): void {
  localStorage.setItem(STORAGE_KEYS.releases, JSON.stringify(list));
  if (fetchedAgoMs !== null) localStorage.setItem(STORAGE_KEYS.releasesLastFetch, String(NOW - fetchedAgoMs));
}

describe('initReleases and the 72-hour rule', () => {
  it.each([
    ['a cache fetched 71 hours ago', 71 * HOUR, 0],
    ['a cache fetched exactly 72 hours ago', 72 * HOUR, 0],
    ['a cache fetched 72 hours and a millisecond ago', 72 * HOUR + 1, 1],
    ['a cache without a fetch time', null, 1],
  ])('%s', async (_, ago, fetches) => {
    cache([release('1.15.0')], ago);
    store.initReleases();
    await vi.runAllTimersAsync();
    expect(fake.callsOf('fetch_mossbell_releases')).toHaveLength(fetches);
    expect(store.latestVersion).toBe(fetches ? '1.17.0' : '1.15.0');
  });

  it('corrupt cache is ignored and fetched anew', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(STORAGE_KEYS.releases, '{not json');
    store.initReleases();
    await vi.runAllTimersAsync();
    expect(console.error).toHaveBeenCalledWith('Failed to parse releases cache:', expect.anything());
    expect(store.releases.map((r) => r.tag_name)).toEqual(['1.17.0', '1.16.0']);
  });
});

describe('fetchReleases', () => {
  it('caches a successful answer with the time of the request', async () => {
    await store.fetchReleases();
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.releases)!)).toHaveLength(2);
    expect(localStorage.getItem(STORAGE_KEYS.releasesLastFetch)).toBe(String(NOW));
    expect(store.lastFetchTime).toBe(NOW);
    // fresh now: an unforced call does not ask again, a forced one does
    await store.fetchReleases();
    await store.fetchReleases(true);
    expect(fake.callsOf('fetch_mossbell_releases')).toHaveLength(2);
  });

  it('without network and nothing known: the four fallbacks, cached without a time', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.fail('fetch_mossbell_releases', 'GitHub API Error: 403');
    const list = await store.fetchReleases();
    expect(list.map((r) => r.tag_name)).toEqual(['1.16.0', '1.15.0', '1.14.0', '1.13.5']);
    expect(list[0].zipball_url).toBe('https://github.com/MossBell/MossBell/archive/refs/tags/1.16.0.zip');
    expect(list[0].body).toBe('MossBell 1.16.0 Release');
    expect(localStorage.getItem(STORAGE_KEYS.releasesLastFetch)).toBeNull();
    expect(store.loading).toBe(false);
  });

  it('the next start after the fallbacks fetches again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.fail('fetch_mossbell_releases', 'offline');
    await store.fetchReleases();
    vi.resetModules();
    const next = (await import('./releaseStore')).releaseStore;
    next.initReleases();
    await vi.runAllTimersAsync();
    expect(next.latestVersion).toBe('1.17.0');
  });

  it('a failure with a known list keeps it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await store.fetchReleases();
    fake.fail('fetch_mossbell_releases', 'offline');
    await store.fetchReleases(true);
    expect(store.latestVersion).toBe('1.17.0');
  });

  it('an empty answer keeps the list and leaves the cache time alone', async () => {
    cache([release('1.15.0')], 80 * HOUR);
    fake.world.releases = [];
    store.initReleases();
    await vi.runAllTimersAsync();
    expect(store.latestVersion).toBe('1.15.0');
    expect(localStorage.getItem(STORAGE_KEYS.releasesLastFetch)).toBe(String(NOW - 80 * HOUR));
  });

  it('a second unforced fetch while one runs does not ask again', async () => {
    let answer!: (list: Release[]) => void;
    fake.on('fetch_mossbell_releases', () => new Promise((resolve) => (answer = resolve)));
    const first = store.fetchReleases();
    await Promise.resolve();
    expect(await store.fetchReleases()).toEqual([]);
    answer([release('2.0.0')]);
    expect((await first).map((r) => r.tag_name)).toEqual(['2.0.0']);
    expect(fake.callsOf('fetch_mossbell_releases')).toHaveLength(1);
  });
});
