// The interface language choice as a table of cases.

import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  SETTINGS_CACHE_KEY,
  type SettingsStorage,
  langFromCachedSettings,
  languageFromBrowser,
  resolveLanguage,
  startupLanguage,
} from './language';

function storageWith(text: string | null): SettingsStorage {
  return { getItem: (key) => (key === SETTINGS_CACHE_KEY ? text : null) };
}

describe('languageFromBrowser', () => {
  it.each([
    ['zh-CN', 'zh-CN'],
    ['zh-TW', 'zh-CN'],
    ['zh', 'zh-CN'],
    ['en-US', 'en-US'],
    ['en-GB', 'en-US'],
    ['en', 'en-US'],
    ['ja-JP', 'zh-CN'],
    ['fr-FR', 'zh-CN'],
    ['', 'zh-CN'],
    [undefined, 'zh-CN'],
    [null, 'zh-CN'],
    [42, 'zh-CN'],
  ])('browser language %j gives %s', (browser, expected) => {
    expect(languageFromBrowser(browser)).toBe(expected);
  });
});

describe('resolveLanguage', () => {
  it.each([
    ['auto', 'en-GB', 'en-US'],
    ['auto', 'ja-JP', 'zh-CN'],
    ['auto', 'zh-TW', 'zh-CN'],
    ['auto', '', 'zh-CN'],
    ['', 'en-US', 'en-US'],
    [undefined, 'en-US', 'en-US'],
    [null, 'en-US', 'en-US'],
    [7, 'en-US', 'en-US'],
    [{ lang: 'en-US' }, 'zh-CN', 'zh-CN'],
    ['zh-CN', 'en-US', 'zh-CN'],
    ['en-US', 'zh-CN', 'en-US'],
    // Any other stored value is used as it stands (its texts fall back to zh-CN).
    ['en', 'zh-CN', 'en'],
    ['ja-JP', 'en-US', 'ja-JP'],
  ])('lang %j with browser %j gives %s', (lang, browser, expected) => {
    expect(resolveLanguage(lang, browser)).toBe(expected);
  });
});

describe('langFromCachedSettings', () => {
  it.each([
    [null, 'auto'],
    [undefined, 'auto'],
    ['{"lang":"en-US"}', 'en-US'],
    ['{"lang":"zh-CN","theme":"dark"}', 'zh-CN'],
    ['{"lang":"auto"}', 'auto'],
    ['{"lang":""}', 'auto'],
    ['{"theme":"dark"}', 'auto'],
    ['{"lang":null}', 'auto'],
    ['{"lang":3}', 'auto'],
    ['{"lang":["en-US"]}', 'auto'],
    ['{"Lang":"en-US"}', 'auto'],
    ['["en-US"]', 'auto'],
    ['"en-US"', 'auto'],
    ['null', 'auto'],
    ['12', 'auto'],
    ['{"lang":"ja"}', 'ja'],
  ])('cached text %j gives %s', (text, expected) => {
    const onParseError = vi.fn();
    expect(langFromCachedSettings(text, onParseError)).toBe(expected);
    expect(onParseError).not.toHaveBeenCalled();
  });

  it.each(['', 'not json', '{"lang":"en-US"', "{'lang':'en-US'}"])(
    'unparsable text %j counts as auto and reports the error',
    (text) => {
      const onParseError = vi.fn();
      expect(langFromCachedSettings(text, onParseError)).toBe('auto');
      expect(onParseError).toHaveBeenCalledTimes(1);
      expect(onParseError.mock.calls[0][0]).toBeInstanceOf(SyntaxError);
    },
  );

  afterEach(() => vi.restoreAllMocks());

  it('writes "Failed to parse config:" with the error to the console by default', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(langFromCachedSettings('{oops')).toBe('auto');
    expect(error).toHaveBeenCalledTimes(1);
    expect(error.mock.calls[0][0]).toBe('Failed to parse config:');
    expect(error.mock.calls[0][1]).toBeInstanceOf(SyntaxError);
  });
});

describe('startupLanguage', () => {
  it.each([
    // cached settings text, browser language, chosen language
    [null, 'en-GB', 'en-US'],
    [null, 'ja-JP', 'zh-CN'],
    [null, 'zh-TW', 'zh-CN'],
    [null, undefined, 'zh-CN'],
    [null, '', 'zh-CN'],
    ['{"lang":"auto"}', 'en-US', 'en-US'],
    ['{"lang":"auto"}', 'de-DE', 'zh-CN'],
    ['{"lang":"en-US"}', 'zh-CN', 'en-US'],
    ['{"lang":"zh-CN"}', 'en-US', 'zh-CN'],
    ['{"lang":""}', 'en-US', 'en-US'],
    ['{}', 'en-US', 'en-US'],
    ['{"lang":false}', 'en-US', 'en-US'],
    ['not json', 'en-US', 'en-US'],
    ['not json', 'ja-JP', 'zh-CN'],
    ['[]', 'en-AU', 'en-US'],
    ['{"lang":"fr-FR"}', 'en-US', 'fr-FR'],
  ])('cache %j and browser %j give %s', (cache, browser, expected) => {
    const onParseError = vi.fn();
    expect(startupLanguage({ storage: storageWith(cache), browserLanguage: browser, onParseError })).toBe(
      expected,
    );
  });

  it('treats storage that cannot be read, or none, as no cached record', () => {
    const throwing: SettingsStorage = {
      getItem: () => {
        throw new DOMException('denied', 'SecurityError');
      },
    };
    expect(startupLanguage({ storage: throwing, browserLanguage: 'en-US' })).toBe('en-US');
    expect(startupLanguage({ storage: null, browserLanguage: 'en-US' })).toBe('en-US');
    expect(startupLanguage({ storage: null, browserLanguage: 'ja' })).toBe('zh-CN');
  });

  it("reads the page's local storage and browser language by default", () => {
    try {
      localStorage.setItem(SETTINGS_CACHE_KEY, JSON.stringify({ lang: 'en-US', theme: 'auto' }));
      expect(startupLanguage()).toBe('en-US');
      localStorage.setItem(SETTINGS_CACHE_KEY, JSON.stringify({ lang: 'auto' }));
      expect(startupLanguage({ browserLanguage: 'en-GB' })).toBe('en-US');
      expect(startupLanguage()).toBe(languageFromBrowser(navigator.language));
    } finally {
      localStorage.removeItem(SETTINGS_CACHE_KEY);
    }
  });
});
