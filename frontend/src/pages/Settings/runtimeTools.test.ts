import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { effectScope, type EffectScope } from 'vue';
import { toast } from 'vue-sonner';
import type { AppConfig, ToolInfo } from '@/bridge/records';
import { automationState, endAutomation, startAutomation } from '@/stores/automation';
import { gitInstallState, nodeInstallState, routeDownloadProgress } from '@/stores/installProgress';
import { STORAGE_KEYS } from '@/stores/storage';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { createRuntimeTools, isCancellation, nodeIsSufficient, nodeMajor, requiredMajorFromCache } from './runtimeTools';
import { createSettingsForm } from './settingsForm';

const tool = (version: string | null, source: ToolInfo['source'] = 'system'): ToolInfo => ({
  version,
  path: version ? `/opt/${version}` : null,
  source,
});

describe('the Node.js version rules', () => {
  it.each([
    ['v22.12.0', 22],
    ['v16.20.2', 16],
    ['18.19.1', 18],
    ['v1.0.0-old', 1],
    ['v22', null],
    ['', null],
    [null, null],
  ])('%j has the major %j', (version, major) => {
    expect(nodeMajor(version)).toBe(major);
  });

  it.each([
    ['1.17.0', 'v16.20.2', 20, false],
    ['1.17.0', 'v20.0.0', 20, true],
    ['v1.17.0', 'v18.19.0', 20, false],
    ['1.16.0', 'v18.19.0', 18, true],
    ['2.0.0', 'v20.1.0', 20, true],
    ['1.16.0', 'v16.0.0', 18, false],
    ['', 'v18.0.0', 18, true],
    ['1.17.x', 'v18.19.0', 20, false],
    ['1.17', 'v18.19.0', 18, true],
    [undefined, null, 18, false],
  ])('MossBell %j with Node.js %j: needs v%i, sufficient %s', (bell, node, required, sufficient) => {
    if (bell !== undefined) {
      localStorage.setItem(
        STORAGE_KEYS.settingsConfig,
        JSON.stringify({ mossbell: { version: { version: bell, path: '', hasNodeModules: false } } }),
      );
    }
    expect(requiredMajorFromCache()).toBe(required);
    expect(nodeIsSufficient(tool(node), required)).toBe(sufficient);
  });

  it.each([
    ['下载已取消', true],
    ['Download cancelled', true],
    ['Installation Cancelled by user', true],
    ['网络连接失败，无法下载 Node.js。', false],
    ['A bundled Git cannot be installed on this system.', false],
  ])('%j is a cancellation: %s', (text, cancelled) => {
    expect(isCancellation(text)).toBe(cancelled);
  });
});

let fake: FakeBridge;
let scope: EffectScope;
let walking = false;

function tools() {
  return scope.run(() => {
    const settings = createSettingsForm();
    return { settings, tools: createRuntimeTools(settings, () => walking) };
  })!;
}

const checkpoints = () =>
  (fake.callsOf('save_app_config') as { config: AppConfig }[]).map((c) => c.config.setupCheckpoint);

beforeEach(() => {
  fake = installFakeBridge();
  scope = effectScope();
  walking = false;
  endAutomation();
  for (const state of [gitInstallState, nodeInstallState]) Object.assign(state, { installing: false, logs: [] });
  for (const show of Object.values(toast)) vi.mocked(show).mockClear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  scope.stop();
  vi.restoreAllMocks();
});

describe('detection', () => {
  it('shows the cached record first, then the answer, which replaces the cache', async () => {
    localStorage.setItem(STORAGE_KEYS.settingsGit, JSON.stringify(tool('2.30.0')));
    let answer!: (value: ToolInfo) => void;
    fake.on('check_git', () => new Promise((resolve) => (answer = resolve)));
    const { tools: t } = tools();
    const detecting = t.detectGit();
    expect(t.git.value.version).toBe('2.30.0');
    answer(tool('2.39.5'));
    await detecting;
    expect(t.git.value.version).toBe('2.39.5');
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.settingsGit)!).version).toBe('2.39.5');
  });

  it('a failed detection keeps what is shown', async () => {
    localStorage.setItem(STORAGE_KEYS.settingsNode, JSON.stringify(tool('v20.0.0')));
    fake.fail('check_nodejs', 'broken');
    const { tools: t } = tools();
    await t.detectNode();
    expect(t.node.value.version).toBe('v20.0.0');
    expect(console.error).toHaveBeenCalledWith('Failed to check nodejs:', 'broken');
  });
});

