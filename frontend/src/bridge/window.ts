// The current window; the main window has no system frame, so the page's own
// title bar moves, minimizes and closes it through these.
import { invoke, listen, type UnlistenFn } from './core';

export async function minimize(): Promise<void> {
  await invoke('plugin:window|minimize');
}

export async function startDragging(): Promise<void> {
  await invoke('plugin:window|start_dragging');
}

/** An ordinary close request: the window's close handlers run first. */
export async function close(): Promise<void> {
  await invoke('plugin:window|close');
}

/** Ends the window at once, without a close request. */
export async function destroy(): Promise<void> {
  await invoke('plugin:window|destroy');
}

export function isMaximized(): Promise<boolean> {
  return invoke<boolean>('plugin:window|is_maximized');
}

// Closing the main window. Once the page has asked for it, the shell holds
// every close request of the main window (its title bar, Alt+F4, the window
// manager) and hands it to the page as `window-close-requested`; the page
// decides and ends the window with `destroy`. A request no handler holds ends
// the window at once, so a page without handlers still closes.

export const CLOSE_REQUESTED_EVENT = 'window-close-requested';

export interface CloseRequest {
  /** Keeps the window open; the holder ends it later with `destroy`. */
  hold(): void;
}
export type CloseHandler = (request: CloseRequest) => void;

const closeHandlers = new Set<CloseHandler>();
let dispatcher: Promise<UnlistenFn> | null = null;

/** From now on close requests of the main window come to the page. */
export async function guardClose(enabled = true): Promise<void> {
  await invoke('plugin:window|guard_close', { enabled });
}

function dispatchCloseRequest(): void {
  let held = false;
  const request: CloseRequest = { hold: () => (held = true) };
  for (const handler of [...closeHandlers]) {
    try {
      handler(request);
    } catch (error) {
      console.error('close handler failed:', error);
    }
  }
  if (!held) destroy().catch((error) => console.error('destroying the window failed:', error));
}

export async function onCloseRequested(handler: CloseHandler): Promise<UnlistenFn> {
  closeHandlers.add(handler);
  try {
    dispatcher ??= listen(CLOSE_REQUESTED_EVENT, dispatchCloseRequest);
    await dispatcher;
  } catch (error) {
    dispatcher = null;
    closeHandlers.delete(handler);
    throw error;
  }
  return () => closeHandlers.delete(handler);
}
