// What the root component does once the page is mounted: wire the shared
// stores to the backend's events, schedule the background loads, guard the
// window's close, and catch up with a server this launcher run already started.
import type { Router } from 'vue-router';
import { checkMossbellStatus } from '@/bridge/commands';
import { onEvent } from '@/bridge/events';
import { guardClose, onCloseRequested } from '@/bridge/window';
import { onWindowCloseRequest } from '@/stores/closeGuard';
import { registerDownloadProgressListener } from '@/stores/installProgress';
import {
  ServerState,
  openDesktopWindow,
  registerServerListeners,
  serverSession,
  setSessionRouter,
} from '@/stores/serverSession';
import { checkForUpdate } from './selfUpdate';

export const UPDATE_CHECK_DELAY_MS = 1500;

async function registerCloseGuard(): Promise<void> {
  try {
    // Listen first, then ask the shell to hold requests, so none is lost.
    await onCloseRequested(onWindowCloseRequest);
    await guardClose(true);
  } catch (error) {
    console.error('Failed to guard the window close:', error);
  }
}

async function catchUpWithServer(): Promise<void> {
  try {
    const running = await checkMossbellStatus();
    if (running && serverSession.serverState === ServerState.Idle) serverSession.serverState = ServerState.Running;
  } catch (error) {
    console.error('check_mossbell_status failed:', error);
  }
}

export async function startApp(router: Router): Promise<void> {
  void registerDownloadProgressListener();
  setSessionRouter(router);
  await registerServerListeners();
  setTimeout(() => void checkForUpdate(false), UPDATE_CHECK_DELAY_MS);
  await registerCloseGuard();
  await catchUpWithServer();
  try {
    await onEvent('bell-desktop-ready', (url) => void openDesktopWindow(url));
  } catch (error) {
    console.error('Failed to listen to bell-desktop-ready:', error);
  }
}
