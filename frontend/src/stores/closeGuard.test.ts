import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';

let fake: FakeBridge;
let guard: typeof import('./closeGuard');
let install: typeof import('./installProgress');
let automation: typeof import('./automation');
let session: typeof import('./serverSession');
let dialog: typeof import('@/services/dialog');

beforeEach(async () => {
  vi.resetModules();
  fake = installFakeBridge();
  guard = await import('./closeGuard');
  install = await import('./installProgress');
  automation = await import('./automation');
  session = await import('./serverSession');
  dialog = await import('@/services/dialog');
});

const flush = () => new Promise((r) => setTimeout(r, 0));

function situation(name: string): void {
  if (name === 'a version download') Object.assign(install.installDialogState, { show: true, status: 'downloading' });
  if (name === 'a deletion') Object.assign(install.installDialogState, { show: true, status: 'deleting' });
  if (name === 'the automation') automation.startAutomation('x');
  if (name === 'a starting server') session.serverSession.serverState = 1;
  if (name === 'a running server') session.serverSession.serverState = 2;
  if (name === 'a download and a running server') {
    Object.assign(install.installDialogState, { show: true, status: 'installing' });
    session.serverSession.serverState = 2;
  }
  if (name === 'a finished install') Object.assign(install.installDialogState, { show: true, status: 'done' });
  if (name === 'a stopped server') session.serverSession.serverState = 3;
}

describe('what a close request does', () => {
  it.each([
    ['a version download', 'warnBusy'],
    ['a deletion', 'warnBusy'],
    ['the automation', 'warnBusy'],
    ['a download and a running server', 'warnBusy'],
    ['a starting server', 'confirmRunning'],
    ['a running server', 'confirmRunning'],
    ['a finished install', 'close'],
    ['a stopped server', 'close'],
    ['nothing', 'close'],
  ])('%s: %s', (name, decision) => {
    situation(name);
    expect(guard.decideClose()).toBe(decision);
  });
});

describe('closing', () => {
  it('with nothing running: stops the server, then ends the window, without a question', async () => {
    await guard.requestClose();
    expect(fake.names()).toEqual(['stop_mossbell', 'plugin:window|destroy']);
    expect(dialog.dialogState.show).toBe(false);
  });

  it('a running server: the confirm box; cancel keeps everything', async () => {
    situation('a running server');
    fake.queue('plugin:dialog|confirm', false);
    await guard.requestClose();
    expect(fake.callsOf('plugin:dialog|confirm')).toEqual([
      {
        message: '铃苑目前正在运行中，关闭启动器将同时终止铃苑进程。确定要关闭吗？',
        title: '确认退出',
        kind: 'warning',
        okLabel: '确认',
        cancelLabel: '取消',
      },
    ]);
    expect(fake.world.destroyed).toBe(false);
    expect(fake.callsOf('stop_mossbell')).toHaveLength(0);
  });

  it('a running server, confirmed: the server is stopped before the window ends', async () => {
    situation('a running server');
    fake.queue('plugin:dialog|confirm', true);
    await guard.requestClose();
    expect(fake.names()).toEqual(['plugin:dialog|confirm', 'stop_mossbell', 'plugin:window|destroy']);
    expect(session.serverSession.expectedExit).toBe(true);
  });

  it('a download: the force-close warning; cancel leaves the download and the window', async () => {
    situation('a version download');
    await guard.requestClose();
    expect(dialog.dialogState).toMatchObject({
      show: true,
      type: 'warning',
      title: '警告',
      confirmText: '确认关闭',
      msg: '自动化流程或安装任务正在进行中。强制关闭将中断所有进度并退回初始状态，确定要关闭吗？',
    });
    dialog.answerDialog('cancel');
    await flush();
    expect(fake.calls).toEqual([]);
    expect(install.installDialogState.status).toBe('downloading');
  });

  it('a download and the automation, forced: cancels, resets, ends the automation, stops, closes', async () => {
    situation('a version download');
    situation('the automation');
    await guard.requestClose();
    dialog.answerDialog('confirm');
    await flush();
    expect(fake.names()).toEqual(['cancel_install', 'stop_mossbell', 'plugin:window|destroy']);
    expect(install.installDialogState.show).toBe(false);
    expect(automation.automationState.isActive).toBe(false);
  });

  it('failing stop and cancel commands are logged and the window closes anyway', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    situation('a version download');
    fake.fail('cancel_install', 'no install');
    fake.fail('stop_mossbell', 'taskkill failed');
    await guard.requestClose();
    dialog.answerDialog('confirm');
    await flush();
    expect(fake.world.destroyed).toBe(true);
    expect(console.error).toHaveBeenCalledWith('Failed to stop mossbell on close:', 'taskkill failed');
  });

  it('once closing, a further request ends the window at once', async () => {
    let stopped!: () => void;
    fake.on('stop_mossbell', () => new Promise((resolve) => (stopped = () => resolve(null))));
    const first = guard.requestClose();
    await flush();
    await guard.requestClose();
    expect(fake.names()).toEqual(['stop_mossbell', 'plugin:window|destroy']);
    stopped();
    await first;
  });

  it('the window close request is held and routed to the guard', async () => {
    const { onCloseRequested } = await import('@/bridge/window');
    await onCloseRequested(guard.onWindowCloseRequest);
    situation('a running server');
    fake.queue('plugin:dialog|confirm', false);
    fake.emit('window-close-requested');
    await flush();
    expect(fake.names()).toEqual(['plugin:dialog|confirm']);
  });
});
