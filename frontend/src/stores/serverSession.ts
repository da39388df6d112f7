// The MossBell server as the user sees it. The backend only starts, stops and
// forwards output; whether the server is up is read from its output here.
import { reactive } from 'vue';
import type { Router } from 'vue-router';
import { openBellDesktopWindow, repairMissingDeps, startMossbell, stopMossbell } from '@/bridge/commands';
import { onEvent } from '@/bridge/events';
import type { MissingDeps, NetworkReady, NodeInfo } from '@/bridge/records';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';
import { STORAGE_KEYS, cachedSettings, readJson } from './storage';
import { preloadAccelerators } from './accelerators';
import { releaseStore } from './releaseStore';

export const ServerState = { Idle: 0, Starting: 1, Running: 2, Stopped: 3, Abnormal: 4 } as const;
export type ServerState = (typeof ServerState)[keyof typeof ServerState];

export type ConsoleLineType = 'system' | 'success' | 'error' | 'info' | 'output';

export interface ConsoleLine {
  id: number;
  type: ConsoleLineType;
  text: string;
  time: number;
}

export const CONSOLE_LIMIT = 2000;
export const RESTART_AFTER_REPAIR_MS = 1500;
export const PRELOAD_DELAY_MS = 2000;
const NODE_REDIRECT_DELAY_MS = 800;
const NODE_WARNING_MS = 5000;

