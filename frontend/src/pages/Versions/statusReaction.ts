// What the versions page does while it is open and the install dialog's
// status moves: in one-click mode the indicator follows it, and a finished
// install either closes the dialog or walks the setup on to the console.
import { errorText } from '@/bridge/core';
import { t } from '@/services/texts';
import { completeSetup, pressFeedback, setAutomationMessage, walkPause } from '@/stores/automation';
import { installDialogState, resetInstallDialog } from '@/stores/installProgress';
import { releaseStore } from '@/stores/releaseStore';
import { scanStore } from '@/stores/scanStore';
import { installRelease } from './versionInstall';
import { reloadInstalled, switchToRelease, type PageContext } from './versionsPage';

/** The pauses of the scripted walk, long enough for the user to follow it. */
export const STEP_PAUSE_MS = 3000;
export const SHORT_PAUSE_MS = 1000;
const CLOSE_AFTER_PRESS_MS = 200;

const automationMessages: Record<string, string> = {
  downloading: 'oneClick.downloadingBell',
  extracting: 'oneClick.extractingBell',
  installing: 'oneClick.installingDeps',
  error: 'oneClick.error',
};

/** One-click mode, after the lists were refreshed: install the newest release. */
export function installNewestForSetup(ctx: PageContext): void {
  const newest = releaseStore.releases[0];
  if (!ctx.oneClick || !newest || installDialogState.status === 'downloading') return;
  const tag = newest.tag_name;
  setAutomationMessage(t('oneClick.preparingDownload', { version: tag }));
  void walkPause(SHORT_PAUSE_MS).then(() => {
    pressFeedback(`btn-install-${tag}`);
    return installRelease(ctx, tag);
  });
}

async function finishSetup(ctx: PageContext, tag: string): Promise<void> {
  setAutomationMessage(t('oneClick.downloadSuccess'));
  try {
    await completeSetup();
  } catch (error) {
    console.error('Failed to complete one click setup:', error);
    setAutomationMessage(errorText(error));
    return;
  }
  await walkPause(STEP_PAUSE_MS);
  pressFeedback('btn-dialog-close');
  void walkPause(CLOSE_AFTER_PRESS_MS).then(resetInstallDialog);
  await walkPause(STEP_PAUSE_MS);
  if (tag) {
    pressFeedback(`btn-switch-${tag}`);
    await switchToRelease(ctx, tag);
  }
  await walkPause(STEP_PAUSE_MS);
  ctx.navigate('/console?action=one_click_start');
}

function markLocalReady(folder: string): void {
  const entry = scanStore.state.localList.find((item) => item.path === folder);
  if (!entry) return;
  entry.hasNodeModules = true;
  void scanStore.saveLocalList();
}

async function onDone(ctx: PageContext): Promise<void> {
  const { version, operation } = installDialogState;
  markLocalReady(version);
  await reloadInstalled(ctx.state);
  // A deletion that ends during the walk is the user's own: it finishes no setup.
  if (ctx.oneClick && operation === 'install') {
    await finishSetup(ctx, version);
    return;
  }
  if (operation !== 'install') return;
  setTimeout(() => {
    if (installDialogState.status === 'done') resetInstallDialog();
  }, STEP_PAUSE_MS);
}

export function onInstallStatus(ctx: PageContext, status: string): void {
  if (ctx.oneClick && automationMessages[status]) setAutomationMessage(t(automationMessages[status]));
  if (status === 'done') void onDone(ctx);
}
