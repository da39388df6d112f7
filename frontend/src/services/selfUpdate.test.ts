import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { STORAGE_KEYS } from '@/stores/storage';
import { checkForUpdate, updatePromptText } from './selfUpdate';

const update = (notes = 'fixes') => ({ version: '1.1.0', currentVersion: '1.0.8', notes, date: null });
let fake: FakeBridge;

beforeEach(() => {
  fake = installFakeBridge();
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

type Ask = { message: string; title: string; okLabel: string; cancelLabel: string };
const asks = () => fake.callsOf('plugin:dialog|ask') as Ask[];

describe('self-update', () => {
  it('the prompt carries the notes block only when there are notes', () => {
    expect(updatePromptText('1.1.0', 'fixes')).toBe('发现新版本：1.1.0\n\n更新说明:\nfixes\n\n是否立即更新？');
    expect(updatePromptText('1.1.0', '')).toBe('发现新版本：1.1.0\n\n是否立即更新？');
  });

  it('declining the automatic prompt stores the version; the next start stays silent; a manual check asks', async () => {
    fake.queue('plugin:updater|check', update(), update(), update());
    await checkForUpdate(false);
    expect(asks()[0]).toMatchObject({ title: '有新版本可用', okLabel: '更新并重启', cancelLabel: '本版本不再提醒' });
    expect(localStorage.getItem(STORAGE_KEYS.ignoreUpdateVersion)).toBe('1.1.0');

    await checkForUpdate(false);
    expect(asks()).toHaveLength(1);
    expect(console.info).toHaveBeenCalledWith('已忽略版本 1.1.0 的自动更新提醒');

    localStorage.setItem(STORAGE_KEYS.ignoreUpdateVersion, '1.0.9');
    await checkForUpdate(true);
    expect(asks()[1]).toMatchObject({ title: '检查更新', cancelLabel: '取消' });
    expect(localStorage.getItem(STORAGE_KEYS.ignoreUpdateVersion)).toBe('1.0.9');
  });

  it('no update: a message only for a manual check', async () => {
    await checkForUpdate(false);
    await checkForUpdate(true);
    expect(fake.callsOf('plugin:dialog|message')).toEqual([{ message: '当前已经是最新版本，无需更新。', title: '检查更新', kind: 'info' }]);
  });

  it('accepted while the server runs: install, tell, stop the server, wait 2 s, restart', async () => {
    vi.useFakeTimers();
    fake.world.serverRunning = true;
    fake.queue('plugin:updater|check', update());
    fake.queue('plugin:dialog|ask', true);
    const done = checkForUpdate(false);
    await vi.advanceTimersByTimeAsync(1999);
    expect(fake.names()).toEqual([
      'plugin:updater|check', 'plugin:dialog|ask', 'plugin:updater|download_and_install', 'plugin:dialog|message', 'stop_mossbell',
    ]);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(fake.world.restarted).toBe(true);
  });

  it('a failed stop restarts without the wait', async () => {
    fake.queue('plugin:updater|check', update());
    fake.queue('plugin:dialog|ask', true);
    fake.fail('stop_mossbell', 'gone');
    await checkForUpdate(true);
    expect(fake.world.restarted).toBe(true);
    expect(console.error).toHaveBeenCalledWith('Failed to stop bell process before restart:', 'gone');
  });

  it.each([
    [true, [{ message: '检查更新失败：the signature does not verify', title: '错误', kind: 'error' }]],
    [false, []],
  ])('a failing install, manual %s: logged, shown only when manual', async (manual, messages) => {
    fake.queue('plugin:updater|check', update());
    fake.queue('plugin:dialog|ask', true);
    fake.fail('plugin:updater|download_and_install', 'the signature does not verify');
    await checkForUpdate(manual);
    expect(console.error).toHaveBeenCalledWith('更新检查失败:', 'the signature does not verify');
    expect(fake.callsOf('plugin:dialog|message')).toEqual(messages);
    expect(fake.world.restarted).toBe(false);
  });
});
