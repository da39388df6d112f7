// The Git output both extension dialogs show: the `git-install-log` lines
// from the moment a dialog is mounted until it goes, and copying them.
import { onBeforeUnmount, onMounted } from 'vue';
import { writeText } from '@/bridge/clipboard';
import { errorText, type UnlistenFn } from '@/bridge/core';
import { onEvent } from '@/bridge/events';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';

export function useGitLogListener(onLine: (line: string) => void): void {
  let stop: UnlistenFn | null = null;
  let gone = false;
  onMounted(async () => {
    try {
      const unlisten = await onEvent('git-install-log', onLine);
      if (gone) unlisten();
      else stop = unlisten;
    } catch (error) {
      console.error('Failed to listen to git-install-log:', error);
    }
  });
  onBeforeUnmount(() => {
    gone = true;
    stop?.();
  });
}

export async function copyLog(lines: string[]): Promise<void> {
  try {
    await writeText(lines.join('\n'));
    toast.success(t('common.copySuccess'));
  } catch (error) {
    toast.error(errorText(error));
  }
}
