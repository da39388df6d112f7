// The MossBell release list, shared by the versions page and the one-click
// setup: cached in local storage and fetched at most once per 72 hours.
import { reactive } from 'vue';
import { fetchMossbellReleases } from '@/bridge/commands';
import type { Release } from '@/bridge/records';
import { fallbackReleases } from './fallbackReleases';
import { CACHE_LIFETIME_MS, STORAGE_KEYS, readJson, readTime, writeJson, writeText } from './storage';

const state = reactive({
  releases: [] as Release[],
  loading: false,
  lastFetchTime: 0,
  get latestVersion(): string {
    return this.releases[0]?.tag_name ?? '';
  },
});

function isFresh(): boolean {
  return state.releases.length > 0 && Date.now() - state.lastFetchTime < CACHE_LIFETIME_MS;
}

async function fetchReleases(force = false): Promise<Release[]> {
  if (state.loading && !force) return state.releases;
  if (!force && isFresh()) return state.releases;
  const requestedAt = Date.now();
  state.loading = true;
  try {
    const answer = await fetchMossbellReleases();
    if (answer.length > 0) {
      state.releases = answer;
      state.lastFetchTime = requestedAt;
      writeJson(STORAGE_KEYS.releases, answer);
      writeText(STORAGE_KEYS.releasesLastFetch, String(requestedAt));
    }
  } catch (error) {
    console.error('Failed to fetch releases:', error);
    if (state.releases.length === 0) {
      // Cached without a time, so the next start fetches again.
      state.releases = fallbackReleases.map((r) => ({ ...r }));
      writeJson(STORAGE_KEYS.releases, state.releases);
    }
  } finally {
    state.loading = false;
  }
  return state.releases;
}

function initReleases(): void {
  const cached = readJson<unknown>(STORAGE_KEYS.releases, 'Failed to parse releases cache:');
  if (Array.isArray(cached) && cached.length > 0) state.releases = cached as Release[];
  const fetchedAt = readTime(STORAGE_KEYS.releasesLastFetch);
  if (fetchedAt !== null) state.lastFetchTime = fetchedAt;
  if (state.releases.length === 0 || Date.now() - state.lastFetchTime > CACHE_LIFETIME_MS) {
    void fetchReleases();
  }
}

export const releaseStore = Object.assign(state, { fetchReleases, initReleases });
