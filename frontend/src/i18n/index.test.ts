// The shared vue-i18n instance: start-up language from the cached settings and
// the live switch.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, defineComponent, h, nextTick } from 'vue';
import { useI18n } from 'vue-i18n';
import { SETTINGS_CACHE_KEY } from './language';

async function freshModule() {
  vi.resetModules();
  return import('./index');
}

beforeEach(() => localStorage.removeItem(SETTINGS_CACHE_KEY));
afterEach(() => localStorage.removeItem(SETTINGS_CACHE_KEY));

describe('i18n instance', () => {
  it('starts in the cached language with zh-CN as the fallback, in composition mode', async () => {
    localStorage.setItem(SETTINGS_CACHE_KEY, JSON.stringify({ lang: 'en-US' }));
    const { i18n, currentLanguage } = await freshModule();
    expect(i18n.mode).toBe('composition');
    expect(currentLanguage()).toBe('en-US');
    expect(i18n.global.fallbackLocale.value).toBe('zh-CN');
    expect(i18n.global.t('nav.home')).toBe('Home');
    expect(i18n.global.t('bell.height')).toBe('高');
  });

  it('starts in Chinese when the cached settings do not parse and the browser is not English', async () => {
    localStorage.setItem(SETTINGS_CACHE_KEY, '{broken');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const language = vi.spyOn(navigator, 'language', 'get').mockReturnValue('ja-JP');
    try {
      const { currentLanguage, i18n } = await freshModule();
      expect(currentLanguage()).toBe('zh-CN');
      expect(i18n.global.t('nav.home')).toBe('首页');
      expect(error.mock.calls[0][0]).toBe('Failed to parse config:');
    } finally {
      error.mockRestore();
      language.mockRestore();
    }
  });

  it('switches every text on screen at once, without remounting', async () => {
    localStorage.setItem(SETTINGS_CACHE_KEY, JSON.stringify({ lang: 'zh-CN' }));
    const { i18n, setLanguage, currentLanguage } = await freshModule();
    const Probe = defineComponent({
      setup() {
        const { t } = useI18n();
        return () =>
          h('div', [
            h('span', { id: 'a' }, t('nav.settings')),
            h('span', { id: 'b' }, t('settings.testResultCount', { success: 3, total: 5 })),
            h('span', { id: 'c' }, t('bell.width')),
          ]);
      },
    });
    const el = document.createElement('div');
    const app = createApp(Probe).use(i18n);
    app.mount(el);
    const text = (id: string) => el.querySelector(`#${id}`)!.textContent;
    expect([text('a'), text('b'), text('c')]).toEqual(['设置', '3/5', '宽']);

    expect(setLanguage('en-US')).toBe('en-US');
    await nextTick();
    expect([text('a'), text('b'), text('c')]).toEqual(['Settings', '3/5', '宽']);

    expect(setLanguage('auto', 'zh-TW')).toBe('zh-CN');
    await nextTick();
    expect(text('a')).toBe('设置');

    expect(setLanguage('auto', 'en-GB')).toBe('en-US');
    await nextTick();
    expect(currentLanguage()).toBe('en-US');
    expect(text('a')).toBe('Settings');
    app.unmount();
  });

  it('gives the texts of the key paths outside the catalogues in the active language', async () => {
    const { setLanguage, textOutsideCatalogues, textsOutsideCatalogues } = await freshModule();
    setLanguage('en-US');
    expect(textOutsideCatalogues('common.logs')).toBe('日志');
    expect(textOutsideCatalogues('resources.loadFailed')).toBe(textsOutsideCatalogues['resources.loadFailed']['en-US']);
    setLanguage('zh-CN');
    expect(textOutsideCatalogues('extensions.manifestNotFound')).toContain('manifest.json');
    expect(textOutsideCatalogues('resources.loadFailed', 'ja')).toBe('加载失败');
  });
});
