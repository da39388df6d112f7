// The installations the launcher knows besides its own downloads: one added by
// picking its package.json, one dropped from the list. The list itself is the
// scan store's, which keeps it in the settings.
import { checkLocalBellDependencies, readLocalFile } from '@/bridge/commands';
import { errorText } from '@/bridge/core';
import { open } from '@/bridge/dialog';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';
import { scanStore } from '@/stores/scanStore';
import { folderOf, isPackageJsonPath, readBellPackage } from './versionRules';

/** Reads the picked file; throws the text the user sees when it cannot be read. */
async function readEntry(file: string, folder: string) {
  try {
    const bell = readBellPackage(await readLocalFile(file));
    if (!bell) return null;
    return { path: folder, version: bell.version, hasNodeModules: await checkLocalBellDependencies(folder) };
  } catch (error) {
    throw `Failed to read package.json: ${errorText(error)}`;
  }
}

async function importPicked(file: string): Promise<void> {
  const folder = folderOf(file);
  if (!isPackageJsonPath(file) || !folder) {
    toast.error(t('versions.notBellDir'));
    return;
  }
  if (scanStore.state.localList.some((entry) => entry.path === folder)) {
    toast.info(t('versions.alreadyInLocal'));
    return;
  }
  const entry = await readEntry(file, folder);
  if (!entry) {
    toast.error(t('versions.notBellDir'));
    return;
  }
  scanStore.state.localList.push(entry);
  await scanStore.saveLocalList();
  toast.success(t('versions.addedToLocal'));
}

export async function importLocalInstallation(): Promise<void> {
  try {
    const picked = await open({
      multiple: false,
      directory: false,
      filters: [{ name: 'JSON', extensions: ['json'] }],
      title: t('versions.importLocalTooltip'),
    });
    if (picked) await importPicked(picked);
  } catch (error) {
    toast.error(errorText(error));
  }
}

/** Only the list entry goes; the installation's files stay where they are. */
export async function removeLocalEntry(path: string): Promise<void> {
  scanStore.state.localList = scanStore.state.localList.filter((entry) => entry.path !== path);
  await scanStore.saveLocalList();
}
