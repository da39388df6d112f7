// Progress of the long installs: the version install dialog's record and the
// Node.js and Git install records the settings page drives.
import { reactive } from 'vue';
import { onEvent } from '@/bridge/events';
import type { InstallProgress } from '@/bridge/records';

export type InstallStatus = 'idle' | 'downloading' | 'extracting' | 'installing' | 'deleting' | 'done' | 'error';

function idleInstallDialog() {
  return {
    show: false,
    version: '',
    status: 'idle' as InstallStatus | string,
    progress: 0,
    logs: [] as string[],
    operation: 'install' as 'install' | 'delete',
    isCanceling: false,
  };
}

export const installDialogState = reactive(idleInstallDialog());

export function resetInstallDialog(): void {
  Object.assign(installDialogState, idleInstallDialog());
}

/** The install dialog is working and closing now would cut the work off. */
export function installIsBusy(): boolean {
  return (
    installDialogState.show &&
    ['downloading', 'extracting', 'installing', 'deleting'].includes(installDialogState.status)
  );
}

function idleToolInstall() {
  return {
    installing: false,
    progress: { status: '', progress: 0, log: '' } as InstallProgress,
    logs: [] as string[],
  };
}

export const nodeInstallState = reactive(idleToolInstall());
export const gitInstallState = reactive(idleToolInstall());

/**
 * One `download-progress` stream serves both tool installs. The backend does
 * not say which install a payload belongs to; while both run, Node.js gets it.
 */
export function routeDownloadProgress(payload: InstallProgress): void {
  const target = nodeInstallState.installing ? nodeInstallState : gitInstallState.installing ? gitInstallState : null;
  if (!target) return;
  target.progress = payload;
  target.logs.push(payload.log);
}

let downloadProgressListened = false;

export async function registerDownloadProgressListener(): Promise<void> {
  if (downloadProgressListened) return;
  downloadProgressListened = true;
  try {
    await onEvent('download-progress', routeDownloadProgress);
  } catch (error) {
    downloadProgressListened = false;
    console.error('Failed to listen to download-progress:', error);
  }
}
