import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '@/test-support/fakeBridge';

const payload = { status: 'downloading', progress: 0.5, log: 'Downloaded: 5.00 MB / 10.00 MB' };

beforeEach(() => vi.resetModules());

describe('download-progress routing', () => {
  it.each([
    ['neither install runs: dropped', false, false, 0, 0],
    ['Node.js runs', true, false, 1, 0],
    ['Git runs', false, true, 0, 1],
    ['both run: Node.js gets it, Git nothing', true, true, 1, 0],
  ])('%s', async (_, node, git, nodeLogs, gitLogs) => {
    const fake = installFakeBridge();
    const m = await import('./installProgress');
    await m.registerDownloadProgressListener();
    await m.registerDownloadProgressListener();
    m.nodeInstallState.installing = node;
    m.gitInstallState.installing = git;
    fake.emit('download-progress', payload);
    expect(fake.listenerCount('download-progress')).toBe(1);
    expect(m.nodeInstallState.logs).toHaveLength(nodeLogs);
    expect(m.gitInstallState.logs).toHaveLength(gitLogs);
    const target = nodeLogs ? m.nodeInstallState : gitLogs ? m.gitInstallState : null;
    if (target) expect(target.progress).toEqual(payload);
  });
});

describe('install dialog record', () => {
  it.each([
    ['downloading', true, true],
    ['extracting', true, true],
    ['installing', true, true],
    ['deleting', true, true],
    ['done', true, false],
    ['error', true, false],
    ['downloading', false, false],
  ])('status %s, shown %s: busy %s', async (status, show, busy) => {
    const m = await import('./installProgress');
    Object.assign(m.installDialogState, { status, show });
    expect(m.installIsBusy()).toBe(busy);
  });

  it('reset puts every field back to idle', async () => {
    const m = await import('./installProgress');
    Object.assign(m.installDialogState, {
      show: true, version: '1.16.0', status: 'error', progress: 0.3, logs: ['x'], operation: 'delete', isCanceling: true,
    });
    m.resetInstallDialog();
    expect({ ...m.installDialogState }).toEqual({
      show: false, version: '', status: 'idle', progress: 0, logs: [], operation: 'install', isCanceling: false,
    });
  });
});
