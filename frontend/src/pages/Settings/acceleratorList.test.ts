import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import type { ProxyItem } from '@/bridge/records';
import { STORAGE_KEYS } from '@/stores/storage';
import { createAcceleratorList } from './acceleratorList';

const HOUR = 60 * 60 * 1000;
const NOW = new Date(2026, 3, 1, 12, 5).getTime();
const item = (url: string, latency: number): ProxyItem => ({ url, server: '', ip: '', location: '', latency, speed: 0, tag: '' });
const cached = [item('https://cached/', 80)];

let fake: FakeBridge;
beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  localStorage.clear();
  fake = installFakeBridge();
  fake.world.proxies = [item('https://slow/', 900), item('https://fast/', 40)];
});

function seed(ago: number | null, list: unknown = cached): void {
  localStorage.setItem(STORAGE_KEYS.proxies, JSON.stringify(list));
  if (ago !== null) localStorage.setItem(STORAGE_KEYS.proxiesLastFetch, String(NOW - ago));
}

describe('the accelerator list of the Settings page', () => {
  it.each([
    ['a cache fetched 71 hours ago is kept', 71 * HOUR, false],
    ['a cache fetched 73 hours ago is replaced', 73 * HOUR, true],
    ['a cache without a fetch time is replaced', null, true],
  ])('%s', async (_, ago, fetches) => {
    seed(ago);
    const list = createAcceleratorList();
    await list.load();
    expect(fake.callsOf('fetch_github_proxies')).toHaveLength(fetches ? 1 : 0);
    expect(list.items.value.map((p) => p.url)).toEqual(fetches ? ['https://fast/', 'https://slow/'] : ['https://cached/']);
    if (fetches) expect(list.lastSync.value).toBe('2026/04/01 12:05');
  });

  it('without a cached list it fetches whatever the stored time says', async () => {
    localStorage.setItem(STORAGE_KEYS.proxiesLastFetch, String(NOW - HOUR));
    const list = createAcceleratorList();
    await list.load();
    expect(fake.callsOf('fetch_github_proxies')).toHaveLength(1);
  });

  it('an answer equal to the cache leaves its text but updates the fetch time', async () => {
    // Only the fetch time is written: the list text stays as it was.
    const spelt = JSON.stringify([item('https://fast/', 40), item('https://slow/', 900)]);
    localStorage.setItem(STORAGE_KEYS.proxies, spelt);
    localStorage.setItem(STORAGE_KEYS.proxiesLastFetch, String(NOW - 80 * HOUR));
    const list = createAcceleratorList();
    const write = vi.spyOn(localStorage, 'setItem');
    await list.load(true);
    expect(write.mock.calls.map(([key]) => key)).toEqual([STORAGE_KEYS.proxiesLastFetch]);
    expect(localStorage.getItem(STORAGE_KEYS.proxies)).toBe(spelt);
    expect(localStorage.getItem(STORAGE_KEYS.proxiesLastFetch)).toBe(String(NOW));
    expect(list.lastSync.value).toBe('2026/04/01 12:05');
  });

  it('a refresh that fails keeps the shown list and clears the refreshing flag', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    seed(80 * HOUR);
    fake.fail('fetch_github_proxies', 'list service down');
    const list = createAcceleratorList();
    await list.load(true);
    expect(console.error).toHaveBeenCalledWith('Failed to fetch proxies:', 'list service down');
    expect(list.items.value.map((p) => p.url)).toEqual(['https://cached/']);
    expect(list.refreshing.value).toBe(false);
  });

  it('a cache that does not parse is ignored', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(STORAGE_KEYS.proxies, '{broken');
    localStorage.setItem(STORAGE_KEYS.proxiesLastFetch, String(NOW));
    const list = createAcceleratorList();
    await list.load();
    expect(fake.callsOf('fetch_github_proxies')).toHaveLength(1);
    expect(list.items.value).toHaveLength(2);
  });
});
