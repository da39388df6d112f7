import { beforeEach, describe, expect, it } from 'vitest';
import { clipboard, dialog, http, opener, process, updater, window as appWindow } from '.';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});


describe('facility wrappers', () => {
  const response = { status: 200, statusText: 'OK', headers: { 'content-type': 'text/plain' }, body: 'hi' };
  const update = { version: '1.1.0', currentVersion: '1.0.8', notes: 'fixes', date: null };

  // [call, command the shell receives, its arguments, the shell's answer, what the caller gets]
  const cases: [string, () => Promise<unknown>, string, object, unknown, unknown][] = [
    ['window.minimize', () => appWindow.minimize(), 'plugin:window|minimize', {}, null, undefined],
    ['window.startDragging', () => appWindow.startDragging(), 'plugin:window|start_dragging', {}, null, undefined],
    ['window.close', () => appWindow.close(), 'plugin:window|close', {}, null, undefined],
    ['window.destroy', () => appWindow.destroy(), 'plugin:window|destroy', {}, null, undefined],
    ['window.isMaximized', () => appWindow.isMaximized(), 'plugin:window|is_maximized', {}, false, false],
    ['clipboard.writeText', () => clipboard.writeText('铃苑'), 'plugin:clipboard|write_text', { text: '铃苑' }, null, undefined],
    ['clipboard.readText', () => clipboard.readText(), 'plugin:clipboard|read_text', {}, 'copied', 'copied'],
    [
      'dialog.message',
      () => dialog.message('更新完成，应用即将重启', { title: '成功', kind: 'info' }),
      'plugin:dialog|message',
      { message: '更新完成，应用即将重启', title: '成功', kind: 'info' },
      null,
      undefined,
    ],
    ['dialog.ask', () => dialog.ask('Update?', { title: 'Check' }), 'plugin:dialog|ask', { message: 'Update?', title: 'Check' }, true, true],
    ['dialog.confirm', () => dialog.confirm('Exit?'), 'plugin:dialog|confirm', { message: 'Exit?' }, false, false],
    [
      'dialog.open',
      () => dialog.open({ multiple: true, filters: [{ name: 'PNG', extensions: ['png'] }] }),
      'plugin:dialog|open',
      { multiple: true, filters: [{ name: 'PNG', extensions: ['png'] }] },
      ['/a.png', '/b.png'],
      ['/a.png', '/b.png'],
    ],
    ['dialog.open (cancelled)', () => dialog.open({ directory: true }), 'plugin:dialog|open', { directory: true }, null, null],
    ['dialog.save', () => dialog.save({ defaultPath: 'log.txt' }), 'plugin:dialog|save', { defaultPath: 'log.txt' }, '/tmp/log.txt', '/tmp/log.txt'],
    ['opener.openUrl', () => opener.openUrl('https://example.org/'), 'plugin:opener|open_url', { url: 'https://example.org/' }, null, undefined],
    ['opener.revealItemInDir', () => opener.revealItemInDir('/data/logs'), 'plugin:opener|reveal_item_in_dir', { path: '/data/logs' }, null, undefined],
    [
      'http.fetch',
      () => http.fetch('http://127.0.0.1:9/x', { method: 'POST', headers: { a: 'b' }, body: '{}' }),
      'plugin:http|fetch',
      { url: 'http://127.0.0.1:9/x', method: 'POST', headers: { a: 'b' }, body: '{}' },
      response,
      response,
    ],
    [
      'http.fetchBytes',
      () => http.fetchBytes('https://example.org/icon.png'),
      'plugin:http|fetch',
      { url: 'https://example.org/icon.png', responseType: 'binary' },
      { status: 200, statusText: 'OK', headers: { 'content-type': 'image/png' }, body: 'iVBORw0KGgoA/w==' },
      {
        status: 200,
        headers: { 'content-type': 'image/png' },
        bytes: new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff]),
      },
    ],
    ['process.exit', () => process.exit(3), 'plugin:process|exit', { code: 3 }, null, undefined],
    ['process.exit (no code)', () => process.exit(), 'plugin:process|exit', {}, null, undefined],
    ['process.relaunch', () => process.relaunch(), 'plugin:process|restart', {}, null, undefined],
    ['updater.check', () => updater.check(), 'plugin:updater|check', {}, update, update],
    ['updater.check (none)', () => updater.check(), 'plugin:updater|check', {}, null, null],
  ];

  it.each(cases)('%s', async (_, call, cmd, args, answer, result) => {
    bridge.on(cmd, () => answer);
    await expect(call()).resolves.toEqual(result);
    expect(bridge.calls).toEqual([{ cmd, args }]);
  });

  it('passes a refusal of the shell through as the error text', async () => {
    bridge.on('plugin:opener|open_url', () => {
      throw 'no program opens https addresses';
    });
    await expect(opener.openUrl('https://example.org/')).rejects.toBe('no program opens https addresses');
  });
});

describe('updater.downloadAndInstall', () => {
  it('reports the progress of this download and stops listening when it ends', async () => {
    const progress: unknown[] = [];
    let finish!: () => void;
    bridge.on('plugin:updater|download_and_install', () => {
      bridge.emit(updater.PROGRESS_EVENT, { downloaded: 10, total: 30 });
      bridge.emit(updater.PROGRESS_EVENT, { downloaded: 30, total: 30 });
      return new Promise<null>((resolve) => (finish = () => resolve(null)));
    });

    const done = updater.downloadAndInstall((p) => progress.push(p));
    await new Promise((r) => setTimeout(r, 0));
    expect(bridge.listenerCount(updater.PROGRESS_EVENT)).toBe(1);
    finish();
    await done;
    bridge.emit(updater.PROGRESS_EVENT, { downloaded: 99, total: 99 });

    expect(progress).toEqual([
      { downloaded: 10, total: 30 },
      { downloaded: 30, total: 30 },
    ]);
    expect(bridge.listenerCount(updater.PROGRESS_EVENT)).toBe(0);
  });

  it('stops listening and rejects with the text when the install fails', async () => {
    bridge.on('plugin:updater|download_and_install', () => {
      throw 'the signature of the update does not verify';
    });
    await expect(updater.downloadAndInstall(() => {})).rejects.toBe(
      'the signature of the update does not verify',
    );
    expect(bridge.listenerCount(updater.PROGRESS_EVENT)).toBe(0);
  });
});
