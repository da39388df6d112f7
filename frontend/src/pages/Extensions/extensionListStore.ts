// The extension list of the installation the page shows, kept for the life
// of the window and cached per installation in local storage, so that a
// revisit draws the last known list before the backend has answered.
import { reactive } from 'vue';
import { type BellItemArg, getExtensions } from '@/bridge/commands';
import type { ExtensionInfo } from '@/bridge/records';
import { STORAGE_KEYS, readJson, writeJson } from '@/stores/storage';
import { cacheKeyOf } from './extensionList';

type Cache = Record<string, unknown>;

export const extensionListStore = reactive({
  extensions: [] as ExtensionInfo[],
  loading: false,
  cacheKey: null as string | null,
});

function readCache(): Cache {
  const cache = readJson<Cache>(STORAGE_KEYS.extensionsList, 'Failed to parse extensions cache:');
  return cache && typeof cache === 'object' && !Array.isArray(cache) ? cache : {};
}

function storeEntry(key: string, list: ExtensionInfo[]): void {
  const cache = readCache();
  cache[key] = list;
  writeJson(STORAGE_KEYS.extensionsList, cache);
}

/**
 * Shows the cached list of `installation` at once (unless `force`), then the
 * backend's answer, which replaces it only when it differs, so an unchanged
 * revisit draws nothing twice. A failure is passed on and keeps what is shown.
 */
export async function fetchExtensions(installation: BellItemArg, force = false): Promise<void> {
  const key = cacheKeyOf(installation);
  const cached = readCache()[key];
  if (!force && extensionListStore.cacheKey !== key && Array.isArray(cached)) {
    extensionListStore.extensions = cached as ExtensionInfo[];
    extensionListStore.cacheKey = key;
  }
  extensionListStore.loading = true;
  try {
    const answer = await getExtensions(installation);
    const changed = JSON.stringify(answer) !== JSON.stringify(cached);
    if (changed || force || extensionListStore.cacheKey !== key) {
      extensionListStore.extensions = answer;
      storeEntry(key, answer);
      extensionListStore.cacheKey = key;
    }
  } catch (error) {
    console.error('Failed to fetch extensions:', error);
    throw error;
  } finally {
    extensionListStore.loading = false;
  }
}

/** Writes the shown list as the cached one of `installation`, after a change the page made itself. */
export function updateExtensionCache(installation: BellItemArg): void {
  storeEntry(cacheKeyOf(installation), extensionListStore.extensions);
}
