import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import type { LocalBellItem } from '@/bridge/records';
import { STORAGE_KEYS } from './storage';

let fake: FakeBridge;
let scanStore: (typeof import('./scanStore'))['scanStore'];

async function freshStore(): Promise<void> {
  vi.resetModules();
  scanStore = (await import('./scanStore')).scanStore;
}

beforeEach(async () => {
  fake = installFakeBridge();
  await freshStore();
});

const item = (path: string, version: string, hasNodeModules = false): LocalBellItem => ({ path, version, hasNodeModules });
const flush = () => new Promise((r) => setTimeout(r, 0));

describe('initial list', () => {
  it('prefers the scan cache, then the cached settings, else empty', async () => {
    localStorage.setItem(STORAGE_KEYS.settingsConfig, JSON.stringify({ localMossbellList: [item('/b', '1.0.0')] }));
    await freshStore();
    expect(scanStore.state.localList.map((i) => i.path)).toEqual(['/b']);
    localStorage.setItem(STORAGE_KEYS.scanLocalList, JSON.stringify([item('/a', '1.0.0')]));
    await freshStore();
    expect(scanStore.state.localList.map((i) => i.path)).toEqual(['/a']);
  });
});

describe('scan events', () => {
  it('the same installation found twice with a new version updates the entry and saves once', async () => {
    await scanStore.init();
    await scanStore.init();
    fake.emit('scan-local-mossbell-found', item('/games/bell', '1.15.0'));
    await flush();
    fake.emit('scan-local-mossbell-found', item('/games/bell', '1.15.0'));
    await flush();
    fake.emit('scan-local-mossbell-found', item('/games/bell', '1.16.0', true));
    await flush();
    expect(fake.listenerCount('scan-local-mossbell-found')).toBe(1);
    expect(scanStore.state.localList).toEqual([item('/games/bell', '1.16.0', true)]);
    expect(fake.callsOf('save_app_config')).toHaveLength(2);
    expect(fake.world.config.localMossbellList).toEqual([item('/games/bell', '1.16.0', true)]);
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.scanLocalList)!)).toEqual([item('/games/bell', '1.16.0', true)]);
  });

  it('progress keeps the last 500 paths; the final event ends the scan and marks it once', async () => {
    await scanStore.init();
    for (let i = 0; i < 520; i++) {
      fake.emit('scan-local-mossbell-progress', { key: 'versions.scanProgress', count: i, found: 0, is_done: false, current_path: `/p${i}` });
    }
    expect(scanStore.state.isScanning).toBe(true);
    expect(scanStore.state.scanLogPaths).toHaveLength(500);
    expect(scanStore.state.scanLogPaths[0]).toBe('/p20');
    fake.emit('scan-local-mossbell-timer', '01:05');
    fake.emit('scan-local-mossbell-progress', { key: 'versions.scanFinished', count: 600, found: 0, is_done: true });
    fake.emit('scan-local-mossbell-progress', { key: 'versions.scanFinished', count: 600, found: 0, is_done: true });
    await flush();
    expect(scanStore.state.scanTimeText).toBe('01:05');
    expect(scanStore.state.isScanning).toBe(false);
    expect(scanStore.hasScannedOnce).toBe(true);
    expect(localStorage.getItem(STORAGE_KEYS.hasScannedOnce)).toBe('true');
    expect(fake.world.config.hasScannedOnce).toBe(true);
    expect(fake.callsOf('save_app_config')).toHaveLength(1);
  });
});

describe('startScan', () => {
  it.each([
    ['a fresh machine, unforced', false, false, [], 1],
    ['scanned once before (local storage), unforced', false, true, [], 0],
    ['installations known, unforced', false, false, [item('/a', '1.0.0')], 0],
    ['scanned once and installations known, forced', true, true, [item('/a', '1.0.0')], 1],
  ])('%s', async (_, force, scanned, list, scans) => {
    if (scanned) localStorage.setItem(STORAGE_KEYS.hasScannedOnce, 'true');
    localStorage.setItem(STORAGE_KEYS.scanLocalList, JSON.stringify(list));
    await freshStore();
    await scanStore.startScan(force);
    expect(fake.callsOf('scan_local_mossbell')).toHaveLength(scans);
    if (scans) expect(scanStore.state.progress.key).toBe('versions.scanPreparing');
  });

  it('the settings saying it was scanned once stop the automatic scan, even with an empty list', async () => {
    fake.world.config.hasScannedOnce = true;
    await scanStore.loadConfig();
    await scanStore.startScan();
    expect(fake.callsOf('scan_local_mossbell')).toHaveLength(0);
  });

  it('a refused scan ends the scanning state and hands the error to the caller', async () => {
    fake.fail('scan_local_mossbell', 'Scan already running');
    await expect(scanStore.startScan()).rejects.toBe('Scan already running');
    expect(scanStore.state.isScanning).toBe(false);
    await flush();
    expect(scanStore.hasScannedOnce).toBe(true);
  });
});

describe('loadConfig', () => {
  it('takes the settings list, rechecks each dependency folder and saves when one changed', async () => {
    fake.world.config.localMossbellList = [item('/a', '1.0.0', false), item('/b', '1.1.0', true), item('/c', '1.2.0', true)];
    fake.on('check_local_bell_dependencies', ({ path }) => {
      if (path === '/c') throw 'unreadable';
      return path === '/a';
    });
    await scanStore.loadConfig();
    expect(fake.callsOf('check_local_bell_dependencies')).toEqual([{ path: '/a' }, { path: '/b' }, { path: '/c' }]);
    expect(scanStore.state.localList.map((i) => i.hasNodeModules)).toEqual([true, false, true]);
    expect(fake.world.config.localMossbellList.map((i) => i.hasNodeModules)).toEqual([true, false, true]);
  });
});
