// An in-page stand-in for the object the shell injects, behaving as the
// shell's own script does: answers come from per-command handlers, unknown
// commands are refused with the shell's text, and events arrive through
// `__emit` as JSON text.
import { vi } from 'vitest';
import type { BridgeEvent, InjectedBridge } from '@/bridge/core';

type Handler = (args: unknown) => unknown;
type Listener = (event: BridgeEvent<unknown>) => void;

export interface MockBridge {
  invoke: ReturnType<typeof vi.fn<InjectedBridge['invoke']>>;
  /** Answers `cmd` with what `handler` returns (a thrown value rejects). */
  on(cmd: string, handler: Handler): void;
  /** Delivers an event the way the shell does. */
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  /** How often the page called an unlisten function of the shell. */
  unlistenCalls(): number;
}

export function installMockBridge(): MockBridge {
  const handlers = new Map<string, Handler>();
  const listeners = new Map<string, Set<Listener>>();
  let unlistens = 0;

  const invoke = vi.fn<InjectedBridge['invoke']>(async (cmd, args) => {
    const handler = handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args);
  });

  const injected = {
    invoke,
    listen(event: string, cb: Listener) {
      const set = listeners.get(event) ?? new Set<Listener>();
      listeners.set(event, set);
      const entry: Listener = (e) => cb(e);
      set.add(entry);
      return () => {
        unlistens += 1;
        set.delete(entry);
      };
    },
    __emit(event: string, payloadJsonText: string) {
      const payload = JSON.parse(payloadJsonText);
      for (const cb of [...(listeners.get(event) ?? [])]) cb({ event, payload });
    },
  };
  window.__MOSSBELL__ = injected;

  return {
    invoke,
    on: (cmd, handler) => handlers.set(cmd, handler),
    emit: (event, payload) => injected.__emit(event, JSON.stringify(payload)),
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    unlistenCalls: () => unlistens,
  };
}

export function removeMockBridge(): void {
  delete window.__MOSSBELL__;
}
