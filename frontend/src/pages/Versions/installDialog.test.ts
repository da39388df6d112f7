import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';

let fake: FakeBridge;
let dialog: typeof import('./installDialog');
let store: typeof import('@/stores/installProgress');

beforeEach(async () => {
  vi.resetModules();
  fake = installFakeBridge();
  store = await import('@/stores/installProgress');
  dialog = await import('./installDialog');
});

const event = (status: string, log: string, progress = 0.5) => ({ status, progress, log });

describe('the install log', () => {
  it('keeps the last 300 lines, each with its time', () => {
    dialog.openInstallDialog('1.16.0', 'install', 'line 1');
    for (let i = 2; i <= 301; i++) dialog.applyInstallProgress(event('downloading', `line ${i}`));
    const { logs } = store.installDialogState;
    expect(logs).toHaveLength(300);
    expect([logs[0], logs[299]]).toEqual(['line 2', 'line 301']);
    expect(dialog.lineTimes).toHaveLength(300);
    expect(dialog.lineTimes[0]).toMatch(/^\d\d:\d\d:\d\d$/);
  });

  it('adds a line equal to the last one only once, but takes its status and progress', () => {
    dialog.openInstallDialog('1.16.0', 'install', 'start');
    for (let i = 0; i < 3; i++) dialog.applyInstallProgress(event('installing', 'npm ok', 0.2 * i));
    expect(store.installDialogState.logs).toEqual(['start', 'npm ok']);
    expect(store.installDialogState).toMatchObject({ status: 'installing', progress: 0.4, show: true, version: '1.16.0' });
  });

  it('events after a reset land in the hidden record with times for its lines only', () => {
    dialog.openInstallDialog('1.16.0', 'install', 'start');
    dialog.applyInstallProgress(event('downloading', 'a'));
    store.resetInstallDialog();
    dialog.applyInstallProgress(event('error', 'Download cancelled', 0));
    expect(store.installDialogState).toMatchObject({ show: false, status: 'error', logs: ['Download cancelled'] });
    expect(dialog.lineTimes).toHaveLength(1);
  });

  it('opening a deletion starts in "deleting" with a fresh log', () => {
    dialog.openInstallDialog('1.16.0', 'install', 'old');
    dialog.failInstall('错误: boom');
    dialog.openInstallDialog('1.15.0', 'delete', '开始删除版本 1.15.0...');
    expect(store.installDialogState).toMatchObject({
      show: true, version: '1.15.0', status: 'deleting', operation: 'delete', progress: 0, logs: ['开始删除版本 1.15.0...'],
    });
  });
});

describe('cancel and close', () => {
  it('a cancel resets the dialog; a failing one leaves it open to try again', async () => {
    dialog.openInstallDialog('1.16.0', 'install', 'start');
    fake.fail('cancel_install', 'bridge gone');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await dialog.cancelInstallDialog();
    expect(error).toHaveBeenCalledWith('Failed to cancel:', 'bridge gone');
    expect(store.installDialogState).toMatchObject({ show: true, isCanceling: false, status: 'downloading' });

    await dialog.cancelInstallDialog();
    expect(fake.callsOf('cancel_install')).toHaveLength(2);
    expect(store.installDialogState).toMatchObject({ show: false, status: 'idle', logs: [] });
  });

  it('ignores a second cancel while the first is on its way', async () => {
    dialog.openInstallDialog('1.16.0', 'install', 'start');
    const first = dialog.cancelInstallDialog();
    await dialog.cancelInstallDialog();
    await first;
    expect(fake.callsOf('cancel_install')).toHaveLength(1);
  });

  it.each([
    ['downloading', true],
    ['extracting', true],
    ['installing', true],
    ['deleting', true],
    ['done', false],
    ['error', false],
  ])('close while %s keeps the dialog: %s', (status, stays) => {
    dialog.openInstallDialog('1.16.0', 'install', 'start');
    store.installDialogState.status = status;
    dialog.closeInstallDialog();
    expect(store.installDialogState.show).toBe(stays);
  });

  it('names each status and tells deletions apart', () => {
    expect(dialog.subtitleKey('done', 'delete')).toBe('versions.deleteComplete');
    expect(dialog.subtitleKey('done', 'install')).toBe('versions.installComplete');
    expect(dialog.subtitleKey('installing', 'install')).toBe('versions.installingDeps');
    expect(dialog.subtitleKey('idle', 'install')).toBe('versions.errorOccurred');
    expect(dialog.isErrorLine('npm ERROR code E404')).toBe(true);
    expect(dialog.isErrorLine('安装完成！')).toBe(false);
  });
});
