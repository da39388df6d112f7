// The Extensions page's state and what its controls do. Every change goes to
// the backend first; a switch shows its new value at once and returns to the
// old one when the backend refuses.
import { computed, reactive, watch } from 'vue';
import {
  type BellItemArg,
  deleteExtension,
  getAppConfig,
  getInstalledVersionsInfo,
  openExtensionFolder,
  openSpecificExtensionFolder,
  repairExtensionGit,
  toggleExtensionAutoUpdate,
  toggleExtensionEnable,
  type ExtensionScope,
} from '@/bridge/commands';
import { errorText } from '@/bridge/core';
import { openUrl } from '@/bridge/opener';
import type { ExtensionInfo } from '@/bridge/records';
import { dialog } from '@/services/dialog';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';
import { saveSettings } from '@/stores/settingsSave';
import { STORAGE_KEYS, cachedSettings, readText, writeText } from '@/stores/storage';
import {
  closeRepairDialog,
  finishRepair,
  openExtensionInstallDialog,
  openRepairDialog,
  repairDialogState,
} from './dialogStates';
import { displayName, pageCount, pageOf, visibleExtensions } from './extensionList';
import { extensionListStore, fetchExtensions, updateExtensionCache } from './extensionListStore';

export const CLOSE_AFTER_REPAIR_MS = 3000;

function failed(key: string, error: unknown): void {
  toast.error(`${t(key)}: ${errorText(error)}`);
}

