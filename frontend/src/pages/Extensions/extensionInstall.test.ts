import { toast } from 'vue-sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { STORAGE_KEYS } from '@/stores/storage';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';

type Install = typeof import('./extensionInstall');
type States = typeof import('./dialogStates');

const version = { path: '', version: '1.13.0' };
let fake: FakeBridge;
let install: Install;
let states: States;
let succeeded: ReturnType<typeof vi.fn<() => void>>;

beforeEach(async () => {
  vi.resetModules();
  vi.clearAllMocks();
  fake = installFakeBridge();
  install = await import('./extensionInstall');
  states = await import('./dialogStates');
  succeeded = vi.fn<() => void>();
  states.openExtensionInstallDialog(version, succeeded);
});

describe('the online install', () => {
  it.each([
    ['', null],
    ['   ', null],
    [' dev ', 'dev'],
    ['feature/x', 'feature/x'],
  ])('branch %j is sent as %j', (branch, sent) => {
    expect(install.branchArgument(branch)).toBe(sent);
  });

  it('cannot start without Git, even with an address', async () => {
    install.installForm.url = 'https://github.com/o/ext';
    await install.checkGitAvailability();
    expect(install.canStart.value).toBe(true);
    fake.world.git = { version: null, path: null, source: 'none' };
    await install.checkGitAvailability();
    expect(install.canStart.value).toBe(false);
    fake.fail('check_git', 'boom');
    await install.checkGitAvailability();
    expect(install.installForm.gitAvailable).toBe(false);
    expect(install.installForm.checkingGit).toBe(false);
  });

  it('clones the trimmed address into the chosen scope, then closes 1.5 s later', async () => {
    vi.useFakeTimers();
    fake.on('install_extension_git', () => null);
    Object.assign(install.installForm, { url: '  https://github.com/o/ext.git ', branch: ' dev ', scope: 'global', gitLog: ['old'] });
    await install.startOnline();
    expect(fake.callsOf('install_extension_git')).toEqual([
      { url: 'https://github.com/o/ext.git', branchOpt: 'dev', scope: 'global', version },
    ]);
    expect(toast.success).toHaveBeenCalledWith('成功', expect.anything());
    expect(succeeded).toHaveBeenCalledOnce();
    expect(install.installForm.gitLog).toEqual([]);
    expect(install.installForm.logPanelShown).toBe(true);
    vi.advanceTimersByTime(1499);
    expect(states.extensionInstallDialogState.show).toBe(true);
    vi.advanceTimersByTime(1);
    expect(states.extensionInstallDialogState.show).toBe(false);
    expect(install.installForm.logPanelShown).toBe(false);
  });

  it('a failed clone keeps the dialog and its log open and shows the backend text', async () => {
    fake.fail('install_extension_git', 'Git 克隆失败，请检查日志。');
    install.installForm.url = 'https://github.com/o/ext';
    await install.startOnline();
    expect(toast.error).toHaveBeenCalledWith('Git 克隆失败，请检查日志。', expect.anything());
    expect(install.installForm).toMatchObject({ installing: false, logPanelShown: true });
    expect(states.extensionInstallDialogState.show).toBe(true);
    expect(succeeded).not.toHaveBeenCalled();
  });

  it('a global install without an installation is refused before the backend', async () => {
    states.extensionInstallDialogState.version = null;
    Object.assign(install.installForm, { url: 'https://github.com/o/ext', scope: 'global' });
    await install.startOnline();
    expect(toast.error).toHaveBeenCalledWith('请先选择一个铃苑版本', expect.anything());
    expect(fake.callsOf('install_extension_git')).toEqual([]);
  });
});

