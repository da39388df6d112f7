import { beforeEach, describe, expect, it, vi } from 'vitest';
import { toast } from 'vue-sonner';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { STORAGE_KEYS } from './storage';

type Session = typeof import('./serverSession');
let fake: FakeBridge;
let s: Session;

function cacheTools(nodeVersion: string | null, bellVersion = '1.16.0', source = 'system'): void {
  if (nodeVersion !== null) {
    localStorage.setItem(STORAGE_KEYS.settingsNode, JSON.stringify({ version: nodeVersion, path: '/n', source }));
  }
  localStorage.setItem(
    STORAGE_KEYS.settingsConfig,
    JSON.stringify({ launchMode: 'normal', mossbell: { version: { path: '', version: bellVersion } } }),
  );
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast.warning).mockClear();
  fake = installFakeBridge();
  s = await import('./serverSession');
  await s.registerServerListeners();
  cacheTools('v22.12.0');
});

const texts = () => s.serverSession.consoleLines.map((l) => l.text);

describe('console buffer', () => {
  it('strips colour codes; the phrase wrapped in codes is ready, split by codes it is not', () => {
    fake.emit('process-log', 'INFO: \x1b[32mMossBell is listening on\x1b[39m http://127.0.0.1:8000/');
    expect(s.serverSession.serverState).toBe(2);
    expect(texts()).toEqual(['MossBell is listening on http://127.0.0.1:8000/']);
    expect(s.serverSession.serverUrl).toBe('http://127.0.0.1:8000');

    s.serverSession.serverState = 1;
    fake.emit('process-log', 'INFO: MossBell is \x1b[1mlistening\x1b[22m on port 8000');
    expect(s.serverSession.serverState).toBe(1);
    expect(texts()[1]).toBe('MossBell is listening on port 8000');
  });

  it.each([
    ['ERROR: Cannot find module', 'error', 'Cannot find module'],
    ['INFO:   Go to: http://localhost:8000/', 'info', 'Go to: http://localhost:8000/'],
    ['plain npm output', 'output', 'plain npm output'],
  ])('types %s', (line, type, text) => {
    fake.emit('process-log', line);
    expect(s.serverSession.consoleLines.at(-1)).toMatchObject({ type, text });
  });

  it('keeps the first address until the next start and every process id', () => {
    fake.emit('process-log', 'INFO: Started successfully! Process PID: 4242');
    fake.emit('process-log', 'INFO: [GitHub Proxy] URL interceptor loaded, proxy: http://127.0.0.1:7000');
    fake.emit('process-log', 'INFO: http://0.0.0.0:8000 and then http://localhost:9000');
    fake.emit('process-log', 'INFO: http://localhost:9000');
    fake.emit('process-log', 'INFO: child pid:77');
    expect(s.serverSession.serverUrl).toBe('http://0.0.0.0:8000');
    expect(s.serverSession.serverPid).toBe(77);
  });

  it('the 2,001st line drops the first; ids keep counting after a clear', () => {
    for (let i = 0; i < 2001; i++) s.appendConsoleLine('output', `line ${i}`);
    expect(s.serverSession.consoleLines).toHaveLength(2000);
    expect(s.serverSession.consoleLines[0]).toMatchObject({ id: 1, text: 'line 1' });
    s.clearConsole();
    s.appendConsoleLine('system', 'after');
    expect(s.serverSession.consoleLines).toEqual([expect.objectContaining({ id: 2001, text: 'after' })]);
  });
});

