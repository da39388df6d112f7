// The current window; the main window has no system frame, so the page's own
// title bar moves, minimizes and closes it through these.
import { invoke } from './core';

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
