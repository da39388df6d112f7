// The one guard for closing the main window. Running installs or automation
// get the force-close warning; a server that is starting or running gets the
// confirm box; then the server is always asked to stop before the window goes.
import { cancelInstall, stopMossbell } from '@/bridge/commands';
import { confirm } from '@/bridge/dialog';
import { destroy, type CloseRequest } from '@/bridge/window';
import { dialog } from '@/services/dialog';
import { isChinese, t } from '@/services/texts';
import { automationState, endAutomation } from './automation';
import { installIsBusy, resetInstallDialog } from './installProgress';
import { ServerState, serverSession, stopServer } from './serverSession';

export type CloseDecision = 'warnBusy' | 'confirmRunning' | 'close';

export function decideClose(): CloseDecision {
  if (installIsBusy() || automationState.isActive) return 'warnBusy';
  const state = serverSession.serverState;
  if (state === ServerState.Starting || state === ServerState.Running) return 'confirmRunning';
  return 'close';
}

let closing = false;

async function stopAndClose(): Promise<void> {
  closing = true;
  try {
    await stopMossbell();
  } catch (error) {
    console.error('Failed to stop mossbell on close:', error);
  }
  await destroy();
}

function warnBusy(): void {
  const zh = isChinese();
  dialog.warning({
    title: t('common.warning'),
    msg: zh
      ? '自动化流程或安装任务正在进行中。强制关闭将中断所有进度并退回初始状态，确定要关闭吗？'
      : 'Automation or installation tasks are running. Force closing will interrupt all progress and reset to the initial state. Are you sure you want to close?',
    confirmText: zh ? '确认关闭' : 'Force Close',
    cancelText: t('common.cancel'),
    onConfirm: async () => {
      closing = true;
      try {
        await cancelInstall();
      } catch (error) {
        console.error('Failed to cancel the install on close:', error);
      }
      resetInstallDialog();
      if (automationState.isActive) endAutomation();
      await stopAndClose();
    },
  });
}

async function confirmRunning(): Promise<void> {
  const agreed = await confirm(t('home.bellIsRunningCloseApp'), {
    title: t('home.confirmClose'),
    kind: 'warning',
    okLabel: t('common.confirm'),
    cancelLabel: t('common.cancel'),
  });
  if (!agreed) return;
  closing = true;
  // Marks the exit as expected; a failure is shown and the window goes anyway.
  await stopServer();
  await destroy();
}

/** The title bar's close button and every close request of the window come here. */
export async function requestClose(): Promise<void> {
  if (closing) {
    await destroy();
    return;
  }
  const decision = decideClose();
  if (decision === 'warnBusy') warnBusy();
  else if (decision === 'confirmRunning') await confirmRunning();
  else await stopAndClose();
}

export function onWindowCloseRequest(request: CloseRequest): void {
  request.hold();
  requestClose().catch((error) => console.error('closing the window failed:', error));
}