describe('start and stop', () => {
  it('a start: state 1, console cleared, then the backend notice; the readiness line makes it 2', async () => {
    s.appendConsoleLine('output', 'old run');
    await s.startServer();
    expect(s.serverSession.serverState).toBe(1);
    expect(texts()).toEqual(['正在初始化铃苑环境...', '启动命令已发送，等待铃苑服务就绪...']);
    await vi.runAllTimersAsync();
    expect(s.serverSession.serverPid).toBe(4242);
    fake.emit('process-log', 'INFO: MossBell is running on http://localhost:8000');
    expect(s.serverSession.serverState).toBe(2);
  });

  it.each([1, 2])('starting while %i does nothing', async (state) => {
    s.serverSession.serverState = state as 1 | 2;
    await s.startServer();
    expect(fake.callsOf('start_mossbell')).toHaveLength(0);
  });

  it.each([0, 3, 4])('stopping while %i does nothing', async (state) => {
    s.serverSession.serverState = state as 0 | 3 | 4;
    await s.stopServer();
    expect(fake.callsOf('stop_mossbell')).toHaveLength(0);
  });

  it('a refused start is state 4 with the backend text in the console and a toast', async () => {
    fake.fail('start_mossbell', '未选择铃苑版本，请先在版本页面选择或安装');
    await s.startServer();
    expect(s.serverSession.serverState).toBe(4);
    expect(texts().at(-1)).toBe('启动失败: 未选择铃苑版本，请先在版本页面选择或安装');
    expect(toast.error).toHaveBeenCalledWith('启动失败: 未选择铃苑版本，请先在版本页面选择或安装', expect.anything());
  });

  it('a stop, in either order with the exit event, ends in state 3', async () => {
    await s.startServer();
    await vi.runAllTimersAsync();
    await s.stopServer();
    expect(s.serverSession.serverState).toBe(3);
    await vi.runAllTimersAsync();
    expect(s.serverSession.serverState).toBe(3);
    expect(texts().slice(-2)).toEqual(['正在停止铃苑服务...', '进程已退出']);
  });

  it('a failed stop shows the error and leaves the state', async () => {
    s.serverSession.serverState = 2;
    fake.fail('stop_mossbell', 'taskkill failed');
    await s.stopServer();
    expect(s.serverSession.serverState).toBe(2);
    expect(toast.error).toHaveBeenCalledWith('停止失败: taskkill failed', expect.anything());
  });

  it('an exit nobody asked for is abnormal; after the desktop window closed it is a stop', async () => {
    await s.startServer();
    fake.emit('process-exit');
    expect(s.serverSession.serverState).toBe(4);
    expect(texts().at(-1)).toBe('进程异常退出');

    fake.world.serverRunning = false;
    await s.startServer();
    fake.emit('bell-network-ready', { mode: 'public', port: 8123 });
    expect(s.serverSession).toMatchObject({ networkMode: 'public', networkPort: 8123, publicSessionCount: 1 });
    fake.emit('process-intentional-stop');
    fake.emit('process-exit');
    expect(s.serverSession).toMatchObject({ serverState: 3, networkMode: null, networkPort: 8000, serverPid: null });
  });
});

describe('Node.js requirement', () => {
  it.each([
    ['no cached Node.js record', null, '1.16.0', 'system', 'v18', '未安装'],
    ['MossBell 1.17.0 with Node.js 18', 'v18.20.4', '1.17.0', 'system', 'v20', 'v18'],
    ['a Node.js reported as none', 'v22.0.0', '1.16.0', 'none', 'v18', '未安装'],
  ])('refused: %s', async (_, node, bell, source, required, current) => {
    localStorage.clear();
    cacheTools(node, bell, source);
    const router = { push: vi.fn() };
    s.setSessionRouter(router as never);
    await s.startServer();
    expect(fake.callsOf('start_mossbell')).toHaveLength(0);
    expect(s.serverSession.serverState).toBe(0);
    expect(toast.warning).toHaveBeenCalledWith(
      `当前系统 Node.js 版本 (${current}) 不满足要求（需要 ${required}+），正在自动切换内置 Node 并下载安装...`,
      { duration: 5000 },
    );
    vi.advanceTimersByTime(799);
    expect(router.push).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(router.push).toHaveBeenCalledWith('/settings?action=install_node');
  });

  it.each([
    [undefined, 18, 18],
    ['1.16.9', 18, 18],
    ['v1.17.0', 20, 20],
    ['2.0.0-beta', 20, 20],
    ['1.17', 18, 18],
    ['unknown', 18, 18],
    ['1.17.x', 18, 20],
    ['v2.0.', 18, 20],
    ['1.16.x', 18, 18],
    ['vv1.17.0', 18, 18],
  ])('MossBell %s needs Node.js %i to start, %i in the setup', (version, launch, setup) => {
    expect(s.requiredNodeMajor(version)).toBe(launch);
    expect(s.setupNodeMajor(version)).toBe(setup);
  });

  it('MossBell 1.16.0 runs on Node.js 18', async () => {
    cacheTools('v18.20.4', '1.16.0');
    await s.startServer();
    expect(fake.callsOf('start_mossbell')).toHaveLength(1);
  });
});

