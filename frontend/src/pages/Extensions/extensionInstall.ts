// The extension install dialog's work: the Git check, the archives picked in
// the file dialog or dropped onto it, their verification, and the installs,
// online by Git or offline one archive after the other.
import { computed, reactive } from 'vue';
import {
  type BellItemArg,
  type ExtensionScope,
  checkGit,
  installExtensionGit,
  installExtensionZip,
  installExtensionZipFromBytes,
  verifyExtensionZip,
} from '@/bridge/commands';
import { errorText } from '@/bridge/core';
import { open as openFileDialog } from '@/bridge/dialog';
import type { ExtensionManifest } from '@/bridge/records';
import { textOutsideCatalogues } from '@/i18n';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';
import { STORAGE_KEYS, readText } from '@/stores/storage';
import { closeExtensionInstallDialog, extensionInstallDialogState, finishRepair, openRepairDialog } from './dialogStates';
import { wantsGitRepair } from './gitLinks';
import { NoManifestError, readZipManifest } from './zipManifest';

export const CLOSE_AFTER_ONLINE_MS = 1500;
export const CLOSE_AFTER_OFFLINE_MS = 1000;

export type ArchiveStatus = 'verifying' | 'valid' | 'invalid' | 'installing' | 'success' | 'error';

export interface ArchiveEntry {
  id: string;
  name: string;
  /** A picked archive is known by its path, a dropped one by its bytes. */
  path?: string;
  file?: File;
  status: ArchiveStatus;
  manifestInfo?: ExtensionManifest;
  errorMsg?: string;
}

function startState() {
  return {
    scope: 'user' as ExtensionScope,
    mode: 'online' as 'online' | 'offline',
    url: '',
    branch: '',
    gitLog: [] as string[],
    logPanelShown: false,
    dragging: false,
    installing: false,
    gitAvailable: true,
    checkingGit: false,
    files: [] as ArchiveEntry[],
  };
}

export const installForm = reactive(startState());

export function resetInstallForm(): void {
  Object.assign(installForm, startState());
}

export const anyVerifying = computed(() => installForm.files.some((f) => f.status === 'verifying'));

export const canStart = computed(() =>
  installForm.mode === 'offline'
    ? installForm.files.some((f) => f.status === 'valid')
    : !installForm.checkingGit && installForm.gitAvailable && installForm.url.trim() !== '',
);

/** The branch as the clone takes it: trimmed, or none for the default branch. */
export function branchArgument(branch: string): string | null {
  const trimmed = branch.trim();
  return trimmed === '' ? null : trimmed;
}

export async function checkGitAvailability(): Promise<void> {
  installForm.checkingGit = true;
  try {
    installForm.gitAvailable = (await checkGit()).source !== 'none';
  } catch {
    installForm.gitAvailable = false;
  } finally {
    installForm.checkingGit = false;
  }
}

// Entries are keys of the list only, and the launcher's page is not a
// secure context, where random UUIDs would be at hand.
let lastEntryId = 0;
const entryId = () => `archive-${(lastEntryId += 1)}`;

async function verify(entry: ArchiveEntry): Promise<void> {
  try {
    entry.manifestInfo = entry.file
      ? await readZipManifest(new Uint8Array(await entry.file.arrayBuffer()))
      : await verifyExtensionZip(entry.path ?? '');
    entry.status = 'valid';
  } catch (error) {
    entry.errorMsg = error instanceof NoManifestError ? textOutsideCatalogues('extensions.manifestNotFound') : errorText(error);
    entry.status = 'invalid';
  }
}

function replaceEntries(entries: ArchiveEntry[]): Promise<void> {
  installForm.files = entries;
  // The reactive copies, so that verification shows on screen as it ends.
  return Promise.all(installForm.files.map(verify)).then(() => undefined);
}

/** The last segment of a picked path, split at either kind of slash. */
export function fileNameOf(path: string): string {
  return path.split(/[/\\]/).pop() || 'unknown.zip';
}

