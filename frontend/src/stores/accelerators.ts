// The GitHub accelerator list is slow to measure, so it is fetched in the
// background at start and kept for 72 hours; the settings page shows the cache.
import { fetchGithubProxies } from '@/bridge/commands';
import type { ProxyItem } from '@/bridge/records';
import { CACHE_LIFETIME_MS, STORAGE_KEYS, readTime, writeJson, writeText } from './storage';

export function byLatency(list: ProxyItem[]): ProxyItem[] {
  return [...list].sort((a, b) => a.latency - b.latency);
}

export async function preloadAccelerators(): Promise<void> {
  const fetchedAt = readTime(STORAGE_KEYS.proxiesLastFetch);
  if (fetchedAt !== null && Date.now() - fetchedAt < CACHE_LIFETIME_MS) return;
  const requestedAt = Date.now();
  try {
    const list = await fetchGithubProxies();
    writeJson(STORAGE_KEYS.proxies, byLatency(list));
    writeText(STORAGE_KEYS.proxiesLastFetch, String(requestedAt));
  } catch (error) {
    console.error('预加载 GitHub 加速列表失败:', error);
  }
}
