// The three long operations of the versions page: they open the install
// dialog, start the backend work and turn a refused command into the
// dialog's error line. Progress then arrives through `install-progress`.
import {
  deleteMossbellVersion,
  getAppConfig,
  installMossbellDependencies,
  installMossbellVersion,
} from '@/bridge/commands';
import { errorText } from '@/bridge/core';
import type { NodeInfo } from '@/bridge/records';
import { dialog } from '@/services/dialog';
import { t } from '@/services/texts';
import { Checkpoint, writeSetupCheckpoint } from '@/stores/automation';
import { installDialogState } from '@/stores/installProgress';
import { STORAGE_KEYS, readJson } from '@/stores/storage';
import { appendInstallLog, failInstall, openInstallDialog } from './installDialog';
import type { PageContext } from './versionsPage';
import { REQUIRED_NODE_MAJOR, archiveAddress, nodeWarningFor } from './versionRules';

const failLine = (error: unknown) => `${t('common.error')}: ${errorText(error)}`;

/** Resolves true to go on with the install, false when the user went to upgrade Node.js. */
function confirmNodeVersion(ctx: PageContext, tag: string): Promise<boolean> {
  const node = readJson<NodeInfo>(STORAGE_KEYS.settingsNode, 'Failed to read the cached Node.js version:');
  const warning = nodeWarningFor(tag, node);
  if (!warning) return Promise.resolve(true);
  return new Promise((resolve) => {
    const goOn = () => resolve(true);
    dialog.warning({
      title: t('versions.nodeVersionWarningTitle'),
      msg: t('versions.nodeVersionWarningDesc', {
        version: tag,
        required: String(REQUIRED_NODE_MAJOR),
        current: warning.current ?? t('home.notInstalled'),
      }),
      confirmText: t('versions.nodeVersionWarningConfirm'),
      cancelText: t('versions.nodeVersionWarningSkip'),
      onConfirm: () => {
        ctx.navigate('/settings?action=install_node');
        resolve(false);
      },
      onCancel: goOn,
      onClose: goOn,
    });
  });
}

async function releaseArchive(tag: string): Promise<string> {
  let githubProxy = null;
  try {
    githubProxy = (await getAppConfig()).githubProxy;
  } catch {
    // Without the settings the archive comes straight from GitHub.
  }
  const { url, prefix } = archiveAddress(tag, githubProxy);
  if (prefix) appendInstallLog(`${t('versions.usingProxy')}: ${prefix}`);
  return url;
}

export async function installRelease(ctx: PageContext, tag: string): Promise<void> {
  if (!(await confirmNodeVersion(ctx, tag))) return;
  openInstallDialog(tag, 'install', t('versions.startInstalling', { version: tag }));
  const url = await releaseArchive(tag);
  try {
    await installMossbellVersion(tag, url);
    // The archive is unpacked and npm runs: a resumed setup continues from here.
    await writeSetupCheckpoint(Checkpoint.versionInstalled(tag));
  } catch (error) {
    failInstall(failLine(error));
  }
}

/** npm install for a downloaded version (its tag) or a local installation (its folder). */
export async function installDependencies(target: string): Promise<void> {
  openInstallDialog(target, 'install', t('versions.startInstallingDeps', { version: target }));
  try {
    await installMossbellDependencies(target);
  } catch (error) {
    failInstall(failLine(error));
  }
}

/** A local installation gets an optimised settings.json: the user agrees first. */
export function installLocalDependencies(folder: string): void {
  dialog.info({
    title: t('versions.installDeps'),
    msg: t('versions.installDepsLocalWarning'),
    confirmText: t('common.confirm'),
    cancelText: t('common.cancel'),
    onConfirm: () => installDependencies(folder),
  });
}

async function deleteNow(ctx: PageContext, tag: string): Promise<void> {
  openInstallDialog(tag, 'delete', t('versions.startDeleting', { version: tag }));
  ctx.state.deleting.add(tag);
  try {
    await deleteMossbellVersion(tag);
    appendInstallLog(t('versions.deleteSuccess', { version: tag }));
    // The backend never reports the end of a deletion itself.
    installDialogState.status = 'done';
    installDialogState.progress = 1;
    void ctx.refresh();
  } catch (error) {
    failInstall(`${t('versions.deleteFailed')}: ${errorText(error)}`);
  } finally {
    ctx.state.deleting.delete(tag);
  }
}

export function deleteVersion(ctx: PageContext, tag: string): void {
  dialog.warning({
    title: t('versions.confirmDelete'),
    msg: t('versions.confirmDeleteMsg', { version: tag }),
    confirmText: t('common.delete'),
    cancelText: t('common.cancel'),
    onConfirm: () => deleteNow(ctx, tag),
  });
}
