import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';

let fake: FakeBridge;
let win: typeof import('./window');
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(async () => {
  vi.resetModules();
  fake = installFakeBridge();
  win = await import('./window');
});

describe('close requests', () => {
  it('guardClose asks the shell to hold the requests', async () => {
    await win.guardClose();
    expect(fake.callsOf('plugin:window|guard_close')).toEqual([{ enabled: true }]);
  });

  it('a request nobody holds ends the window; one that is held does not', async () => {
    const seen: string[] = [];
    await win.onCloseRequested(() => seen.push('looked'));
    await win.onCloseRequested((request) => {
      seen.push('held');
      request.hold();
    });
    expect(fake.listenerCount('window-close-requested')).toBe(1);
    fake.emit('window-close-requested');
    await flush();
    expect(seen).toEqual(['looked', 'held']);
    expect(fake.world.destroyed).toBe(false);
  });

  it('without handlers, or after a throwing one, the window ends', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const off = await win.onCloseRequested(() => {
      throw new Error('bug');
    });
    fake.emit('window-close-requested');
    await flush();
    expect(fake.world.destroyed).toBe(true);
    fake.world.destroyed = false;
    off();
    fake.emit('window-close-requested');
    await flush();
    expect(fake.world.destroyed).toBe(true);
  });
});
