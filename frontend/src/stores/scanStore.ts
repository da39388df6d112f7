// The known MossBell installations and the disk scan that finds more. The
// list lives in the settings; local storage keeps a copy for a quick first draw.
import { reactive } from 'vue';
import {
  cancelScanLocalMossbell,
  checkLocalBellDependencies,
  getAppConfig,
  scanLocalMossbell,
} from '@/bridge/commands';
import { onEvent } from '@/bridge/events';
import type { LocalBellItem, ScanProgress } from '@/bridge/records';
import { saveSettings } from './settingsSave';
import { STORAGE_KEYS, cachedSettings, readJson, readText, writeJson, writeText } from './storage';

const SCAN_LOG_LIMIT = 500;

function initialLocalList(): LocalBellItem[] {
  const cached = readJson<unknown>(STORAGE_KEYS.scanLocalList, 'Failed to load local list cache:');
  if (Array.isArray(cached)) return cached as LocalBellItem[];
  const settings = cachedSettings('Failed to load local list cache:');
  return Array.isArray(settings?.localMossbellList) ? settings.localMossbellList : [];
}

const state = reactive({
  isScanning: false,
  progress: { key: '', count: 0, found: 0, is_done: false } as ScanProgress,
  localList: initialLocalList(),
  scanTimeText: '00:00',
  scanLogPaths: [] as string[],
});

const flags = reactive({
  isInitialized: false,
  hasScannedOnce: readText(STORAGE_KEYS.hasScannedOnce) === 'true',
});

async function saveLocalList(): Promise<void> {
  writeJson(STORAGE_KEYS.scanLocalList, state.localList);
  try {
    const list = state.localList.map((item) => ({ ...item }));
    await saveSettings((stored) => void (stored.localMossbellList = list));
  } catch (error) {
    console.error('Failed to save local list', error);
  }
}

let markedScannedOnce = false;

async function markScannedOnce(): Promise<void> {
  if (markedScannedOnce) return;
  markedScannedOnce = true;
  flags.hasScannedOnce = true;
  writeText(STORAGE_KEYS.hasScannedOnce, 'true');
  try {
    await saveSettings((stored) => void (stored.hasScannedOnce = true));
  } catch (error) {
    console.error('Failed to save hasScannedOnce flag:', error);
  }
}

function onProgress(progress: ScanProgress): void {
  state.progress = progress;
  if (progress.is_done) {
    state.isScanning = false;
    void markScannedOnce();
    return;
  }
  state.isScanning = true;
  if (progress.current_path) {
    state.scanLogPaths.push(progress.current_path);
    if (state.scanLogPaths.length > SCAN_LOG_LIMIT) state.scanLogPaths.splice(0, state.scanLogPaths.length - SCAN_LOG_LIMIT);
  }
}

function onFound(item: LocalBellItem): void {
  const known = state.localList.find((entry) => entry.path === item.path);
  if (!known) {
    state.localList.push({ ...item });
    void saveLocalList();
    return;
  }
  if (known.version === item.version && known.hasNodeModules === item.hasNodeModules) return;
  known.version = item.version;
  known.hasNodeModules = item.hasNodeModules;
  void saveLocalList();
}

async function init(): Promise<void> {
  if (flags.isInitialized) return;
  flags.isInitialized = true;
  try {
    await onEvent('scan-local-mossbell-progress', onProgress);
    await onEvent('scan-local-mossbell-timer', (text) => (state.scanTimeText = text));
    await onEvent('scan-local-mossbell-found', onFound);
  } catch (error) {
    console.error('Failed to listen to the disk scan:', error);
  }
}

async function loadConfig(): Promise<void> {
  try {
    const config = await getAppConfig();
    if (Array.isArray(config.localMossbellList)) state.localList = config.localMossbellList;
    let changed = false;
    for (const item of state.localList) {
      try {
        const has = await checkLocalBellDependencies(item.path);
        if (has !== item.hasNodeModules) {
          item.hasNodeModules = has;
          changed = true;
        }
      } catch {
        // An installation that cannot be checked keeps what was known.
      }
    }
    if (changed) await saveLocalList();
    writeJson(STORAGE_KEYS.scanLocalList, state.localList);
    if (config.hasScannedOnce) flags.hasScannedOnce = true;
  } catch (error) {
    console.error('Failed to load scan config:', error);
  }
}

/** Starts a disk scan; unforced only on a machine never scanned with nothing known. */
async function startScan(force = false): Promise<void> {
  if (state.isScanning) return;
  if (!force && (flags.hasScannedOnce || state.localList.length > 0)) return;
  state.isScanning = true;
  state.progress = { key: 'versions.scanPreparing', count: 0, found: 0, is_done: false };
  state.scanTimeText = '00:00';
  state.scanLogPaths = [];
  try {
    await scanLocalMossbell();
  } catch (error) {
    state.isScanning = false;
    void markScannedOnce();
    throw error;
  }
}

async function cancelScan(): Promise<void> {
  try {
    await cancelScanLocalMossbell();
  } catch (error) {
    console.error('Failed to cancel scan:', error);
  }
}

export const scanStore = Object.assign(flags, {
  state,
  init,
  loadConfig,
  saveLocalList,
  startScan,
  cancelScan,
  markScannedOnce,
});
