import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BRIDGE_MISSING, invoke, listen } from './core';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});

afterEach(() => vi.restoreAllMocks());

function removeBridge(): void {
  delete window.__MOSSBELL__;
}

describe('invoke', () => {
  it('resolves with the answer and sends the arguments, {} when omitted', async () => {
    bridge.on('get_app_version', () => '1.0.8');
    bridge.on('echo', (args) => args);

    await expect(invoke('get_app_version')).resolves.toBe('1.0.8');
    await expect(invoke('echo', { dirType: 'logs', customPath: null })).resolves.toEqual({
      dirType: 'logs',
      customPath: null,
    });
    expect(bridge.calls[0]).toEqual({ cmd: 'get_app_version', args: {} });
  });

  it.each([
    ['a text', () => Promise.reject('DIR_NOT_FOUND'), 'DIR_NOT_FOUND'],
    ['an Error', () => Promise.reject(new Error('broken pipe')), 'broken pipe'],
    ['a synchronous throw', () => { throw new TypeError('postMessage is gone'); }, 'postMessage is gone'],
    ['some other value', () => Promise.reject(42), '42'],
  ])('rejects with a string when the shell fails with %s', async (_, fails, text) => {
    window.__MOSSBELL__!.invoke = fails as never;
    const outcome = invoke('anything').then(
      () => 'resolved',
      (reason: unknown) => reason,
    );
    await expect(outcome).resolves.toBe(text);
  });

  it("passes the shell's refusal of an unknown command through unchanged", async () => {
    await expect(invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
  });

  it('rejects with a string when the page has no bridge', async () => {
    removeBridge();
    await expect(invoke('get_app_version')).rejects.toBe(BRIDGE_MISSING);
  });
});

describe('byte bodies', () => {
  const bytes = new Uint8Array([0, 1, 2, 3, 4, 5, 6, 7]);

  it('hands a Uint8Array and an ArrayBuffer to the shell as they are', async () => {
    bridge.on('import_character_card_from_bytes', () => null);
    await invoke('import_character_card_from_bytes', bytes);
    await invoke('import_character_card_from_bytes', bytes.buffer);
    expect(bridge.calls[0].args).toBe(bytes);
    expect(bridge.calls[1].args).toBe(bytes.buffer);
  });

  it.each([
    ['a DataView', new DataView(bytes.buffer, 2, 3), [2, 3, 4]],
    ['an Int16Array', new Int16Array(bytes.buffer, 4, 2), [4, 5, 6, 7]],
  ])('sends only the bytes %s covers', async (_, view, expected) => {
    bridge.on('upload', (body) => Array.from(body as unknown as Uint8Array));
    await expect(invoke('upload', view)).resolves.toEqual(expected);
    expect(bridge.calls[0].args).toBeInstanceOf(Uint8Array);
  });
});

describe('listen', () => {
  it('delivers the event name and the parsed payload until unlistened', async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<{ line: string }>('process-log', (e) => seen.push(e));

    bridge.emit('process-log', { line: 'ready' });
    bridge.emit('install-progress', { line: 'other event' });
    unlisten();
    bridge.emit('process-log', { line: 'after' });

    expect(seen).toEqual([{ event: 'process-log', payload: { line: 'ready' } }]);
    expect(bridge.listenerCount('process-log')).toBe(0);
  });

  it('unlistening twice unlistens once and leaves the other listeners in place', async () => {
    const first = vi.fn();
    const second = vi.fn();
    const unlistenFirst = await listen('tick', first);
    await listen('tick', second);

    unlistenFirst();
    unlistenFirst();
    bridge.emit('tick', 1);

    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith({ event: 'tick', payload: 1 });
    expect(bridge.unlistenCalls()).toBe(1);
  });

  it('a listener that throws does not keep the event from the next one', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const after = vi.fn();
    await listen('tick', () => {
      throw new Error('listener bug');
    });
    await listen('tick', after);

    bridge.emit('tick', null);

    expect(after).toHaveBeenCalledOnce();
    expect(console.error).toHaveBeenCalled();
  });

  it('rejects with a string when the page has no bridge', async () => {
    removeBridge();
    await expect(listen('tick', () => {})).rejects.toBe(BRIDGE_MISSING);
  });
});
