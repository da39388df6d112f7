import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ExtensionInfo } from '@/bridge/records';
import { STORAGE_KEYS } from '@/stores/storage';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';

type Store = typeof import('./extensionListStore');

const selected = { path: '', version: '1.13.0' };
const entry = (id: string): ExtensionInfo => ({
  id, manifest: {}, dir_path: `/e/${id}`, enabled: true, is_system: false, scope: 'user', has_git: false,
});

let fake: FakeBridge;
let store: Store;
let answer: ExtensionInfo[];

beforeEach(async () => {
  vi.resetModules();
  fake = installFakeBridge();
  answer = [entry('a'), entry('b')];
  fake.on('get_extensions', () => answer);
  store = await import('./extensionListStore');
});

const cached = () => JSON.parse(localStorage.getItem(STORAGE_KEYS.extensionsList) ?? 'null');

describe('fetchExtensions', () => {
  it('shows the cached list before the answer, then the answer, and caches it per installation', async () => {
    localStorage.setItem(STORAGE_KEYS.extensionsList, JSON.stringify({ '1.13.0': [entry('old')], other: [entry('x')] }));
    const seen: string[][] = [];
    const fetching = store.fetchExtensions(selected);
    seen.push(store.extensionListStore.extensions.map((e) => e.id));
    expect(store.extensionListStore.loading).toBe(true);
    await fetching;
    seen.push(store.extensionListStore.extensions.map((e) => e.id));
    expect(seen).toEqual([['old'], ['a', 'b']]);
    expect(store.extensionListStore.loading).toBe(false);
    expect(cached()).toEqual({ '1.13.0': answer, other: [entry('x')] });
    expect(fake.callsOf('get_extensions')).toEqual([{ version: selected }]);
  });

  it('keeps the shown list when the answer has not changed', async () => {
    await store.fetchExtensions(selected);
    const shown = store.extensionListStore.extensions;
    await store.fetchExtensions(selected);
    expect(store.extensionListStore.extensions).toBe(shown);
    await store.fetchExtensions(selected, true);
    expect(store.extensionListStore.extensions).not.toBe(shown);
  });

  it('switching installations shows the new one even when its answer matches its cache', async () => {
    localStorage.setItem(STORAGE_KEYS.extensionsList, JSON.stringify({ 'D:\\MB': answer }));
    await store.fetchExtensions(selected);
    answer = [entry('c')];
    await store.fetchExtensions({ path: 'D:\\MB', version: '1.12.0' });
    expect(store.extensionListStore.extensions.map((e) => e.id)).toEqual(['c']);
    expect(store.extensionListStore.cacheKey).toBe('D:\\MB');
  });

  it('a failure is logged and passed on, and the cached list stays', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(STORAGE_KEYS.extensionsList, JSON.stringify({ '1.13.0': [entry('old')] }));
    fake.fail('get_extensions', '扩展目录不存在');
    await expect(store.fetchExtensions(selected)).rejects.toBe('扩展目录不存在');
    expect(console.error).toHaveBeenCalledWith('Failed to fetch extensions:', '扩展目录不存在');
    expect(store.extensionListStore.extensions.map((e) => e.id)).toEqual(['old']);
    expect(store.extensionListStore.loading).toBe(false);
  });

  it('an unreadable cache is logged, skipped and written anew', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(STORAGE_KEYS.extensionsList, '{broken');
    await store.fetchExtensions(selected);
    expect(console.error).toHaveBeenCalledWith('Failed to parse extensions cache:', expect.anything());
    expect(cached()).toEqual({ '1.13.0': answer });
  });
});

it('updateExtensionCache writes what is shown, a change the page made', async () => {
  await store.fetchExtensions(selected);
  store.extensionListStore.extensions[0].enabled = false;
  store.updateExtensionCache(selected);
  expect(cached()['1.13.0'][0].enabled).toBe(false);
});
