// The choice of the interface language, as pure functions so that
// every rule can be tested without a window.
//
// The `lang` setting of the launcher settings is "auto" (the default), "zh-CN"
// or "en-US"; any other text may be stored as well and is then used as it
// stands (it has no catalogue of its own, so every text falls back to zh-CN).
// "auto" follows the web view's browser language.

/** The two catalogues the frontend ships. */
export type CatalogueLocale = 'zh-CN' | 'en-US';

/** Chinese is the fallback catalogue and the default language. */
export const FALLBACK_LOCALE: CatalogueLocale = 'zh-CN';

/** Local-storage key of the cached launcher settings record. */
export const SETTINGS_CACHE_KEY = 'app_settings_config_cache';

/** The setting value that follows the browser language. */
export const AUTO = 'auto';

/**
 * The language that "auto" stands for: the browser language (`navigator.language`,
 * "zh-CN" when empty or missing); a value starting with "zh" gives "zh-CN", one
 * starting with "en" gives "en-US", any other value gives "zh-CN".
 */
export function languageFromBrowser(browserLanguage: unknown): CatalogueLocale {
  const value =
    typeof browserLanguage === 'string' && browserLanguage !== '' ? browserLanguage : FALLBACK_LOCALE;
  if (value.startsWith('zh')) return 'zh-CN';
  if (value.startsWith('en')) return 'en-US';
  return FALLBACK_LOCALE;
}

/**
 * The active language for a `lang` setting: "auto", an empty text or a value that
 * is not a text at all follow the browser language; any other text is used as it
 * stands.
 */
export function resolveLanguage(lang: unknown, browserLanguage: unknown): string {
  if (typeof lang !== 'string' || lang === '' || lang === AUTO) return languageFromBrowser(browserLanguage);
  return lang;
}

/** Receives the parse error of an unreadable cached settings text. */
export type ParseErrorReporter = (error: unknown) => void;

const reportToConsole: ParseErrorReporter = (error) => {
  console.error('Failed to parse config:', error);
};

/**
 * The `lang` setting held by the cached settings text (the value under
 * `app_settings_config_cache`). An absent text, a record without `lang`, an empty
 * or non-text `lang`, or JSON that is not an object all count as "auto"; a text
 * that does not parse is reported ("Failed to parse config:" on the console by
 * default) and counts as "auto".
 */
export function langFromCachedSettings(
  cacheText: string | null | undefined,
  onParseError: ParseErrorReporter = reportToConsole,
): string {
  if (cacheText === null || cacheText === undefined) return AUTO;
  let record: unknown;
  try {
    record = JSON.parse(cacheText);
  } catch (error) {
    onParseError(error);
    return AUTO;
  }
  if (record === null || typeof record !== 'object' || Array.isArray(record)) return AUTO;
  const lang = (record as Record<string, unknown>).lang;
  return typeof lang === 'string' && lang !== '' ? lang : AUTO;
}

/** The part of the Web Storage interface that the start-up choice reads. */
export interface SettingsStorage {
  getItem(key: string): string | null;
}

/** Where the start-up choice reads from; each part defaults to the page's own. */
export interface StartupSources {
  storage?: SettingsStorage | null;
  browserLanguage?: unknown;
  onParseError?: ParseErrorReporter;
}

/** The page's local storage, or null when there is none or it cannot be used. */
export function pageStorage(): SettingsStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The web view's browser language (`navigator.language`), or undefined. */
export function pageBrowserLanguage(): string | undefined {
  try {
    return globalThis.navigator?.language;
  } catch {
    return undefined;
  }
}

function readCache(storage: SettingsStorage | null): string | null {
  if (!storage) return null;
  try {
    return storage.getItem(SETTINGS_CACHE_KEY);
  } catch {
    // Storage that cannot be read is the same as no cached record.
    return null;
  }
}

/**
 * The language at start-up, before the application mounts: the cached `lang`
 * setting, "auto" meaning the browser language.
 */
export function startupLanguage(sources: StartupSources = {}): string {
  const storage = 'storage' in sources ? (sources.storage ?? null) : pageStorage();
  const browserLanguage = 'browserLanguage' in sources ? sources.browserLanguage : pageBrowserLanguage();
  const lang = langFromCachedSettings(readCache(storage), sources.onParseError);
  return resolveLanguage(lang, browserLanguage);
}
