// The page's only way to the desktop program: the object the shell injects
// into the main window as `window.__MOSSBELL__`. Everything here keeps the
// shell's promise that a failure arrives as one error text (a string).

export type JsonObject = Record<string, unknown>;
export type ByteBody = Uint8Array | ArrayBuffer | ArrayBufferView;
export type InvokeArgs = JsonObject | ByteBody;

export interface BridgeEvent<T> {
  event: string;
  payload: T;
}

export type EventHandler<T> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => void;

/** What the shell injects; only the main window's own page has it. */
export interface InjectedBridge {
  invoke(cmd: string, args: JsonObject | Uint8Array | ArrayBuffer): Promise<unknown>;
  listen(event: string, cb: EventHandler<unknown>): () => void;
}

declare global {
  interface Window {
    __MOSSBELL__?: InjectedBridge;
  }
}

export const BRIDGE_MISSING = 'The desktop bridge is not available in this page';

export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

function injected(): InjectedBridge {
  const bridge = window.__MOSSBELL__;
  if (!bridge) throw BRIDGE_MISSING;
  return bridge;
}

// The shell takes raw bodies as a Uint8Array or an ArrayBuffer; any other
// typed view is handed over as the bytes it covers, not its whole buffer.
function asArgs(args: InvokeArgs): JsonObject | Uint8Array | ArrayBuffer {
  if (args instanceof Uint8Array || args instanceof ArrayBuffer) return args;
  if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
  return args;
}

/** Calls a command (or a `plugin:` facility) and resolves with its answer. */
export async function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  try {
    return (await injected().invoke(cmd, asArgs(args))) as T;
  } catch (reason) {
    throw errorText(reason);
  }
}

/**
 * Calls `handler` for every event of that name until the returned function is
 * called. A handler that throws is logged and does not stop the others.
 */
export async function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
): Promise<UnlistenFn> {
  let off: (() => void) | null;
  try {
    off = injected().listen(event, (e) => {
      try {
        handler(e as BridgeEvent<T>);
      } catch (error) {
        console.error(`listener of ${event} failed:`, error);
      }
    });
  } catch (reason) {
    throw errorText(reason);
  }
  return () => {
    const stop = off;
    off = null;
    stop?.();
  };
}