describe('missing packages', () => {
  async function runningServer(): Promise<void> {
    await s.startServer();
    await vi.runAllTimersAsync();
  }

  it('an empty list is ignored', async () => {
    await runningServer();
    fake.emit('bell-missing-dep', { packages: [], qv_dir: '/bell' });
    await vi.runAllTimersAsync();
    expect(fake.callsOf('repair_missing_deps')).toHaveLength(0);
  });

  it('a repair restarts 1.5 s after the repaired event, the console cleared by the start', async () => {
    await runningServer();
    fake.emit('bell-missing-dep', { packages: ['yaml'], qv_dir: '/bell' });
    fake.world.serverRunning = false;
    fake.emit('process-exit');
    expect(s.serverSession.serverState).toBe(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsOf('repair_missing_deps')).toEqual([{ packages: ['yaml'], qvDir: '/bell' }]);
    await vi.advanceTimersByTimeAsync(1498);
    expect(fake.callsOf('start_mossbell')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(2);
    expect(fake.callsOf('start_mossbell')).toHaveLength(2);
    expect(texts()[0]).toBe('正在初始化铃苑环境...');
  });

  it('a failed repair is state 4 with the error shown', async () => {
    await runningServer();
    fake.fail('repair_missing_deps', 'npm ERR! 404');
    fake.emit('bell-missing-dep', { packages: ['nope'], qv_dir: '/bell' });
    await vi.runAllTimersAsync();
    expect(s.serverSession).toMatchObject({ serverState: 4, expectedExit: false });
    expect(texts().at(-1)).toBe('缺失包修复失败：npm ERR! 404');
  });

  it('the same packages missing again right after their repair end the loop in state 4', async () => {
    await runningServer();
    for (let round = 0; round < 2; round++) {
      fake.emit('bell-missing-dep', { packages: ['b', 'a'], qv_dir: '/bell' });
      fake.world.serverRunning = false;
      fake.emit('process-exit');
      await vi.runAllTimersAsync();
    }
    expect(fake.callsOf('repair_missing_deps')).toHaveLength(1);
    expect(fake.callsOf('start_mossbell')).toHaveLength(2);
    expect(s.serverSession.serverState).toBe(4);
    expect(texts()).toContain('缺失包修复失败：b, a');
    expect(toast.error).toHaveBeenCalledWith('缺失包修复失败：b, a', expect.anything());
  });

  it('other packages after a repair start another round', async () => {
    await runningServer();
    for (const packages of [['a'], ['b']]) {
      fake.emit('bell-missing-dep', { packages, qv_dir: '/bell' });
      fake.world.serverRunning = false;
      fake.emit('process-exit');
      await vi.runAllTimersAsync();
    }
    expect(fake.callsOf('repair_missing_deps')).toHaveLength(2);
    expect(fake.callsOf('start_mossbell')).toHaveLength(3);
  });
});

describe('preloads', () => {
  it('the first registration schedules the release and accelerator loads after 2 s, once', async () => {
    await s.registerServerListeners();
    await vi.advanceTimersByTimeAsync(1999);
    expect(fake.callsOf('fetch_github_proxies')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsOf('fetch_github_proxies')).toHaveLength(1);
    expect(fake.callsOf('fetch_mossbell_releases')).toHaveLength(1);
    expect(fake.listenerCount('process-log')).toBe(1);
  });
});
