import type { AppConfig } from '@/bridge/records';

// The web view's local storage: every key the launcher keeps there, and the
// reading rule that a missing or corrupt value counts as absent (logged).

export const STORAGE_KEYS = {
  settingsConfig: 'app_settings_config_cache',
  settingsNode: 'app_settings_node_cache',
  settingsGit: 'app_settings_git_cache',
  settingsNpm: 'app_settings_npm_cache',
  settingsAppVersion: 'app_settings_app_version_cache',
  proxies: 'app_settings_proxies_cache',
  proxiesLastFetch: 'app_settings_proxies_last_fetch',
  cpuCores: 'app_system_cpu_cores',
  autoRepairGit: 'autoRepairGit',
  extensionsList: 'extensions_cache_list',
  hasScannedOnce: 'app_has_scanned_once',
  scanLocalList: 'app_scan_local_list_cache',
  releases: 'mossbell_releases_cache',
  releasesLastFetch: 'mossbell_releases_last_fetch',
  ignoreUpdateVersion: 'app_ignore_update_version',
  publicSkipConfirm: 'launch_public_skip_confirm',
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

export function readText(key: StorageKey): string | null {
  return localStorage.getItem(key);
}

export function writeText(key: StorageKey, value: string): void {
  localStorage.setItem(key, value);
}

/** The parsed value, or null when absent; a parse failure is logged with `failure`. */
export function readJson<T>(key: StorageKey, failure: string): T | null {
  const text = localStorage.getItem(key);
  if (text === null) return null;
  try {
    return JSON.parse(text) as T;
  } catch (error) {
    console.error(failure, error);
    return null;
  }
}

export function writeJson(key: StorageKey, value: unknown): void {
  localStorage.setItem(key, JSON.stringify(value));
}

/** A millisecond time stored as text; null when absent or not a number. */
export function readTime(key: StorageKey): number | null {
  const text = localStorage.getItem(key);
  if (text === null) return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** Caches and pages refresh their lists at most this often unless forced. */
export const CACHE_LIFETIME_MS = 72 * 60 * 60 * 1000;

/** The launcher settings as last cached by a page, or null. */
export function cachedSettings(failure = '解析配置失败:'): Partial<AppConfig> | null {
  const value = readJson<Partial<AppConfig>>(STORAGE_KEYS.settingsConfig, failure);
  return value && typeof value === 'object' ? value : null;
}