export async function pickArchives(): Promise<void> {
  if (installForm.installing) return;
  let paths: string[] | null;
  try {
    paths = await openFileDialog({ multiple: true, filters: [{ name: 'Zip', extensions: ['zip'] }] });
  } catch (error) {
    console.error('选择文件失败:', error);
    return;
  }
  if (!paths?.length) return;
  await replaceEntries(paths.map((path) => ({ id: entryId(), name: fileNameOf(path), path, status: 'verifying' })));
}

export async function dropArchives(dropped: File[]): Promise<void> {
  const archives = dropped.filter((file) => file.name.toLowerCase().endsWith('.zip'));
  if (archives.length === 0) {
    toast.error(t('resources.uploadPngError').replace('.png', '.zip'));
    return;
  }
  await replaceEntries(archives.map((file) => ({ id: entryId(), name: file.name, file, status: 'verifying' })));
}

// The dialog is opened for an installation; an empty item stands for none,
// which the backend refuses for a global install.
function installationArg(): BellItemArg {
  return extensionInstallDialogState.version ?? { path: '', version: '' };
}

// A global install needs an installation to go into.
function refusedForScope(): boolean {
  if (installForm.scope !== 'global' || extensionInstallDialogState.version) return false;
  toast.error(t('extensions.selectVersionWarning'));
  return true;
}

export async function startOnline(): Promise<void> {
  if (installForm.url.trim() === '' || refusedForScope()) return;
  installForm.installing = true;
  installForm.gitLog = [];
  installForm.logPanelShown = true;
  try {
    const url = installForm.url.trim();
    await installExtensionGit(url, branchArgument(installForm.branch), installForm.scope, installationArg());
    toast.success(t('resources.importSuccess'));
    extensionInstallDialogState.onSuccess?.();
    setTimeout(() => {
      installForm.logPanelShown = false;
      closeExtensionInstallDialog();
    }, CLOSE_AFTER_ONLINE_MS);
  } catch (error) {
    toast.error(errorText(error));
  } finally {
    installForm.installing = false;
  }
}

async function installOne(entry: ArchiveEntry): Promise<boolean> {
  const version = installationArg();
  entry.status = 'installing';
  try {
    if (entry.file) {
      const bytes = Array.from(new Uint8Array(await entry.file.arrayBuffer()));
      await installExtensionZipFromBytes(bytes, entry.name, installForm.scope, version);
    } else {
      await installExtensionZip(entry.path ?? '', installForm.scope, version);
    }
    entry.status = 'success';
    return true;
  } catch (error) {
    entry.status = 'error';
    entry.errorMsg = errorText(error);
    return false;
  }
}

// The backend repairs Git data after an archive install when the setting
// asks for it; the repair dialog then shows its log.
function openRepairDialogFor(entries: ArchiveEntry[]): boolean {
  if (readText(STORAGE_KEYS.autoRepairGit) !== 'true') return false;
  const candidate = entries.find((e) => e.manifestInfo && wantsGitRepair(e.manifestInfo));
  if (!candidate) return false;
  openRepairDialog(candidate.manifestInfo?.display_name || candidate.name || '');
  return true;
}

export async function startOffline(): Promise<void> {
  const valid = installForm.files.filter((f) => f.status === 'valid');
  if (valid.length === 0 || installForm.installing || anyVerifying.value || refusedForScope()) return;
  installForm.installing = true;
  const repairShown = openRepairDialogFor(valid);
  let installed = 0;
  for (const entry of valid) if (await installOne(entry)) installed += 1;
  installForm.installing = false;

  if (installed > 0) {
    toast.success(t('resources.installSuccessCount', { count: installed }));
    extensionInstallDialogState.onSuccess?.();
    if (repairShown) {
      finishRepair(installed === valid.length ? 'success' : 'error');
      closeExtensionInstallDialog();
    } else {
      setTimeout(closeExtensionInstallDialog, CLOSE_AFTER_OFFLINE_MS);
    }
    return;
  }
  if (repairShown) {
    finishRepair('error');
    closeExtensionInstallDialog();
  }
  toast.error(t('resources.importFailedMsg', { type: t('extensions.title') }));
}