export function useExtensionsPage() {
  const state = reactive({
    selection: null as BellItemArg | null,
    autoRepair: true,
    showSystem: false,
    page: 1,
    repairingId: null as string | null,
  });

  const shown = computed(() => visibleExtensions(extensionListStore.extensions, state.showSystem));
  const pages = computed(() => pageCount(shown.value.length));
  const rows = computed(() => pageOf(shown.value, state.page));
  // Deleting the last entry of the last page, or hiding the system entries,
  // leaves no page that far.
  watch(pages, (count) => {
    if (state.page > count) state.page = count;
  });

  async function refresh(force = false): Promise<void> {
    if (!state.selection) return;
    if (force) state.page = 1;
    try {
      await fetchExtensions(state.selection, force);
    } catch (error) {
      failed('extensions.fetchFailed', error);
    }
  }

  function showAutoRepair(value: boolean): void {
    state.autoRepair = value;
    writeText(STORAGE_KEYS.autoRepairGit, String(value));
  }

  async function loadAutoRepair(): Promise<void> {
    const stored = readText(STORAGE_KEYS.autoRepairGit);
    if (stored !== null) state.autoRepair = stored === 'true';
    try {
      const config = await getAppConfig();
      if (typeof config.autoRepairGit === 'boolean') showAutoRepair(config.autoRepairGit);
    } catch (error) {
      console.error('Failed to load auto repair config:', error);
    }
  }

  // The installation selected in the settings, else the first installed version.
  async function loadSelection(): Promise<void> {
    try {
      const selected = cachedSettings()?.mossbell?.version ?? (await getAppConfig()).mossbell?.version;
      if (selected?.version) {
        state.selection = selected;
      } else {
        const installed = await getInstalledVersionsInfo();
        if (installed.length > 0) state.selection = { version: installed[0].version, path: '' };
      }
      state.autoRepair = (await getAppConfig()).autoRepairGit ?? true;
    } catch (error) {
      console.error('Failed to load the selected installation:', error);
    }
  }

  async function mount(): Promise<void> {
    await loadAutoRepair();
    await loadSelection();
    await refresh();
  }

  async function toggleAutoRepair(): Promise<void> {
    const previous = state.autoRepair;
    showAutoRepair(!previous);
    try {
      const value = state.autoRepair;
      await saveSettings((stored) => void (stored.autoRepairGit = value));
    } catch (error) {
      console.error('Failed to save auto repair config:', error);
      state.autoRepair = previous;
    }
  }

  async function toggleEnable(extension: ExtensionInfo): Promise<void> {
    const previous = extension.enabled;
    extension.enabled = !previous;
    try {
      await toggleExtensionEnable(extension.id, extension.enabled, extension.dir_path);
      if (state.selection) updateExtensionCache(state.selection);
      const key = extension.enabled ? 'extensions.extensionEnabled' : 'extensions.extensionDisabled';
      toast.success(t(key, { name: displayName(extension) }));
    } catch (error) {
      extension.enabled = previous;
      failed('extensions.toggleEnableFailed', error);
    }
  }

  async function toggleAutoUpdate(extension: ExtensionInfo): Promise<void> {
    const previous = extension.manifest.auto_update;
    extension.manifest.auto_update = !previous;
    try {
      await toggleExtensionAutoUpdate(extension.id, extension.manifest.auto_update, extension.dir_path);
      if (state.selection) updateExtensionCache(state.selection);
      toast.success(t(extension.manifest.auto_update ? 'extensions.autoUpdateEnabled' : 'extensions.autoUpdateDisabled'));
    } catch (error) {
      extension.manifest.auto_update = previous;
      failed('extensions.toggleAutoUpdateFailed', error);
    }
  }

  async function remove(extension: ExtensionInfo): Promise<void> {
    const name = displayName(extension);
    try {
      await deleteExtension(extension.id, extension.dir_path);
    } catch (error) {
      failed('extensions.deleteFailed', error);
      return;
    }
    toast.success(t('extensions.extensionDeleted', { name }));
    extensionListStore.extensions = extensionListStore.extensions.filter((e) => e.id !== extension.id);
    if (state.selection) updateExtensionCache(state.selection);
  }

  function confirmDelete(extension: ExtensionInfo): void {
    dialog.warning({
      title: t('extensions.deleteExtension'),
      msg: t('extensions.confirmDeleteExt', { name: displayName(extension) }),
      confirmText: t('common.delete'),
      cancelText: t('common.cancel'),
      onConfirm: () => remove(extension),
    });
  }

  async function openFolder(scope: ExtensionScope, selection: BellItemArg): Promise<void> {
    try {
      await openExtensionFolder(scope, selection);
    } catch (error) {
      failed(scope === 'user' ? 'extensions.openUserDirFailed' : 'extensions.openGlobalDirFailed', error);
    }
  }

  function chooseFolder(): void {
    const selection = state.selection;
    if (!selection) {
      toast.warning(t('extensions.selectVersionWarning'));
      return;
    }
    dialog.warning({
      title: t('extensions.selectDirectory'),
      msg: t('extensions.selectDirectoryMsg'),
      showCancel: false,
      confirmText: t('home.currentUser'),
      thirdBtnText: t('home.global'),
      onConfirm: () => openFolder('user', selection),
      onThirdBtn: () => openFolder('global', selection),
    });
  }

  async function openOwnFolder(extension: ExtensionInfo): Promise<void> {
    try {
      await openSpecificExtensionFolder(extension.dir_path);
    } catch (error) {
      failed('extensions.openDirFailed', error);
    }
  }

  async function visitHomepage(address: string): Promise<void> {
    try {
      await openUrl(address);
    } catch (error) {
      failed('tools.failedToOpen', error);
    }
  }

  function install(): void {
    if (!state.selection) {
      toast.warning(t('extensions.selectVersionWarning'));
      return;
    }
    openExtensionInstallDialog(state.selection, () => void refresh(true));
  }

  function closeAfterSuccess(): void {
    // Only the finished dialog of this repair: another one may have opened since.
    if (repairDialogState.show && repairDialogState.result === 'success') closeRepairDialog();
  }

  async function repair(extension: ExtensionInfo): Promise<void> {
    if (state.repairingId !== null) return;
    state.repairingId = extension.id;
    openRepairDialog(displayName(extension));
    try {
      const online = await repairExtensionGit(extension.id, extension.scope, extension.dir_path);
      if (online) {
        finishRepair('success');
        toast.success(t('extensions.repairGitSuccess'));
        setTimeout(closeAfterSuccess, CLOSE_AFTER_REPAIR_MS);
      } else {
        finishRepair('offline');
        toast.warning(t('extensions.repairGitOffline'));
      }
      await refresh(true);
    } catch (error) {
      finishRepair('error');
      failed('extensions.repairGitFailed', error);
    } finally {
      state.repairingId = null;
    }
  }

  return {
    state,
    shown,
    pages,
    rows,
    mount,
    refresh,
    toggleAutoRepair,
    toggleEnable,
    toggleAutoUpdate,
    confirmDelete,
    chooseFolder,
    openOwnFolder,
    visitHomepage,
    install,
    repair,
  };
}