describe('archives', () => {
  it.each([
    ['C:\\Users\\me\\天气.zip', '天气.zip'],
    ['/home/me/a.zip', 'a.zip'],
    ['/home/me/', 'unknown.zip'],
  ])('a picked %s is named %s', (picked, name) => {
    expect(install.fileNameOf(picked)).toBe(name);
  });

  it('dropping no .zip keeps the zone empty with the adapted upload text', async () => {
    await install.dropArchives([new File(['x'], 'card.png')]);
    expect(toast.error).toHaveBeenCalledWith('请上传 .zip 格式的角色卡图片', expect.anything());
    expect(install.installForm.files).toEqual([]);
  });

  it('dropped archives of any letter case are read in the page and marked', async () => {
    await install.dropArchives([new File(['not a zip'], 'a.zip'), new File(['x'], 'skip.png'), new File(['y'], 'B.ZIP')]);
    expect(install.installForm.files.map((f) => [f.name, f.status, f.errorMsg])).toEqual([
      ['a.zip', 'invalid', '压缩包中未找到 manifest.json，不是有效的扩展包'],
      ['B.ZIP', 'invalid', '压缩包中未找到 manifest.json，不是有效的扩展包'],
    ]);
    expect(fake.callsOf('verify_extension_zip')).toEqual([]);
  });

  async function pick(paths: string[], manifests: Record<string, object>): Promise<void> {
    fake.queue('plugin:dialog|open', paths);
    fake.on('verify_extension_zip', ({ zipPath }) => {
      if (!manifests[zipPath as string]) throw '未在压缩包中找到 manifest.json 文件，这不是一个有效的扩展';
      return manifests[zipPath as string];
    });
    await install.pickArchives();
  }

  it('installs the valid ones one after the other; a failure in the middle leaves the others', async () => {
    localStorage.setItem(STORAGE_KEYS.autoRepairGit, 'true');
    await pick(['/z/one.zip', '/z/bad.zip', '/z/two.zip', '/z/three.zip'], {
      '/z/one.zip': { display_name: 'One' },
      '/z/two.zip': { display_name: 'Two', homePage: 'https://gitcode.com/o/two' },
      '/z/three.zip': { display_name: 'Three' },
    });
    expect(fake.callsOf('plugin:dialog|open')).toEqual([{ multiple: true, filters: [{ name: 'Zip', extensions: ['zip'] }] }]);
    fake.on('install_extension_zip', ({ zipPath }) => {
      if (zipPath === '/z/two.zip') throw '只支持 zip 扩展包';
      return null;
    });
    await install.startOffline();

    expect(fake.callsOf('install_extension_zip').map((a) => (a as { zipPath: string }).zipPath)).toEqual([
      '/z/one.zip', '/z/two.zip', '/z/three.zip',
    ]);
    expect(install.installForm.files.map((f) => f.status)).toEqual(['success', 'invalid', 'error', 'success']);
    expect(install.installForm.files[2].errorMsg).toBe('只支持 zip 扩展包');
    expect(toast.success).toHaveBeenCalledWith('成功安装 2 个扩展', expect.anything());
    expect(succeeded).toHaveBeenCalledOnce();
    // The archive whose home page is a repository opened the repair dialog.
    expect(states.repairDialogState).toMatchObject({ show: true, isRepairing: false, result: 'error', extensionName: 'Two' });
    expect(states.extensionInstallDialogState.show).toBe(false);
  });

  it('without the repair setting, a total failure leaves the dialog open with its entries', async () => {
    localStorage.setItem(STORAGE_KEYS.autoRepairGit, 'false');
    await pick(['/z/one.zip'], { '/z/one.zip': { display_name: 'One', auto_update: true } });
    fake.fail('install_extension_zip', 'invalid Zip archive: truncated');
    await install.startOffline();
    expect(toast.error).toHaveBeenCalledWith('导入扩展管理失败，请查看详细信息', expect.anything());
    expect(states.repairDialogState.show).toBe(false);
    expect(states.extensionInstallDialogState.show).toBe(true);
    expect(install.installForm.files[0]).toMatchObject({ status: 'error', errorMsg: 'invalid Zip archive: truncated' });
  });

  it('sends a dropped archive as its bytes under its own name', async () => {
    const bytes = new Uint8Array([1, 2, 250]);
    install.installForm.files = [
      { id: 'x', name: 'Tools.ZIP', file: new File([bytes], 'Tools.ZIP'), status: 'valid', manifestInfo: {} },
    ];
    fake.on('install_extension_zip_from_bytes', () => null);
    await install.startOffline();
    expect(fake.callsOf('install_extension_zip_from_bytes')).toEqual([
      { bytes: [1, 2, 250], filename: 'Tools.ZIP', scope: 'user', version },
    ]);
  });
});
