import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import type { AppConfig, BothTools, ToolInfo } from '@/bridge/records';
import { gitInstallState, nodeInstallState, routeDownloadProgress } from '@/stores/installProgress';
import { STORAGE_KEYS } from '@/stores/storage';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { mountPage, type MountedPage } from '@/test-support/mountPage';

let fake: FakeBridge;
let page: MountedPage;

const tool = (version: string, source: ToolInfo['source'], path = `/${source}/bin`): ToolInfo => ({ version, path, source });
const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};
const $ = <T extends Element = HTMLElement>(testid: string) =>
  page.host.ownerDocument.querySelector<T>(`[data-testid="${testid}"]`);
const text = (testid: string) => $(testid)?.textContent?.replace(/\s+/g, ' ').trim() ?? null;
const saves = () => fake.callsOf('save_app_config') as { config: AppConfig }[];

async function open(world: { copies?: { git?: BothTools; node?: BothTools }; cores?: number } = {}) {
  fake.on('check_git_both', () => world.copies?.git ?? { system: fake.world.git, local: null });
  fake.on('check_nodejs_both', () => world.copies?.node ?? { system: fake.world.node, local: null });
  fake.on('check_npm', () => tool('10.9.0', 'system'));
  fake.on('is_elevated', () => false);
  if (world.cores) fake.on('get_system_cpu_cores', () => world.cores);
  page = await mountPage('/settings');
  await settle();
}

beforeEach(() => {
  fake = installFakeBridge();
  for (const state of [gitInstallState, nodeInstallState]) Object.assign(state, { installing: false, logs: [] });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  page.unmount();
  vi.restoreAllMocks();
});

describe('the Node.js section', () => {
  it('a system Node.js 16 with MossBell 1.17.0 selected: too old for v20, no path, the own copy offered', async () => {
    localStorage.setItem(
      STORAGE_KEYS.settingsConfig,
      JSON.stringify({ mossbell: { version: { version: '1.17.0', path: '', hasNodeModules: true } } }),
    );
    fake.world.node = tool('v16.20.2', 'system');
    await open();
    expect(text('node-version')).toBe('当前版本: v16.20.2 (系统)');
    expect(text('node-low')).toBe('版本低于 v20，请更新或下载内置 NodeJs');
    expect($('node-path')).toBeNull();
    expect(text('btn-install-node')).toBe('安装内置 Node');
  });

  it.each([
    ['local', 'v22.12.0', '重新安装'],
    ['none', null, '立即安装'],
  ])('the install button for a Node.js of source %s reads %s', async (source, version, label) => {
    fake.world.node = { version, path: null, source } as ToolInfo;
    await open();
    expect(text('btn-install-node')).toBe(label);
    if (!version) expect(text('node-missing')).toBe('未检测到 Node.js 环境，部分功能可能无法使用');
  });

  it('a registry choice is saved once; a stored address outside the list selects nothing but is shown', async () => {
    fake.world.config.npmRegistry = 'https://npm.internal.example/';
    await open();
    const select = $<HTMLSelectElement>('npm-registry')!;
    expect(select.selectedIndex).toBe(-1);
    expect(text('npm-current')).toBe('当前地址: https://npm.internal.example/');

    select.value = 'https://mirrors.cloud.tencent.com/npm/';
    select.dispatchEvent(new Event('change'));
    await settle();
    expect(saves()).toHaveLength(1);
    expect(fake.world.config.npmRegistry).toBe('https://mirrors.cloud.tencent.com/npm/');
    expect(text('npm-current')).toBe('当前地址: https://mirrors.cloud.tencent.com/npm/');
  });

  it('a running install shows its progress rounded beside a bar at the exact fraction', async () => {
    await open();
    nodeInstallState.installing = true;
    routeDownloadProgress({ status: 'downloading', progress: 0.456, log: 'Downloaded: 4.56 MB / 10.00 MB' });
    await nextTick();
    expect(text('install-progress-percent')).toBe('46%');
    expect($('install-progress-bar')!.style.width).toBe('45.6%');
    expect(text('install-progress-log')).toBe('Downloaded: 4.56 MB / 10.00 MB');
    expect($('btn-install-node')).toBeNull();
    expect($('install-cancel')).not.toBeNull();
  });
});

describe('the Git section', () => {
  it('with both copies and the system one in use: no install button, the source row; choosing the own copy saves and shows it', async () => {
    const copies = { system: tool('2.39.5', 'system'), local: tool('2.53.0', 'local') };
    await open({ copies: { git: copies } });
    expect($('btn-install-git')).toBeNull();
    expect(text('tool-source')).toContain('系统: 2.39.5 — /system/bin');
    expect(text('tool-source')).toContain('内置: 2.53.0 — /local/bin');

    fake.on('check_git', () => (fake.world.config.useSystemGit ? copies.system : copies.local));
    $('git-tool')!.closest('#git-settings')!.querySelector<HTMLButtonElement>('[data-testid="use-local"]')!.click();
    await settle();
    expect(saves().map((s) => s.config.useSystemGit)).toEqual([false]);
    expect(text('git-version')).toBe('当前版本: 2.53.0 (内置)');
  });
});

describe('the basic section', () => {
  it('the scan-threads list waits for the processor count, then offers automatic and 1 to 8', async () => {
    fake.fail('get_system_cpu_cores', 'unknown');
    await open();
    const select = () => $<HTMLSelectElement>('scan-cpu-cores')!;
    expect(select().disabled).toBe(true);
    expect([...select().options].map((o) => o.text)).toEqual(['加载中...']);
    page.unmount();

    await open({ cores: 8 });
    expect(select().disabled).toBe(false);
    expect([...select().options].map((o) => o.text)).toEqual(['自动（预留一半防卡死）', '1', '2', '3', '4', '5', '6', '7', '8']);
    expect(localStorage.getItem(STORAGE_KEYS.cpuCores)).toBe('8');
  });

  it('"public" asks first; "don\'t ask again" stores the answer, and the next visit sets it at once', async () => {
    await open();
    $('launch-mode-public')!.click();
    await settle();
    expect(document.querySelector('[data-testid="public-mode-warning"]')!.className).toContain('show-modal');
    expect(saves()).toHaveLength(0);
    document.querySelector<HTMLButtonElement>('[data-testid="public-never-ask"]')!.click();
    await settle();
    expect(fake.world.config.launchMode).toBe('public');
    expect(localStorage.getItem(STORAGE_KEYS.publicSkipConfirm)).toBe('true');
    expect(text('launch-mode-desc')).toBe('⚠ 允许公网访问铃苑（高风险，请确认安全设置）');

    $('launch-mode-lan')!.click();
    await settle();
    $('launch-mode-public')!.click();
    await settle();
    expect(saves().map((s) => s.config.launchMode)).toEqual(['public', 'lan', 'public']);
  });
});