describe('installs', () => {
  it('a Node.js install switches to the own copy, detects again and says it succeeded', async () => {
    const { settings, tools: t } = tools();
    await settings.load();
    fake.on('install_nodejs', () => {
      fake.world.node = tool('v22.12.0', 'local');
      return null;
    });
    expect(await t.installNode()).toBe(true);
    expect(fake.world.config.useSystemNode).toBe(false);
    const order = fake.names().filter((n) => /install_nodejs|save_app_config|check_nodejs$|check_npm/.test(n));
    expect(order).toEqual(['install_nodejs', 'save_app_config', 'check_nodejs', 'check_npm']);
    expect(t.node.value.source).toBe('local');
    expect(toast.success).toHaveBeenCalledWith('立即安装 成功', expect.anything());
    expect(nodeInstallState.installing).toBe(false);
  });

  it('a running install starts no second one; its first line is the processing text', async () => {
    const { tools: t } = tools();
    let finish!: () => void;
    fake.on('install_nodejs', () => new Promise<null>((resolve) => (finish = () => resolve(null))));
    const first = t.installNode();
    expect(nodeInstallState).toMatchObject({ installing: true, logs: ['处理中'], progress: { status: 'starting', progress: 0 } });
    routeDownloadProgress({ status: 'downloading', progress: 0.456, log: 'Downloaded: 1 MB / 2 MB' });
    expect(await t.installNode()).toBe(false);
    finish();
    await first;
    expect(fake.callsOf('install_nodejs')).toHaveLength(1);
    expect(nodeInstallState.logs).toEqual(['处理中', 'Downloaded: 1 MB / 2 MB']);
  });

  it.each([
    ['a cancelled download: information only', 'Download cancelled', 'info', '安装已取消'],
    ['this system has no bundled Git: its answer as an error', '当前系统无法安装内置 Git，请使用系统的包管理器安装 git（例如 sudo apt install git）。', 'error', '失败: 当前系统无法安装内置 Git，请使用系统的包管理器安装 git（例如 sudo apt install git）。'],
  ])('Git install, %s', async (_, error, kind, text) => {
    fake.fail('install_git', error);
    const { tools: t } = tools();
    expect(await t.installGit()).toBe(false);
    expect(toast[kind as 'info' | 'error']).toHaveBeenCalledWith(text, expect.anything());
    expect(kind === 'info' ? toast.error : toast.info).not.toHaveBeenCalled();
    expect(gitInstallState.installing).toBe(false);
    expect(fake.callsOf('save_app_config')).toHaveLength(0);
  });

  it('one-click Git install writes START and GIT_DONE, which the following source switch keeps', async () => {
    walking = true;
    startAutomation();
    const { settings, tools: t } = tools();
    await settings.load();
    fake.on('install_git', () => {
      fake.world.git = tool('2.53.0', 'local');
      return null;
    });
    expect(await t.installGit()).toBe(true);
    expect(checkpoints()).toEqual(['START', 'GIT_DONE', 'GIT_DONE']);
    expect(fake.world.config).toMatchObject({ setupCheckpoint: 'GIT_DONE', useSystemGit: false });
    expect(automationState.message).toBe('MinGit 安装成功，即将下载 Node.js...');
    expect(toast.success).not.toHaveBeenCalled();
  });

  it('one-click failures go to the indicator, not to a toast; a cancellation stays information', async () => {
    walking = true;
    startAutomation();
    const { tools: t } = tools();
    fake.fail('install_nodejs', '网络连接失败，无法下载 Node.js。请检查网络设置或稍后重试。');
    await t.installNode();
    expect(automationState.message).toBe('失败: 网络连接失败，无法下载 Node.js。请检查网络设置或稍后重试。');
    expect(toast.error).not.toHaveBeenCalled();
    fake.fail('install_nodejs', '下载已取消');
    await t.installNode();
    expect(toast.info).toHaveBeenCalledWith('安装已取消', expect.anything());
    expect(checkpoints()).toEqual([]);
  });

  it('a checkpoint that cannot be saved is reported and the install goes on', async () => {
    walking = true;
    startAutomation();
    const { tools: t } = tools();
    fake.fail('get_app_config', 'unreadable');
    fake.on('install_git', () => null);
    expect(await t.installGit()).toBe(true);
    expect(toast.error).toHaveBeenCalledWith('保存配置失败', expect.anything());
    expect(fake.callsOf('install_git')).toHaveLength(1);
  });

  it('a cancel that fails is reported', async () => {
    const { tools: t } = tools();
    fake.fail('cancel_git_node_install', 'no install runs');
    await t.cancelInstall('node');
    expect(console.error).toHaveBeenCalledWith('cancelNodeInstall error:', 'no install runs');
    expect(toast.error).toHaveBeenCalledWith('取消安装 失败: no install runs', expect.anything());
  });
});
