// An in-memory desktop program behind `window.__MOSSBELL__`, for the unit
// tests and, bundled as a plain script, for the browser tests. It keeps a
// small world (settings, tools, the server), records every call, takes
// scripted errors and queued answers per command, and delivers events the
// way the shell does (as JSON text, so payloads are copies).
import type { BridgeEvent, InjectedBridge } from '@/bridge/core';
import type { AppConfig, InstalledVersionInfo, NodeInfo, ProxyItem, Release } from '@/bridge/records';

type Listener = (event: BridgeEvent<unknown>) => void;
type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeWorld {
  config: AppConfig;
  appVersion: string;
  node: NodeInfo;
  git: NodeInfo;
  releases: Release[];
  installedVersions: InstalledVersionInfo[];
  /** What the update check finds (null: nothing). */
  update: unknown;
  proxies: ProxyItem[];
  serverRunning: boolean;
  closeGuarded: boolean;
  destroyed: boolean;
  restarted: boolean;
}

export interface Call {
  cmd: string;
  args: unknown;
}

export interface FakeBridge {
  world: FakeWorld;
  calls: Call[];
  /** Replaces the answer of a command; a thrown value becomes its error. */
  on(cmd: string, handler: Handler): void;
  /** The next `times` calls of `cmd` fail with `error`. */
  fail(cmd: string, error: string, times?: number): void;
  /** Answers the next calls of `cmd` with these values, in order (dialogs, the updater). */
  queue(cmd: string, ...answers: unknown[]): void;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  /** How often the page called an unlisten function of the shell. */
  unlistenCalls(): number;
  callsOf(cmd: string): unknown[];
  names(): string[];
}

export function defaultConfig(): AppConfig {
  return {
    lang: 'zh-CN',
    theme: 'light',
    rememberWindowPosition: true,
    windowPosition: null,
    githubProxy: { enable: false, url: 'https://gh-proxy.example/' },
    mossbell: { version: { path: '', version: '', hasNodeModules: false } },
    npmRegistry: 'https://registry.npmjs.org/',
    localMossbellList: [],
    scanCpuCores: null,
    initialSetupCompleted: false,
    enableAnimations: true,
    hasScannedOnce: false,
    autoRepairGit: true,
    setupCheckpoint: null,
    useSystemNode: true,
    useSystemGit: true,
    launchMode: 'normal',
    dataMode: 'global',
    networkProxy: { mode: 'none', host: '127.0.0.1', port: 7890 },
  };
}

export function defaultWorld(): FakeWorld {
  return {
    config: defaultConfig(),
    appVersion: '1.0.8',
    node: { version: 'v22.12.0', path: '/usr/bin/node', source: 'system' },
    git: { version: '2.39.5', path: '/usr/bin/git', source: 'system' },
    releases: [],
    installedVersions: [],
    update: null,
    proxies: [],
    serverRunning: false,
    closeGuarded: false,
    destroyed: false,
    restarted: false,
  };
}

const copy = <T>(value: T): T => (value === undefined ? value : JSON.parse(JSON.stringify(value)));
// Byte bodies go to the shell as they are; everything else as JSON would.
const asSent = (args: unknown) => (args instanceof Uint8Array || args instanceof ArrayBuffer ? args : copy(args));

export function installFakeBridge(target: Window = window, overrides: Partial<FakeWorld> = {}): FakeBridge {
  const world: FakeWorld = { ...defaultWorld(), ...overrides };
  const calls: Call[] = [];
  const listeners = new Map<string, Set<Listener>>();
  const failures = new Map<string, { error: string; times: number }>();
  const queued = new Map<string, unknown[]>();
  let unlistens = 0;

  const emit = (event: string, payload: unknown = null) => {
    const text = JSON.stringify(payload);
    for (const cb of [...(listeners.get(event) ?? [])]) cb({ event, payload: JSON.parse(text) });
  };
  const later = (fn: () => void) => setTimeout(fn, 0);

  const handlers = new Map<string, Handler>(
    Object.entries({
      get_app_config: () => world.config,
      save_app_config: (a) => void (world.config = copy(a.config as AppConfig)),
      get_app_version: () => world.appVersion,
      check_nodejs: () => world.node,
      check_git: () => world.git,
      check_nodejs_both: () => ({ system: world.node, local: null }),
      check_git_both: () => ({ system: world.git, local: null }),
      check_npm: () => ({ version: '10.9.0', path: '/usr/bin/npm', source: 'system' }),
      is_elevated: () => false,
      get_system_cpu_cores: () => 8,
      fetch_mossbell_releases: () => world.releases,
      get_bell_version: () => world.config.mossbell.version,
      get_installed_versions_info: () => world.installedVersions,
      open_directory: () => null,
      open_extension_folder: () => null,
      'plugin:opener|open_url': () => null,
      // As on a machine without a network: the request fails to connect.
      'plugin:http|fetch': (a) => {
        throw `error sending request for url (${String(a.url)})`;
      },
      fetch_github_proxies: () => world.proxies,
      check_local_bell_dependencies: () => true,
      scan_local_mossbell: () => null,
      cancel_scan_local_mossbell: () => null,
      cancel_install: () => null,
      cancel_git_node_install: () => null,
      check_mossbell_status: () => world.serverRunning,
      start_mossbell: () => {
        if (world.serverRunning) throw 'Process is already running';
        world.serverRunning = true;
        later(() => emit('process-log', 'INFO: Started successfully! Process PID: 4242'));
        return null;
      },
      stop_mossbell: () => {
        if (world.serverRunning) {
          world.serverRunning = false;
          later(() => emit('process-exit'));
        }
        return null;
      },
      repair_missing_deps: () => {
        later(() => emit('bell-dep-repaired'));
        return null;
      },
      open_bell_desktop_window: () => null,
      'plugin:window|guard_close': (a) => void (world.closeGuarded = a.enabled === true),
      'plugin:window|destroy': () => void (world.destroyed = true),
      'plugin:window|minimize': () => null,
      'plugin:window|start_dragging': () => null,
      'plugin:dialog|message': () => null,
      'plugin:dialog|ask': () => false,
      'plugin:dialog|confirm': () => false,
      'plugin:updater|check': () => world.update,
      'plugin:updater|download_and_install': () => null,
      'plugin:process|restart': () => void (world.restarted = true),
    } satisfies Record<string, Handler>),
  );

  const injected: InjectedBridge = {
    async invoke(cmd, args) {
      calls.push({ cmd, args: asSent(args) });
      const failure = failures.get(cmd);
      if (failure) {
        if (--failure.times <= 0) failures.delete(cmd);
        throw failure.error;
      }
      const waiting = queued.get(cmd);
      if (waiting?.length) return copy(waiting.shift());
      const handler = handlers.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      return copy(await handler(args as Record<string, unknown>)) ?? null;
    },
    listen(event, cb) {
      const set = listeners.get(event) ?? new Set<Listener>();
      listeners.set(event, set);
      set.add(cb);
      return () => {
        unlistens += 1;
        set.delete(cb);
      };
    },
  };
  target.__MOSSBELL__ = injected;

  return {
    world,
    calls,
    on: (cmd, handler) => void handlers.set(cmd, handler),
    fail: (cmd, error, times = 1) => void failures.set(cmd, { error, times }),
    queue: (cmd, ...answers) => void queued.set(cmd, [...(queued.get(cmd) ?? []), ...answers]),
    emit,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    unlistenCalls: () => unlistens,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    names: () => calls.map((c) => c.cmd),
  };
}
