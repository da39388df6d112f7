// The page's operations against the fake bridge: what each one invokes, what
// the install dialog and the lists show afterwards, and what the user is told.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import type { LocalBellItem } from '@/bridge/records';

let fake: FakeBridge;
let page: typeof import('./versionsPage');
let ops: typeof import('./versionInstall');
let local: typeof import('./localEntries');
let reaction: typeof import('./statusReaction');
let store: typeof import('@/stores/installProgress');
let scan: typeof import('@/stores/scanStore')['scanStore'];
let automation: typeof import('@/stores/automation');
let dialogs: typeof import('@/services/dialog');
let sonner: typeof import('vue-sonner')['toast'];
let navigated: string[];

beforeEach(async () => {
  vi.resetModules();
  fake = installFakeBridge();
  page = await import('./versionsPage');
  ops = await import('./versionInstall');
  local = await import('./localEntries');
  reaction = await import('./statusReaction');
  store = await import('@/stores/installProgress');
  scan = (await import('@/stores/scanStore')).scanStore;
  automation = await import('@/stores/automation');
  dialogs = await import('@/services/dialog');
  sonner = (await import('vue-sonner')).toast;
  vi.mocked(sonner.success).mockClear();
  vi.mocked(sonner.error).mockClear();
  vi.mocked(sonner.info).mockClear();
  navigated = [];
  // The fake's settings follow a switch as the backend's do.
  fake.on('switch_mossbell_version', (args) => {
    fake.world.config.mossbell.version = { ...(args.version as LocalBellItem) };
    return null;
  });
  fake.on('get_installed_versions_info', () => []);
});

