// The version install dialog's record as the page opens it and the backend's
// `install-progress` events move it. The record itself is the shared
// `installDialogState`; this adds the log rules and each line's time of day.
import { shallowReactive } from 'vue';
import { cancelInstall } from '@/bridge/commands';
import type { InstallProgress } from '@/bridge/records';
import { installDialogState, resetInstallDialog } from '@/stores/installProgress';

export const LOG_LIMIT = 300;

const BUSY = ['downloading', 'extracting', 'installing', 'deleting'];
const CANCEL_SHOWN = ['downloading', 'extracting', 'installing'];
const CANCELLABLE = ['downloading', 'extracting'];

export const isBusy = (status: string) => BUSY.includes(status);
export const showsCancel = (status: string) => CANCEL_SHOWN.includes(status);
export const canCancel = (status: string) => CANCELLABLE.includes(status);
export const canClose = (status: string) => status === 'done' || status === 'error';

// The record keeps plain strings, so the time each line arrived lives here,
// one entry per line of `installDialogState.logs`, oldest first.
export const lineTimes = shallowReactive<string[]>([]);

function timeOfDay(): string {
  return new Date().toLocaleTimeString('en-GB', { hour12: false });
}

/** Opens the dialog for a new operation; nothing of the last one survives. */
export function openInstallDialog(
  version: string,
  operation: 'install' | 'delete',
  firstLine: string,
): void {
  Object.assign(installDialogState, {
    show: true,
    version,
    status: operation === 'delete' ? 'deleting' : 'downloading',
    operation,
    progress: 0,
    logs: [firstLine],
    isCanceling: false,
  });
  lineTimes.splice(0, lineTimes.length, timeOfDay());
}

/** Appends a line, dropping the oldest beyond the limit. */
export function appendInstallLog(line: string): void {
  const logs = installDialogState.logs;
  logs.push(line);
  lineTimes.push(timeOfDay());
  // A reset emptied the record behind our back: keep the times of its lines only.
  if (lineTimes.length > logs.length) lineTimes.splice(0, lineTimes.length - logs.length);
  if (logs.length > LOG_LIMIT) {
    const extra = logs.length - LOG_LIMIT;
    logs.splice(0, extra);
    lineTimes.splice(0, extra);
  }
}

/** One `install-progress` event; a line equal to the last one is not added again. */
export function applyInstallProgress(payload: InstallProgress): void {
  installDialogState.status = payload.status;
  installDialogState.progress = payload.progress;
  const logs = installDialogState.logs;
  if (logs.length === 0 || logs[logs.length - 1] !== payload.log) appendInstallLog(payload.log);
}

/** The page's own failure line; the dialog then waits for Close. */
export function failInstall(line: string): void {
  installDialogState.status = 'error';
  appendInstallLog(line);
}

export async function cancelInstallDialog(): Promise<void> {
  if (installDialogState.isCanceling) return;
  installDialogState.isCanceling = true;
  try {
    await cancelInstall();
    resetInstallDialog();
  } catch (error) {
    console.error('Failed to cancel:', error);
    installDialogState.isCanceling = false;
  }
}

/** The close button and the backdrop: only a finished or failed operation closes. */
export function closeInstallDialog(): void {
  if (canClose(installDialogState.status)) resetInstallDialog();
}

/** The subtitle's catalogue key for a status. */
export function subtitleKey(status: string, operation: string): string {
  switch (status) {
    case 'downloading':
      return 'versions.downloading';
    case 'extracting':
      return 'versions.extracting';
    case 'installing':
      return 'versions.installingDeps';
    case 'deleting':
      return 'versions.deletingFiles';
    case 'done':
      return operation === 'delete' ? 'versions.deleteComplete' : 'versions.installComplete';
    default:
      return 'versions.errorOccurred';
  }
}

export const isErrorLine = (line: string) => line.toLowerCase().includes('error');
