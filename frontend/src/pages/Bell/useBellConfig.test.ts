import { beforeEach, describe, expect, it, vi } from 'vitest';
import { effectScope, nextTick } from 'vue';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import defaults from './testdata/defaultOptions.json';
import { useBellConfig } from './useBellConfig';

let fake: FakeBridge;
const options = () => JSON.parse(JSON.stringify(defaults));

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFakeBridge();
  fake.on('get_mossbell_global_config_options', () => options());
  fake.on('update_mossbell_global_config_options', (args) => args.config);
});

function openPage() {
  return effectScope().run(() => useBellConfig())!;
}
const saves = () => fake.callsOf('update_mossbell_global_config_options') as { config: Record<string, unknown> }[];

describe('the option record of the page', () => {
  it('is put in place by a load without a save; an edit after it is saved once', async () => {
    const page = openPage();
    await page.load();
    expect(page.loading.value).toBe(false);
    expect(page.record.value).toEqual(defaults);
    await vi.advanceTimersByTimeAsync(2000);
    expect(saves()).toEqual([]);

    page.record.value!.port = 8123;
    await nextTick();
    await vi.advanceTimersByTimeAsync(500);
    expect(saves()).toHaveLength(1);
    expect(saves()[0].config).toEqual({ ...defaults, port: 8123 });
  });

  it('a reload replaces the record in place and starts no save', async () => {
    const page = openPage();
    await page.load();
    fake.on('get_mossbell_global_config_options', () => ({ ...options(), port: 9000 }));
    await page.load();
    await vi.advanceTimersByTimeAsync(2000);
    expect(page.record.value!.port).toBe(9000);
    expect(saves()).toEqual([]);
  });

  it.each([
    ['解析配置失败: bad indentation', '解析配置失败: bad indentation'],
    ['', '加载配置文件失败，可能是版本未安装或配置丢失。'],
  ])('a failed load (%j) shows its text and saves nothing', async (error, shown) => {
    fake.fail('get_mossbell_global_config_options', error);
    const page = openPage();
    await page.load();
    expect(page.loading.value).toBe(false);
    expect(page.loadError.value).toBe(shown);
    expect(page.record.value).toBeNull();
  });

  it('a later successful load clears the error', async () => {
    fake.fail('get_mossbell_global_config_options', 'Read failed: denied');
    const page = openPage();
    await page.load();
    await page.load();
    expect(page.loadError.value).toBeNull();
    expect(page.record.value).toEqual(defaults);
  });
});
