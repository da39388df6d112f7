// The interface texts: both catalogues in one vue-i18n instance (composition
// mode), the start-up language and the live switch.
//
// Install with `app.use(i18n)`; pages call `useI18n().t(keyPath, params)` or
// `$t(...)`. A key path missing from the active catalogue is looked up in zh-CN;
// one missing from both gives the default text the page passes, else the key
// path itself.

import { createI18n } from 'vue-i18n';
import enUS from './en-US';
import {
  type CatalogueLocale,
  FALLBACK_LOCALE,
  pageBrowserLanguage,
  resolveLanguage,
  startupLanguage,
} from './language';
import zhCN from './zh-CN';

export type { CatalogueLocale } from './language';
export {
  AUTO,
  FALLBACK_LOCALE,
  SETTINGS_CACHE_KEY,
  langFromCachedSettings,
  languageFromBrowser,
  resolveLanguage,
  startupLanguage,
} from './language';

/** The two catalogues by language. en-US lacks the zh-CN-only key paths. */
export const messages = {
  'zh-CN': zhCN,
  'en-US': enUS,
};

export const i18n = createI18n({
  legacy: false,
  locale: startupLanguage(),
  fallbackLocale: FALLBACK_LOCALE,
  messages,
  // The zh-CN-only texts are shown in Chinese by design, and pages give default
  // texts for the few key paths no catalogue holds: neither is worth a warning.
  missingWarn: false,
  fallbackWarn: false,
});

/** The active language: "zh-CN", "en-US" or another stored `lang` value. */
export function currentLanguage(): string {
  return i18n.global.locale.value;
}

/**
 * Applies a `lang` setting ("auto", "zh-CN", "en-US" or another stored value) at
 * once: every text on screen is drawn again in the new language. Answers the
 * language now active.
 */
export function setLanguage(lang: unknown, browserLanguage: unknown = pageBrowserLanguage()): string {
  const locale = resolveLanguage(lang, browserLanguage);
  // The locale ref is typed with the catalogues' names; any stored value is allowed.
  (i18n.global.locale as { value: string }).value = locale;
  return locale;
}

/**
 * Texts for the three key paths that pages ask for although neither catalogue
 * holds them; pages pass them as the
 * default text. `common.logs` reads "日志" in both languages.
 */
export const textsOutsideCatalogues = {
  'common.logs': { 'zh-CN': '日志', 'en-US': '日志' },
  'extensions.manifestNotFound': {
    'zh-CN': '压缩包中未找到 manifest.json，不是有效的扩展包',
    'en-US': 'No manifest.json found in the archive; it is not a valid extension package',
  },
  'resources.loadFailed': { 'zh-CN': '加载失败', 'en-US': 'Failed to load' },
} as const satisfies Record<string, Record<CatalogueLocale, string>>;

export type KeyPathOutsideCatalogues = keyof typeof textsOutsideCatalogues;

/** The default text of such a key path in a language (Chinese for any but en-US). */
export function textOutsideCatalogues(
  keyPath: KeyPathOutsideCatalogues,
  language: string = currentLanguage(),
): string {
  const texts = textsOutsideCatalogues[keyPath];
  return language === 'en-US' ? texts['en-US'] : texts['zh-CN'];
}
