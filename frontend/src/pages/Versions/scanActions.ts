// The disk scan as the page starts it: a refused start is shown, and a scan
// the user asks for is confirmed first, since a whole-disk scan takes a while.
import { errorText } from '@/bridge/core';
import { dialog } from '@/services/dialog';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';
import { scanStore } from '@/stores/scanStore';

export async function startScan(force: boolean): Promise<void> {
  try {
    await scanStore.startScan(force);
  } catch (error) {
    toast.error(`Failed to start scan: ${errorText(error)}`);
  }
}

export function confirmScan(): void {
  dialog.info({
    title: t('versions.startScan'),
    msg: t('versions.scanTimeWarning'),
    confirmText: t('common.confirm'),
    cancelText: t('common.cancel'),
    onConfirm: () => startScan(true),
  });
}
