import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import type { ProxyItem } from '@/bridge/records';
import { preloadAccelerators } from './accelerators';
import { STORAGE_KEYS } from './storage';

const HOUR = 60 * 60 * 1000;
const NOW = Date.UTC(2026, 3, 1, 12);
const item = (url: string, latency: number): ProxyItem => ({ url, server: '', ip: '', location: '', latency, speed: 0, tag: '' });

let fake: FakeBridge;
beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  fake = installFakeBridge();
  fake.world.proxies = [item('https://slow/', 900), item('https://fast/', 40), item('https://dead/', 9999)];
});

describe('preloadAccelerators', () => {
  it.each([
    ['no earlier fetch', null, true],
    ['a fetch 71 hours ago', 71 * HOUR, false],
    ['a fetch exactly 72 hours ago', 72 * HOUR, true],
  ])('%s', async (_, ago, fetches) => {
    if (ago !== null) localStorage.setItem(STORAGE_KEYS.proxiesLastFetch, String(NOW - ago));
    await preloadAccelerators();
    expect(fake.callsOf('fetch_github_proxies')).toHaveLength(fetches ? 1 : 0);
    if (!fetches) return;
    const cached = JSON.parse(localStorage.getItem(STORAGE_KEYS.proxies)!) as ProxyItem[];
    expect(cached.map((p) => p.latency)).toEqual([40, 900, 9999]);
    expect(localStorage.getItem(STORAGE_KEYS.proxiesLastFetch)).toBe(String(NOW));
  });

  it('a failure is logged and changes nothing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(STORAGE_KEYS.proxies, '[]');
    fake.fail('fetch_github_proxies', 'builder error');
    await preloadAccelerators();
    expect(console.error).toHaveBeenCalledWith('预加载 GitHub 加速列表失败:', 'builder error');
    expect(localStorage.getItem(STORAGE_KEYS.proxies)).toBe('[]');
    expect(localStorage.getItem(STORAGE_KEYS.proxiesLastFetch)).toBeNull();
  });
});
