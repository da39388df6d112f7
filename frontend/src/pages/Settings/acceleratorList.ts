// The accelerator list as the Settings page shows it: the cache first, then
// a fresh measurement when the cache is missing, stale or the user asks.
import { ref } from 'vue';
import { fetchGithubProxies } from '@/bridge/commands';
import type { ProxyItem } from '@/bridge/records';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';
import { byLatency } from '@/stores/accelerators';
import { CACHE_LIFETIME_MS, STORAGE_KEYS, readText, readTime, writeText } from '@/stores/storage';
import { syncTimeText } from './proxyText';

export function createAcceleratorList() {
  const items = ref<ProxyItem[]>([]);
  const lastSync = ref('');
  const refreshing = ref(false);

  function showCache(): boolean {
    const text = readText(STORAGE_KEYS.proxies);
    if (text === null) return false;
    try {
      const list = JSON.parse(text);
      if (!Array.isArray(list) || list.length === 0) return false;
      items.value = list;
    } catch (error) {
      console.error('加速节点缓存解析失败:', error);
      return false;
    }
    const fetchedAt = readTime(STORAGE_KEYS.proxiesLastFetch);
    if (fetchedAt !== null) lastSync.value = syncTimeText(fetchedAt);
    return true;
  }

  async function load(force = false): Promise<void> {
    if (showCache() && !force) {
      const fetchedAt = readTime(STORAGE_KEYS.proxiesLastFetch);
      if (fetchedAt !== null && Date.now() - fetchedAt < CACHE_LIFETIME_MS) return;
    }
    refreshing.value = true;
    try {
      const list = byLatency(await fetchGithubProxies());
      const text = JSON.stringify(list);
      if (text !== readText(STORAGE_KEYS.proxies)) {
        items.value = list;
        writeText(STORAGE_KEYS.proxies, text);
      }
      const now = Date.now();
      writeText(STORAGE_KEYS.proxiesLastFetch, String(now));
      lastSync.value = syncTimeText(now);
    } catch (error) {
      console.error('Failed to fetch proxies:', error);
      toast.error(t('versions.fetchFailed'));
    } finally {
      refreshing.value = false;
    }
  }

  return { items, lastSync, refreshing, load };
}