function context(oneClick = false) {
  const ctx: import('./versionsPage').PageContext = {
    state: page.createPageState(),
    oneClick,
    navigate: (path) => void navigated.push(path),
    refresh: async (force = false) => page.refreshLists(ctx, force),
  };
  return ctx;
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const item = (path: string, version: string, hasNodeModules = true): LocalBellItem => ({ path, version, hasNodeModules });
const cacheNode = (version: string) => localStorage.setItem('app_settings_node_cache', JSON.stringify({ version, path: '/n', source: 'local' }));
const ARCHIVE = (tag: string) => `https://github.com/MossBell/MossBell/archive/refs/tags/${tag}.zip`;

describe('installing a release', () => {
  it('asks about an old Node.js first; upgrading abandons the install', async () => {
    cacheNode('v18.20.4');
    const ctx = context();
    const install = ops.installRelease(ctx, '1.17.0');
    expect(dialogs.dialogState).toMatchObject({ show: true, type: 'warning', title: 'Node.js 版本不足' });
    expect(dialogs.dialogState.msg).toContain('需要 Node.js v20+，当前版本为 v18.20.4');
    dialogs.answerDialog('confirm');
    await install;
    expect(navigated).toEqual(['/settings?action=install_node']);
    expect(fake.callsOf('install_mossbell_version')).toEqual([]);
    expect(store.installDialogState.show).toBe(false);
  });

  it.each(['cancel', 'close', 'mask'] as const)('"%s" on the Node.js warning installs anyway', async (action) => {
    const ctx = context();
    fake.on('install_mossbell_version', () => null);
    const install = ops.installRelease(ctx, 'v1.17.0');
    expect(dialogs.dialogState.msg).toContain('当前版本为 未安装');
    dialogs.answerDialog(action);
    await install;
    expect(fake.callsOf('install_mossbell_version')).toEqual([{ version: 'v1.17.0', url: ARCHIVE('v1.17.0') }]);
  });

  it('goes through the accelerator, logs the prefix and leaves the resumable checkpoint', async () => {
    fake.world.config.githubProxy = { enable: true, url: 'https://acc.example' };
    fake.on('install_mossbell_version', () => null);
    await ops.installRelease(context(), '1.16.0');
    expect(dialogs.dialogState.show).toBe(false);
    expect(fake.callsOf('install_mossbell_version')).toEqual([
      { version: '1.16.0', url: `https://acc.example/${ARCHIVE('1.16.0')}` },
    ]);
    expect(store.installDialogState).toMatchObject({
      show: true, version: '1.16.0', status: 'downloading', operation: 'install',
      logs: ['开始安装版本 1.16.0...', '使用加速地址: https://acc.example/'],
    });
    expect(fake.world.config.setupCheckpoint).toBe('QV_INSTALLED:1.16.0');
  });

  it('a refused install ends the dialog in "error" with the backend text; no checkpoint', async () => {
    fake.fail('install_mossbell_version', '下载已取消');
    await ops.installRelease(context(), '1.16.0');
    expect(store.installDialogState.status).toBe('error');
    expect(store.installDialogState.logs.at(-1)).toBe('错误: 下载已取消');
    expect(fake.world.config.setupCheckpoint).toBeNull();
  });

  it('a dependency install names its target; a local one asks first and passes the folder', async () => {
    fake.on('install_mossbell_dependencies', () => null);
    await ops.installDependencies('1.15.0');
    expect(store.installDialogState).toMatchObject({ version: '1.15.0', status: 'downloading', logs: ['开始为 1.15.0 安装依赖...'] });

    ops.installLocalDependencies('/games/bell');
    expect(dialogs.dialogState).toMatchObject({ type: 'info', title: '安装依赖' });
    dialogs.answerDialog('confirm');
    await flush();
    expect(fake.callsOf('install_mossbell_dependencies')).toEqual([{ version: '1.15.0' }, { version: '/games/bell' }]);
    expect(store.installDialogState.version).toBe('/games/bell');

    fake.fail('install_mossbell_dependencies', 'Version/Path /gone not found');
    await ops.installDependencies('/gone');
    expect(store.installDialogState.logs.at(-1)).toBe('错误: Version/Path /gone not found');
  });
});

describe('deleting a downloaded version', () => {
  it('asks, shows the deletion, ends it as done and reads the lists again', async () => {
    const ctx = context();
    fake.on('get_installed_versions_info', () => [{ version: '1.15.0', hasNodeModules: true, isLink: false }]);
    fake.on('delete_mossbell_version', () => {
      expect(ctx.state.deleting.has('1.15.0')).toBe(true);
      fake.emit('install-progress', { status: 'deleting', progress: 0.1, log: '开始删除版本 1.15.0...' });
      return null;
    });
    ops.deleteVersion(ctx, '1.15.0');
    expect(dialogs.dialogState).toMatchObject({ type: 'warning', title: '确认删除', confirmText: '删除' });
    expect(fake.callsOf('delete_mossbell_version')).toEqual([]);
    dialogs.answerDialog('confirm');
    await flush();
    await flush();
    expect(store.installDialogState).toMatchObject({ status: 'done', progress: 1, operation: 'delete' });
    expect(store.installDialogState.logs.at(-1)).toBe('版本 1.15.0 已删除');
    expect(ctx.state.deleting.size).toBe(0);
    expect(ctx.state.installed).toEqual([{ version: '1.15.0', hasNodeModules: true, isLink: false }]);
  });

  it('a failed deletion shows the reason and clears the mark', async () => {
    const ctx = context();
    fake.fail('delete_mossbell_version', '版本 9.9.9 不存在');
    ops.deleteVersion(ctx, '9.9.9');
    dialogs.answerDialog('confirm');
    await flush();
    expect(store.installDialogState.status).toBe('error');
    expect(store.installDialogState.logs.at(-1)).toBe('删除失败: 版本 9.9.9 不存在');
    expect(ctx.state.deleting.size).toBe(0);
  });
});

describe('switching', () => {
  it('to a release: stores it, caches the settings and says so', async () => {
    const ctx = context();
    await page.switchToRelease(ctx, '1.16.0');
    expect(fake.callsOf('switch_mossbell_version')).toEqual([{ version: { version: '1.16.0', path: '' } }]);
    expect(ctx.state.selected).toEqual({ version: '1.16.0', path: '' });
    expect(JSON.parse(localStorage.getItem('app_settings_config_cache')!).lang).toBe('zh-CN');
    expect(sonner.success).toHaveBeenCalledWith('已切换到版本 1.16.0', expect.anything());
    expect(ctx.state.switching).toBeNull();
  });

  it('a release switch is ignored while a deletion runs; a local one still works', async () => {
    const ctx = context();
    ctx.state.deleting.add('1.15.0');
    await page.switchToRelease(ctx, '1.16.0');
    expect(fake.callsOf('switch_mossbell_version')).toEqual([]);
    await page.switchToLocal(ctx, item('/games/bell', '1.14.0'));
    expect(fake.callsOf('switch_mossbell_version')).toEqual([{ version: { version: '1.14.0', path: '/games/bell' } }]);
    expect(ctx.state.selected).toEqual({ version: '1.14.0', path: '/games/bell' });
    expect(sonner.success).toHaveBeenCalledWith('已切换到版本 Local v1.14.0', expect.anything());
  });

  it('to a local entry of unknown version names it so; a refusal is shown and selects nothing', async () => {
    const ctx = context();
    await page.switchToLocal(ctx, item('/x', 'unknown'));
    expect(sonner.success).toHaveBeenCalledWith('已切换到版本 未知版本', expect.anything());
    fake.fail('switch_mossbell_version', '版本 1.0.0 的路径不存在');
    await page.switchToLocal(ctx, item('/gone', '1.0.0'));
    expect(sonner.error).toHaveBeenCalledWith('切换版本失败: 版本 1.0.0 的路径不存在', expect.anything());
    expect(ctx.state.selected).toEqual({ version: 'unknown', path: '/x' });
  });

  it('a second switch while one runs is ignored', async () => {
    const ctx = context();
    let finish: (v: null) => void = () => {};
    fake.on('switch_mossbell_version', () => new Promise((r) => (finish = r)));
    const first = page.switchToLocal(ctx, item('/a', '1.0.0'));
    await page.switchToRelease(ctx, '1.16.0');
    await page.switchToLocal(ctx, item('/b', '1.0.0'));
    finish(null);
    await first;
    expect(fake.callsOf('switch_mossbell_version')).toHaveLength(1);
  });

  it('in one-click mode the result goes to the indicator, not a toast', async () => {
    automation.startAutomation('x');
    fake.fail('switch_mossbell_version', 'nope');
    await page.switchToRelease(context(true), '1.16.0');
    expect(automation.automationState.message).toBe('切换版本失败: nope');
    expect(sonner.error).not.toHaveBeenCalled();
  });
});

describe('the local list', () => {
  const pick = (path: string | null) => fake.queue('plugin:dialog|open', path);
  const packageJson = (text: string) => fake.on('read_local_file', () => [...new TextEncoder().encode(text)]);

  it('imports C:\\MB\\package.json as the folder C:\\MB, once', async () => {
    packageJson('{"name":"MossBell","version":"1.12.0"}');
    fake.on('check_local_bell_dependencies', () => false);
    pick('C:\\MB\\package.json');
    await local.importLocalInstallation();
    expect(fake.callsOf('plugin:dialog|open')[0]).toEqual({
      multiple: false, directory: false, filters: [{ name: 'JSON', extensions: ['json'] }], title: '选择铃苑目录中的 package.json 导入',
    });
    expect(scan.state.localList).toEqual([item('C:\\MB', '1.12.0', false)]);
    expect(fake.world.config.localMossbellList).toEqual([item('C:\\MB', '1.12.0', false)]);
    expect(sonner.success).toHaveBeenCalledWith('已添加到本地版本列表', expect.anything());

    pick('C:\\MB\\package.json');
    await local.importLocalInstallation();
    expect(sonner.info).toHaveBeenCalledWith('该目录已在本地版本列表中', expect.anything());
    expect(fake.callsOf('read_local_file')).toHaveLength(1);
  });

  it.each([
    ['another file', '/x/settings.json', '{}', '所选目录不是有效的铃苑目录 (未找到版本号)'],
    ['another package', '/x/package.json', '{"name":"express"}', '所选目录不是有效的铃苑目录 (未找到版本号)'],
    ['broken JSON', '/x/package.json', '{name', /^Failed to read package\.json: /],
  ])('refuses %s', async (_, path, text, shown) => {
    packageJson(text);
    pick(path);
    await local.importLocalInstallation();
    expect(vi.mocked(sonner.error).mock.calls[0][0]).toMatch(shown);
    expect(scan.state.localList).toEqual([]);
  });

  it('a picker closed without a choice does nothing; a read failure names the file', async () => {
    pick(null);
    await local.importLocalInstallation();
    fake.fail('read_local_file', '文件不存在');
    pick('/x/package.json');
    await local.importLocalInstallation();
    expect(vi.mocked(sonner.error).mock.calls).toEqual([['Failed to read package.json: 文件不存在', expect.anything()]]);
  });

  it('removing an entry keeps the others and saves the list', async () => {
    scan.state.localList = [item('/a', '1.0.0'), item('/b', '1.1.0')];
    await local.removeLocalEntry('/a');
    expect(scan.state.localList).toEqual([item('/b', '1.1.0')]);
    expect(fake.world.config.localMossbellList).toEqual([item('/b', '1.1.0')]);
  });
});

describe('reacting to the dialog status', () => {
  it('a finished install closes the dialog 3 s later unless its status changed; a deletion stays', async () => {
    vi.useFakeTimers();
    const ctx = context();
    store.installDialogState.show = true;
    store.installDialogState.status = 'done';
    reaction.onInstallStatus(ctx, 'done');
    await vi.advanceTimersByTimeAsync(2999);
    expect(store.installDialogState.show).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.installDialogState.show).toBe(false);

    Object.assign(store.installDialogState, { show: true, status: 'done' });
    reaction.onInstallStatus(ctx, 'done');
    store.installDialogState.status = 'downloading';
    await vi.advanceTimersByTimeAsync(3000);
    expect(store.installDialogState.show).toBe(true);

    Object.assign(store.installDialogState, { show: true, status: 'done', operation: 'delete' });
    reaction.onInstallStatus(ctx, 'done');
    await vi.advanceTimersByTimeAsync(5000);
    expect(store.installDialogState.show).toBe(true);
  });

  it('a finished local dependency install marks that entry ready and reads the installed list', async () => {
    scan.state.localList = [item('/a', '1.0.0', false), item('/b', '1.0.0', false)];
    fake.on('get_installed_versions_info', () => [{ version: '1.16.0', hasNodeModules: true, isLink: false }]);
    const ctx = context();
    Object.assign(store.installDialogState, { show: true, status: 'done', version: '/b' });
    reaction.onInstallStatus(ctx, 'done');
    await flush();
    expect(scan.state.localList.map((e) => e.hasNodeModules)).toEqual([false, true]);
    expect(fake.world.config.localMossbellList[1].hasNodeModules).toBe(true);
    expect(ctx.state.installed).toHaveLength(1);
  });

  it('one-click: the indicator follows the status; done completes the setup, switches and goes to the console', async () => {
    vi.useFakeTimers();
    automation.startAutomation('x');
    const ctx = context(true);
    for (const [status, message] of [
      ['downloading', '正在下载铃苑本体及依赖...'],
      ['extracting', '正在解压铃苑文件...'],
      ['installing', '正在安装铃苑依赖...'],
    ]) {
      reaction.onInstallStatus(ctx, status);
      expect(automation.automationState.message).toBe(message);
    }
    Object.assign(store.installDialogState, { show: true, status: 'done', version: '1.16.0', operation: 'install' });
    reaction.onInstallStatus(ctx, 'done');
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.world.config).toMatchObject({ initialSetupCompleted: true, setupCheckpoint: 'DONE' });
    expect(JSON.parse(localStorage.getItem('app_settings_config_cache')!).setupCheckpoint).toBe('DONE');
    await vi.advanceTimersByTimeAsync(3200);
    expect(store.installDialogState.show).toBe(false);
    expect(fake.callsOf('switch_mossbell_version')).toEqual([]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(fake.callsOf('switch_mossbell_version')).toEqual([{ version: { version: '1.16.0', path: '' } }]);
    expect(automation.automationState.message).toBe('已切换到版本 1.16.0');
    expect(navigated).toEqual([]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(navigated).toEqual(['/console?action=one_click_start']);
  });

  it('one-click: after the lists load the newest release is installed, unless a download already runs', async () => {
    vi.useFakeTimers();
    automation.startAutomation('x');
    const releases = (await import('@/stores/releaseStore')).releaseStore;
    releases.releases = [{ tag_name: '1.16.0' }, { tag_name: '1.15.0' }] as never;
    fake.on('install_mossbell_version', () => null);
    const ctx = context(true);
    store.installDialogState.status = 'downloading';
    reaction.installNewestForSetup(ctx);
    await vi.advanceTimersByTimeAsync(2000);
    expect(fake.callsOf('install_mossbell_version')).toEqual([]);

    store.resetInstallDialog();
    reaction.installNewestForSetup(ctx);
    expect(automation.automationState.message).toBe('准备下载铃苑 1.16.0...');
    await vi.advanceTimersByTimeAsync(999);
    expect(fake.callsOf('install_mossbell_version')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsOf('install_mossbell_version')).toEqual([{ version: '1.16.0', url: ARCHIVE('1.16.0') }]);
    store.resetInstallDialog();
    reaction.installNewestForSetup(context(false));
    await vi.advanceTimersByTimeAsync(2000);
    expect(fake.callsOf('install_mossbell_version')).toHaveLength(1);
  });

  it('one-click: a failing settings write stops the walk with its text', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    automation.startAutomation('x');
    fake.fail('save_app_config', 'disk full');
    Object.assign(store.installDialogState, { show: true, status: 'done', version: '1.16.0' });
    reaction.onInstallStatus(context(true), 'done');
    await vi.advanceTimersByTimeAsync(10000);
    expect(automation.automationState.message).toBe('disk full');
    expect(fake.callsOf('switch_mossbell_version')).toEqual([]);
    expect(navigated).toEqual([]);
  });
});
