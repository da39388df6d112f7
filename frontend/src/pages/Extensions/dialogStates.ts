// The records through which the Extensions page opens its two dialogs. The
// dialogs stay mounted and watch these; closing hides a dialog at once and
// clears its record only once the fade-out is over, so nothing changes on
// screen while it fades; a dialog opened again meanwhile keeps its new record.
import { reactive } from 'vue';
import type { BellItemArg } from '@/bridge/commands';

export const DIALOG_FADE_MS = 300;

export const extensionInstallDialogState = reactive({
  show: false,
  version: null as BellItemArg | null,
  onSuccess: undefined as (() => void) | undefined,
});

export function openExtensionInstallDialog(version: BellItemArg, onSuccess?: () => void): void {
  extensionInstallDialogState.version = version;
  extensionInstallDialogState.onSuccess = onSuccess;
  extensionInstallDialogState.show = true;
}

export function closeExtensionInstallDialog(): void {
  extensionInstallDialogState.show = false;
  setTimeout(() => {
    if (extensionInstallDialogState.show) return;
    extensionInstallDialogState.version = null;
    extensionInstallDialogState.onSuccess = undefined;
  }, DIALOG_FADE_MS);
}

export type RepairResult = null | 'success' | 'offline' | 'error';

export const repairDialogState = reactive({
  show: false,
  isRepairing: false,
  result: null as RepairResult,
  logs: [] as string[],
  extensionName: '',
});

export function openRepairDialog(name = ''): void {
  Object.assign(repairDialogState, { show: true, isRepairing: true, result: null, logs: [], extensionName: name });
}

export function closeRepairDialog(): void {
  repairDialogState.show = false;
  setTimeout(() => {
    if (repairDialogState.show) return;
    Object.assign(repairDialogState, { isRepairing: false, result: null, logs: [], extensionName: '' });
  }, DIALOG_FADE_MS);
}

/** The caller's work behind the repair dialog has ended with `result`. */
export function finishRepair(result: Exclude<RepairResult, null>): void {
  repairDialogState.isRepairing = false;
  repairDialogState.result = result;
}
