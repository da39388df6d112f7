import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { effectScope, nextTick, type EffectScope } from 'vue';
import { toast } from 'vue-sonner';
import type { AppConfig } from '@/bridge/records';
import { i18n, setLanguage } from '@/i18n';
import { STORAGE_KEYS } from '@/stores/storage';
import { defaultConfig, installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { DEFAULT_ACCELERATOR_PREFIX, isValidPrefix } from './acceleratorPrefix';
import { bringsNews, createSettingsForm, type SettingsFormController } from './settingsForm';

let fake: FakeBridge;
let scope: EffectScope;

beforeEach(() => {
  fake = installFakeBridge();
  scope = effectScope();
  vi.mocked(toast.error).mockClear();
});
afterEach(() => {
  scope.stop();
  setLanguage('zh-CN');
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};
const cacheText = () => localStorage.getItem(STORAGE_KEYS.settingsConfig);
const saves = () => fake.callsOf('save_app_config') as { config: AppConfig }[];

function openForm(cached?: unknown): SettingsFormController {
  if (cached !== undefined) {
    localStorage.setItem(STORAGE_KEYS.settingsConfig, typeof cached === 'string' ? cached : JSON.stringify(cached));
  }
  return scope.run(() => createSettingsForm())!;
}

async function loaded(cached?: unknown): Promise<SettingsFormController> {
  const settings = openForm(cached);
  await settings.load();
  await settle();
  return settings;
}

describe('loading the form', () => {
  it('a cached record equal to the stored one shows at once; nothing is saved or cached', async () => {
    const stored = defaultConfig();
    const text = JSON.stringify(stored);
    const settings = openForm(text);
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    fake.on('get_app_config', () => new Promise((resolve) => setTimeout(() => resolve(stored), 20)));

    const loading = settings.load();
    await nextTick();
    expect(settings.loading.value).toBe(false);
    expect(settings.form.lang).toBe('zh-CN');
    await loading;
    await settle();

    expect(saves()).toHaveLength(0);
    expect(setItem.mock.calls.filter(([key]) => key === STORAGE_KEYS.settingsConfig)).toHaveLength(0);
    setItem.mockRestore();
  });

  it('without a cache the spinner shows until the stored record arrives; no save follows', async () => {
    const settings = openForm();
    const loading = settings.load();
    expect(settings.loading.value).toBe(true);
    expect(settings.form.lang).toBe('auto');
    await loading;
    await settle();
    expect(settings.loading.value).toBe(false);
    expect(settings.form).toMatchObject({ lang: 'zh-CN', theme: 'light', npmRegistry: 'https://registry.npmjs.org/' });
    expect(JSON.parse(cacheText()!)).toEqual(fake.world.config);
    expect(saves()).toHaveLength(0);
  });

  it('a cache that differs is replaced by the stored record; the cache keeps its own keys under the stored ones', async () => {
    const settings = await loaded({ lang: 'en-US', theme: 'dark', onlyInCache: 1 });
    expect(settings.form).toMatchObject({ lang: 'zh-CN', theme: 'light' });
    expect(JSON.parse(cacheText()!)).toEqual({ ...fake.world.config, onlyInCache: 1 });
    expect(i18n.global.locale.value).toBe('zh-CN');
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(saves()).toHaveLength(0);
  });

  it('an unreadable cache keeps the spinner on until the stored record arrives', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const settings = openForm('{not json');
    const loading = settings.load();
    await nextTick();
    expect(settings.loading.value).toBe(true);
    expect(errors).toHaveBeenCalledWith('缓存解析失败:', expect.anything());
    await loading;
    expect(settings.form.lang).toBe('zh-CN');
    errors.mockRestore();
  });

  it('a failed read keeps the cached values and says so', async () => {
    fake.fail('get_app_config', 'unreadable');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const settings = await loaded({ ...defaultConfig(), lang: 'en-US' });
    expect(settings.form.lang).toBe('en-US');
    expect(settings.loading.value).toBe(false);
    expect(toast.error).toHaveBeenCalledWith('Failed to load configuration, using defaults', expect.anything());
    errors.mockRestore();
  });

  it.each([
    ['no cache', false, {}, {}, true],
    ['all keys equal', true, { a: 1, b: { c: 2 } }, { a: 1, b: { c: 2 }, extra: 3 }, false],
    ['a nested value differs', true, { a: 1, b: { c: 2 } }, { a: 1, b: { c: 3 } }, true],
    ['the form lacks a stored key', true, { a: 1, d: null }, { a: 1 }, true],
  ])('news: %s', (_, hadCache, stored, form, news) => {
    expect(bringsNews(stored, form, hadCache)).toBe(news);
  });
});

describe('saving the form', () => {
  it('edits in one update are saved once; the languages and themes apply at once', async () => {
    const settings = await loaded();
    settings.form.lang = 'en-US';
    settings.form.theme = 'dark';
    await settle();
    expect(saves()).toHaveLength(1);
    expect(fake.world.config).toMatchObject({ lang: 'en-US', theme: 'dark' });
    expect(i18n.global.locale.value).toBe('en-US');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(JSON.parse(cacheText()!)).toMatchObject({ lang: 'en-US', theme: 'dark' });
  });

  it('a save lays only the edited fields over the stored record, so other writers keep their changes', async () => {
    const settings = await loaded();
    // Written meanwhile by the scan, a checkpoint and the window geometry.
    Object.assign(fake.world.config, {
      localMossbellList: [{ path: '/found', version: '1.16.0', hasNodeModules: true }],
      setupCheckpoint: 'GIT_DONE',
      networkProxy: { mode: 'custom', host: '10.0.0.1', port: 1080 },
    });
    settings.form.dataMode = 'local';
    await settle();
    expect(fake.world.config).toMatchObject({
      dataMode: 'local',
      setupCheckpoint: 'GIT_DONE',
      localMossbellList: [{ path: '/found' }],
      networkProxy: { mode: 'custom', host: '10.0.0.1', port: 1080 },
    });
  });

  it('a failed save keeps the edit on screen and the cache as it was; the next edit sends both', async () => {
    const settings = await loaded();
    const before = cacheText();
    fake.fail('save_app_config', 'Failed to write config file: read-only');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    settings.form.launchMode = 'lan';
    await settle();
    expect(toast.error).toHaveBeenCalledWith('保存配置失败', expect.anything());
    expect(settings.form.launchMode).toBe('lan');
    expect(cacheText()).toBe(before);

    settings.form.scanCpuCores = 2;
    await settle();
    expect(fake.world.config).toMatchObject({ launchMode: 'lan', scanCpuCores: 2 });
    errors.mockRestore();
  });

  it('an edit through `edit` is saved once and awaited', async () => {
    const settings = await loaded();
    await settings.edit(() => (settings.form.useSystemGit = false));
    expect(fake.world.config.useSystemGit).toBe(false);
    await settle();
    expect(saves()).toHaveLength(1);
  });

  it.each([
    ['ftp://mirror.example/', DEFAULT_ACCELERATOR_PREFIX],
    ['', DEFAULT_ACCELERATOR_PREFIX],
    ['https://', DEFAULT_ACCELERATOR_PREFIX],
    ['https://x', 'https://x'],
    [' https://gh.example/ ', ' https://gh.example/ '],
  ])('the prefix %j is saved as %j', async (stored, saved) => {
    fake.world.config.githubProxy = { enable: true, url: stored };
    const settings = await loaded();
    settings.form.enableAnimations = false;
    await settle();
    expect(fake.world.config.githubProxy).toEqual({ enable: true, url: saved });
    expect(settings.form.githubProxy.url).toBe(saved);
    expect(saves()).toHaveLength(1);
  });

  it.each([
    ['http://127.0.0.1:8080/', true],
    ['HTTPS://upper.example/', false],
    [null, false],
  ])('prefix %j valid: %s', (url, valid) => {
    expect(isValidPrefix(url)).toBe(valid);
  });
});
