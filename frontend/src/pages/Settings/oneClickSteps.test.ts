import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from 'vue-sonner';
import type { AppConfig, ToolInfo } from '@/bridge/records';
import { automationState, endAutomation } from '@/stores/automation';
import { gitInstallState, nodeInstallState } from '@/stores/installProgress';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { mountPage, type MountedPage } from '@/test-support/mountPage';

let fake: FakeBridge;
let page: MountedPage;

const none: ToolInfo = { version: null, path: null, source: 'none' };
const VERSIONS_STEP = '/versions?action=one_click_setup_qv';
// Start 3 s; Git: 0.3 s scroll, 0.5 s press, 3 s; Node.js: 0.3 s, 0.5 s, 3 s.
const WALK_MS = 3000 + 800 + 3000 + 800 + 3000;

const address = () => page.router.currentRoute.value.fullPath;
const checkpoints = () =>
  (fake.callsOf('save_app_config') as { config: AppConfig }[]).map((c) => c.config.setupCheckpoint);

async function walk(action: string, world: { git?: ToolInfo; node?: ToolInfo } = {}) {
  Object.assign(fake.world, world);
  page = await mountPage(`/settings?action=${action}`);
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = installFakeBridge();
  endAutomation();
  for (const state of [gitInstallState, nodeInstallState]) Object.assign(state, { installing: false, logs: [] });
  for (const show of Object.values(toast)) vi.mocked(show).mockClear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
  fake.on('install_nodejs', () => {
    fake.world.node = { version: 'v22.12.0', path: '/app/data/node/bin/node', source: 'local' };
    return null;
  });
});
afterEach(() => {
  page.unmount();
  vi.restoreAllMocks();
});

describe('the one-click setup on the Settings page', () => {
  it('with Git and a sufficient Node.js present: installs nothing, writes no checkpoint, hands over after the pauses', async () => {
    await walk('one_click_setup');
    await vi.advanceTimersByTimeAsync(10);
    expect(automationState).toEqual({ isActive: true, message: '即将开始自动化安装，请稍候...' });
    await vi.advanceTimersByTimeAsync(3000 + 800);
    expect(automationState.message).toBe('MinGit 已安装，准备安装 Node.js...');
    await vi.advanceTimersByTimeAsync(3000 + 800);
    expect(automationState.message).toBe('Node.js 已安装，准备下载铃苑...');
    await vi.advanceTimersByTimeAsync(2900);
    expect(address()).toBe('/settings?action=one_click_setup');
    await vi.advanceTimersByTimeAsync(200);
    expect(address()).toBe(VERSIONS_STEP);
    expect(fake.callsOf('install_git')).toHaveLength(0);
    expect(fake.callsOf('install_nodejs')).toHaveLength(0);
    expect(checkpoints()).toEqual([]);
  });

  it('on a fresh machine: the Git answer is shown, Node.js is installed, and the walk goes on', async () => {
    const noGit = '当前系统无法安装内置 Git，请使用系统的包管理器安装 git（例如 sudo apt install git）。';
    fake.fail('install_git', noGit);
    await walk('one_click_setup', { git: none, node: none });
    await vi.advanceTimersByTimeAsync(3000 + 800 + 10);
    expect(automationState.message).toBe(`失败: ${noGit}`);
    await vi.advanceTimersByTimeAsync(3000 + 800 + 10);
    expect(fake.callsOf('install_nodejs')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(address()).toBe(VERSIONS_STEP);
    expect(automationState.message).toBe('Node.js 安装成功，即将下载铃苑本体...');
    // The switch to the own Node.js saves in between and keeps START.
    expect(checkpoints()).toEqual(['START', 'START', 'NODE_DONE']);
    expect(fake.world.config).toMatchObject({ setupCheckpoint: 'NODE_DONE', useSystemNode: false });
    expect(toast.error).not.toHaveBeenCalled();
  });

  it('a cancelled MinGit download is information only, and the Node.js step still follows 3 s later', async () => {
    fake.fail('install_git', '下载已取消');
    await walk('one_click_setup', { git: none });
    await vi.advanceTimersByTimeAsync(3000 + 800 + 10);
    expect(toast.info).toHaveBeenCalledWith('安装已取消', expect.anything());
    expect(automationState.message).toBe('正在检测并安装 MinGit 环境...');
    await vi.advanceTimersByTimeAsync(3000 + 700);
    expect(automationState.message).toBe('正在检测并安装 MinGit 环境...');
    await vi.advanceTimersByTimeAsync(200);
    expect(automationState.message).toBe('Node.js 已安装，准备下载铃苑...');
    await vi.advanceTimersByTimeAsync(3000);
    expect(address()).toBe(VERSIONS_STEP);
    expect(toast.error).not.toHaveBeenCalled();
  });

  it('the launcher\'s own Node.js is installed again even when it suffices', async () => {
    await walk('one_click_setup', { node: { version: 'v22.12.0', path: '/own/node', source: 'local' } });
    await vi.advanceTimersByTimeAsync(WALK_MS + 100);
    expect(fake.callsOf('install_nodejs')).toHaveLength(1);
    expect(address()).toBe(VERSIONS_STEP);
  });
});

describe('the Node.js install other pages ask for', () => {
  it.each([
    ['a sufficient system Node.js: nothing is installed', { version: 'v22.12.0', path: '/usr/bin/node', source: 'system' }, 0],
    ['the own copy: it is installed again', { version: 'v22.12.0', path: '/own/node', source: 'local' }, 1],
    ['none at all: it is installed', none, 1],
  ] as [string, ToolInfo, number][])('%s; the query goes, no indicator, no hand-over', async (_, node, installs) => {
    await walk('install_node', { node });
    await vi.advanceTimersByTimeAsync(10);
    expect(address()).toBe('/settings');
    await vi.advanceTimersByTimeAsync(WALK_MS);
    expect(fake.callsOf('install_nodejs')).toHaveLength(installs);
    expect(address()).toBe('/settings');
    expect(automationState.isActive).toBe(false);
    expect(checkpoints().every((checkpoint) => checkpoint === null)).toBe(true);
  });
});