const ANSI_SEQUENCE = /\x1b\[[0-9;]*[A-Za-z]/g;
const LOCAL_ADDRESS = /http:\/\/(?:localhost|127\.0\.0\.1|0\.0\.0\.0):\d+/;
// The launcher's own import hook names the accelerator prefix in its first
// line; a loopback prefix (a local proxy) is not the server's address.
const INTERCEPTOR_LINE = '[GitHub Proxy] URL interceptor loaded';
const PROCESS_ID = /pid:\s*(\d+)/i;

export const serverSession = reactive({
  serverState: ServerState.Idle as ServerState,
  consoleLines: [] as ConsoleLine[],
  serverUrl: '',
  serverPid: null as number | null,
  networkMode: null as NetworkReady['mode'] | null,
  networkPort: 8000,
  publicSessionCount: 0,
  launchMode: 'normal',
  expectedExit: false,
});

let nextLineId = 0;
let router: Router | null = null;
// The packages of the last repair round, while its restart runs: the same
// packages missing again mean npm cannot fix them, and the loop ends there.
let lastRepaired: string | null = null;

export function stripAnsi(text: string): string {
  return text.replace(ANSI_SEQUENCE, '');
}

export function appendConsoleLine(type: ConsoleLineType, text: string): void {
  const lines = serverSession.consoleLines;
  lines.push({ id: nextLineId++, type, text: stripAnsi(text), time: Date.now() });
  if (lines.length > CONSOLE_LIMIT) lines.splice(0, lines.length - CONSOLE_LIMIT);
}

export function clearConsole(): void {
  serverSession.consoleLines = [];
}

export function setSessionRouter(r: Router): void {
  router = r;
}

/** 20 when the major and minor matched from a MossBell version make 1.17 or later, else 18. */
function majorForRelease(match: RegExpExecArray | null): number {
  if (!match) return 18;
  const major = Number(match[1]);
  const minor = Number(match[2]);
  return major > 1 || (major === 1 && minor >= 17) ? 20 : 18;
}

const withoutV = (version: string | null | undefined) => (version ?? '').replace(/^v/, '');

/**
 * What starting the server asks of Node.js: it trusts only a full release
 * number (major.minor.patch), anything else counts as an older release (18).
 */
export function requiredNodeMajor(version: string | null | undefined): number {
  return majorForRelease(/^(\d+)\.(\d+)\.(\d+)/.exec(withoutV(version)));
}

/**
 * What the settings page and the one-click setup ask of Node.js: they look
 * only at major and minor (each followed by a dot), so "1.17.x" already needs 20.
 */
export function setupNodeMajor(version: string | null | undefined): number {
  return majorForRelease(/^(\d+)\.(\d+)\./.exec(withoutV(version)));
}

export interface NodeRequirement {
  ok: boolean;
  requiredMajor: number;
  currentMajor: number | null;
}

export function checkNodeRequirement(): NodeRequirement {
  try {
    const node = readJson<NodeInfo>(STORAGE_KEYS.settingsNode, '检查 Node 版本兼容性失败:');
    const settingsText = localStorage.getItem(STORAGE_KEYS.settingsConfig);
    const settings = settingsText ? JSON.parse(settingsText) : null;
    const requiredMajor = requiredNodeMajor(settings?.mossbell?.version?.version);
    if (!node?.version || node.source === 'none') return { ok: false, requiredMajor, currentMajor: null };
    const match = /^v?(\d+)\./.exec(node.version);
    if (!match) return { ok: false, requiredMajor, currentMajor: null };
    const currentMajor = Number(match[1]);
    return { ok: currentMajor >= requiredMajor, requiredMajor, currentMajor };
  } catch (error) {
    console.error('检查 Node 版本兼容性失败:', error);
    return { ok: true, requiredMajor: 18, currentMajor: null };
  }
}

function refuseForNode(requirement: NodeRequirement): void {
  const current = requirement.currentMajor === null ? t('home.notInstalled') : `v${requirement.currentMajor}`;
  toast.warning(
    t('console.nodeVersionInsufficient', { current, required: `v${requirement.requiredMajor}` }),
    NODE_WARNING_MS,
  );
  const r = router;
  if (r) setTimeout(() => void r.push('/settings?action=install_node'), NODE_REDIRECT_DELAY_MS);
}

function isUp(): boolean {
  return serverSession.serverState === ServerState.Starting || serverSession.serverState === ServerState.Running;
}

async function start(afterRepair: boolean): Promise<void> {
  if (isUp()) return;
  if (!afterRepair) lastRepaired = null;
  const requirement = checkNodeRequirement();
  if (!requirement.ok) {
    refuseForNode(requirement);
    return;
  }
  serverSession.launchMode = cachedSettings()?.launchMode ?? 'normal';
  clearConsole();
  Object.assign(serverSession, {
    serverState: ServerState.Starting,
    serverUrl: '',
    serverPid: null,
    expectedExit: false,
    networkMode: null,
    networkPort: 8000,
  });
  appendConsoleLine('system', t('console.initializing'));
  try {
    await startMossbell();
    appendConsoleLine('success', t('console.startSent'));
  } catch (error) {
    serverSession.serverState = ServerState.Abnormal;
    const text = t('console.startError', { error });
    appendConsoleLine('error', text);
    toast.error(text);
  }
}

export function startServer(): Promise<void> {
  return start(false);
}

export async function stopServer(): Promise<void> {
  if (!isUp()) return;
  serverSession.expectedExit = true;
  try {
    await stopMossbell();
    appendConsoleLine('system', t('console.stopping'));
    serverSession.serverState = ServerState.Stopped;
    serverSession.serverPid = null;
  } catch (error) {
    toast.error(t('console.stopError', { error }));
  }
}

function onProcessLog(line: string): void {
  const type: ConsoleLineType = line.startsWith('ERROR:') ? 'error' : line.startsWith('INFO:') ? 'info' : 'output';
  const text = line.replace(/^(?:INFO|ERROR):\s*/, '');
  appendConsoleLine(type, text);
  if (line.toLowerCase().includes('mossbell is listening on') || line.includes('MossBell is running')) {
    serverSession.serverState = ServerState.Running;
    lastRepaired = null;
  }
  const plain = stripAnsi(line);
  const address = serverSession.serverUrl || text.startsWith(INTERCEPTOR_LINE) ? null : LOCAL_ADDRESS.exec(plain);
  if (address) serverSession.serverUrl = address[0];
  const pid = PROCESS_ID.exec(plain);
  if (pid) serverSession.serverPid = Number(pid[1]);
}

function onNetworkReady({ mode, port }: NetworkReady): void {
  serverSession.networkMode = mode;
  serverSession.networkPort = port;
  if (mode === 'public') serverSession.publicSessionCount += 1;
}

function onProcessExit(): void {
  if (!serverSession.expectedExit && isUp()) {
    serverSession.serverState = ServerState.Abnormal;
    appendConsoleLine('error', t('console.processAbnormalExit'));
  } else {
    serverSession.serverState = ServerState.Stopped;
    appendConsoleLine('system', t('console.processExited'));
  }
  Object.assign(serverSession, { serverPid: null, networkMode: null, networkPort: 8000, launchMode: 'normal' });
}

function packageKey(packages: string[]): string {
  return [...packages].sort().join('\n');
}

let repairing: string | null = null;

async function onMissingDeps({ packages, qv_dir }: MissingDeps): Promise<void> {
  if (!packages || packages.length === 0) return;
  const key = packageKey(packages);
  if (key === lastRepaired) {
    // The repair did not help; a further round would only loop.
    lastRepaired = null;
    const text = t('console.missingDepRepairFailed', { error: packages.join(', ') });
    appendConsoleLine('error', text);
    toast.error(text);
    return;
  }
  appendConsoleLine('error', t('console.missingDepDetected', { packages: packages.join(', ') }));
  serverSession.expectedExit = true;
  repairing = key;
  try {
    await repairMissingDeps(packages, qv_dir);
  } catch (error) {
    repairing = null;
    const text = t('console.missingDepRepairFailed', { error });
    appendConsoleLine('error', text);
    toast.error(text);
    serverSession.serverState = ServerState.Abnormal;
    serverSession.expectedExit = false;
  }
}

function onDepRepaired(): void {
  lastRepaired = repairing;
  repairing = null;
  appendConsoleLine('system', t('console.missingDepRepaired'));
  setTimeout(() => void start(true), RESTART_AFTER_REPAIR_MS);
}

let listenersRegistered = false;

export async function registerServerListeners(): Promise<void> {
  if (listenersRegistered) return;
  listenersRegistered = true;
  setTimeout(() => {
    releaseStore.initReleases();
    void preloadAccelerators();
  }, PRELOAD_DELAY_MS);
  try {
    await onEvent('process-log', onProcessLog);
    await onEvent('process-intentional-stop', () => (serverSession.expectedExit = true));
    await onEvent('bell-network-ready', onNetworkReady);
    await onEvent('process-exit', onProcessExit);
    await onEvent('bell-missing-dep', (payload) => void onMissingDeps(payload));
    await onEvent('bell-dep-repaired', onDepRepaired);
  } catch (error) {
    console.error('Failed to listen to the server events:', error);
  }
}

/** The server announced its address in desktop mode: show it in its own window. */
export async function openDesktopWindow(url: string): Promise<void> {
  try {
    await openBellDesktopWindow(url);
  } catch (error) {
    console.error('打开桌面程序窗口失败:', error);
  }
}
