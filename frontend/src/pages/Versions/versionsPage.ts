// The versions page's own state and the steps that read and switch the
// selected installation and refresh its lists. The dialog-driving operations
// and the local list have modules of their own; they all share one context.
import { reactive, type InjectionKey } from 'vue';
import { getAppConfig, getInstalledVersionsInfo, switchMossbellVersion } from '@/bridge/commands';
import { errorText } from '@/bridge/core';
import type { InstalledVersionInfo, LocalBellItem } from '@/bridge/records';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';
import { setAutomationMessage } from '@/stores/automation';
import { releaseStore } from '@/stores/releaseStore';
import { STORAGE_KEYS, cachedSettings, writeJson } from '@/stores/storage';
import { selectionOf, type Selection } from './versionRules';

export type Tab = 'local' | 'online';

export function createPageState() {
  return reactive({
    selected: selectionOf(cachedSettings()) as Selection,
    tab: 'local' as Tab,
    installed: [] as InstalledVersionInfo[],
    /** The folder path of a local entry or the tag of a release being switched to. */
    switching: null as string | null,
    deleting: new Set<string>(),
    scanLogOpen: false,
    scanLogJustOpened: false,
  });
}

export type PageState = ReturnType<typeof createPageState>;

export interface PageContext {
  state: PageState;
  /** The page was opened by the one-click setup: messages go to its indicator. */
  oneClick: boolean;
  navigate(path: string): void;
  refresh(force?: boolean): Promise<void>;
}

/** A result for the user: the automation's indicator in one-click mode, else a toast. */
export function report(ctx: PageContext, kind: 'success' | 'error', text: string): void {
  if (ctx.oneClick) setAutomationMessage(text);
  else toast[kind](text);
}

export const isCurrentRelease = (state: PageState, tag: string) =>
  state.selected.version === tag && state.selected.path === '';

export const isCurrentLocal = (state: PageState, entry: LocalBellItem) =>
  state.selected.version === entry.version && state.selected.path === entry.path;

export async function reloadSelection(state: PageState): Promise<void> {
  try {
    state.selected = selectionOf(await getAppConfig());
  } catch (error) {
    console.error('Failed to load the selected version:', error);
  }
}

/** Re-reads the installed versions after an operation; a failure keeps the list. */
export async function reloadInstalled(state: PageState): Promise<void> {
  try {
    state.installed = await getInstalledVersionsInfo();
  } catch (error) {
    console.error('Failed to read the installed versions:', error);
  }
}

/** The installed list, the selection and the release list; a failure is reported. */
export async function refreshLists(ctx: PageContext, force = false): Promise<void> {
  try {
    ctx.state.installed = await getInstalledVersionsInfo();
    await reloadSelection(ctx.state);
    await releaseStore.fetchReleases(force);
  } catch (error) {
    report(ctx, 'error', `${t('versions.fetchFailed')}: ${errorText(error)}`);
  }
}

async function cacheSettings(): Promise<Selection | null> {
  try {
    const config = await getAppConfig();
    writeJson(STORAGE_KEYS.settingsConfig, config);
    return config.mossbell?.version ? selectionOf(config) : null;
  } catch (error) {
    console.error('Failed to cache the settings after switching:', error);
    return null;
  }
}

export async function switchToLocal(ctx: PageContext, entry: LocalBellItem): Promise<void> {
  const { state } = ctx;
  if (state.switching !== null) return;
  state.switching = entry.path;
  try {
    await switchMossbellVersion({ version: entry.version, path: entry.path });
    state.selected = { version: entry.version, path: entry.path };
    await cacheSettings();
    const name = entry.version === 'unknown' ? t('versions.unknownVersion') : `Local v${entry.version}`;
    toast.success(t('versions.switchedTo', { version: name }));
  } catch (error) {
    toast.error(`${t('versions.switchFailed')}: ${errorText(error)}`);
  } finally {
    state.switching = null;
  }
}

export async function switchToRelease(ctx: PageContext, tag: string): Promise<void> {
  const { state } = ctx;
  if (state.switching !== null || state.deleting.size > 0) return;
  state.switching = tag;
  try {
    await switchMossbellVersion({ version: tag, path: '' });
    state.selected = (await cacheSettings()) ?? { version: tag, path: '' };
    report(ctx, 'success', t('versions.switchedTo', { version: tag }));
  } catch (error) {
    report(ctx, 'error', `${t('versions.switchFailed')}: ${errorText(error)}`);
  } finally {
    state.switching = null;
  }
}

/** The page hands its context to its parts. */
export const pageContextKey: InjectionKey<PageContext> = Symbol('versions page');
