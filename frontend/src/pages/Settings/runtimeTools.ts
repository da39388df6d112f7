// Which Git, Node.js and npm the launcher uses, the choice between the
// system's copy and the launcher's own, and the installs of its own copy.
// Each record shows its cached copy first and then the backend's answer.
import { computed, ref, type Ref } from 'vue';
import {
  cancelGitNodeInstall,
  checkGit,
  checkGitBoth,
  checkNodejs,
  checkNodejsBoth,
  checkNpm,
  installGit as installGitCommand,
  installNodejs,
} from '@/bridge/commands';
import type { BothTools, ToolInfo } from '@/bridge/records';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';
import { Checkpoint, setAutomationMessage, writeSetupCheckpoint } from '@/stores/automation';
import { gitInstallState, nodeInstallState } from '@/stores/installProgress';
import { setupNodeMajor } from '@/stores/serverSession';
import { STORAGE_KEYS, cachedSettings, readJson, writeJson, type StorageKey } from '@/stores/storage';
import { cacheSettingsRecord, type SettingsFormController } from './settingsForm';

export type ToolKind = 'git' | 'node';

const noTool = (): ToolInfo => ({ version: null, path: null, source: 'none' });
const noCopies = (): BothTools => ({ system: null, local: null });

/** The major version: the first run of digits followed by a dot ("v22.12.0" gives 22). */
export function nodeMajor(version: string | null | undefined): number | null {
  const match = version ? /(\d+)\./.exec(version) : null;
  return match ? Number(match[1]) : null;
}

export function nodeIsSufficient(node: ToolInfo, requiredMajor: number): boolean {
  const major = nodeMajor(node.version);
  return major !== null && major >= requiredMajor;
}

/** The major that the MossBell version selected in the cached settings needs. */
export function requiredMajorFromCache(): number {
  return setupNodeMajor(cachedSettings()?.mossbell?.version?.version);
}

/** Installs end with a backend text; a cancelled download says so in either language. */
export function isCancellation(error: unknown): boolean {
  const text = String(error);
  return text.includes('取消') || text.toLowerCase().includes('cancel');
}

async function detect(target: Ref<ToolInfo>, key: StorageKey, check: () => Promise<ToolInfo>, failure: string) {
  const cached = readJson<ToolInfo>(key, failure);
  if (cached) target.value = cached;
  try {
    const answer = await check();
    if (JSON.stringify(answer) !== JSON.stringify(target.value)) {
      target.value = answer;
      writeJson(key, answer);
    }
  } catch (error) {
    console.error(failure, error);
  }
}

async function detectCopies(target: Ref<BothTools>, check: () => Promise<BothTools>, failure: string) {
  try {
    target.value = await check();
  } catch (error) {
    console.error(failure, error);
  }
}

const texts = {
  git: {
    install: 'settings.gitInstall',
    cancelled: 'settings.gitInstallCancelled',
    cancel: 'settings.gitInstallCancel',
    failure: 'Failed to install git:',
    cancelFailure: 'cancelGitInstall error:',
  },
  node: {
    install: 'settings.nodejsInstall',
    cancelled: 'settings.nodejsInstallCancelled',
    cancel: 'settings.nodejsInstallCancel',
    failure: 'Failed to install nodejs:',
    cancelFailure: 'cancelNodeInstall error:',
  },
} as const;

/** `oneClick` tells whether the page runs the one-click setup (asked at the time of use). */
export function createRuntimeTools(settings: SettingsFormController, oneClick: () => boolean) {
  const git = ref<ToolInfo>(noTool());
  const node = ref<ToolInfo>(noTool());
  const npm = ref<ToolInfo>(noTool());
  const gitCopies = ref<BothTools>(noCopies());
  const nodeCopies = ref<BothTools>(noCopies());
  const requiredMajor = requiredMajorFromCache();
  const nodeSufficient = computed(() => nodeIsSufficient(node.value, requiredMajor));

  const detectGit = () => detect(git, STORAGE_KEYS.settingsGit, checkGit, 'Failed to check git:');
  const detectNode = () => detect(node, STORAGE_KEYS.settingsNode, checkNodejs, 'Failed to check nodejs:');
  const detectNpm = () => detect(npm, STORAGE_KEYS.settingsNpm, checkNpm, 'Failed to check npm:');
  const detectGitCopies = () => detectCopies(gitCopies, checkGitBoth, 'check_git_both failed:');
  const detectNodeCopies = () => detectCopies(nodeCopies, checkNodejsBoth, 'check_nodejs_both failed:');

  async function refreshGit(): Promise<void> {
    await detectGit();
    await detectGitCopies();
  }

  async function refreshNode(): Promise<void> {
    await detectNode();
    await detectNpm();
    await detectNodeCopies();
  }

  async function useSystemGit(system: boolean): Promise<void> {
    await settings.edit(() => (settings.form.useSystemGit = system));
    await refreshGit();
  }

  async function useSystemNode(system: boolean): Promise<void> {
    await settings.edit(() => (settings.form.useSystemNode = system));
    await refreshNode();
  }

  /** A checkpoint that cannot be written is reported; the install goes on. */
  async function checkpoint(value: string): Promise<void> {
    try {
      cacheSettingsRecord(await writeSetupCheckpoint(value));
    } catch (error) {
      console.error('Failed to save config:', error);
      toast.error(t('settings.saveFailed'));
    }
  }

  function reportFailure(kind: ToolKind, error: unknown, walking: boolean): void {
    console.error(texts[kind].failure, error);
    if (isCancellation(error)) {
      toast.info(t(texts[kind].cancelled));
      return;
    }
    const text = `${t('common.failed')}: ${error}`;
    if (walking) setAutomationMessage(text);
    else toast.error(text);
  }

  function beginInstall(state: typeof gitInstallState): void {
    const processing = t('common.processing');
    state.installing = true;
    state.logs = [processing];
    state.progress = { status: 'starting', progress: 0, log: processing };
  }

  /** Installs the launcher's own Git; answers whether it succeeded. */
  async function installGit(): Promise<boolean> {
    if (gitInstallState.installing) return false;
    beginInstall(gitInstallState);
    const walking = oneClick();
    try {
      if (walking) {
        setAutomationMessage(t('oneClick.gitDetecting'));
        await checkpoint(Checkpoint.start);
      }
      await installGitCommand();
      if (walking) {
        setAutomationMessage(t('oneClick.gitSuccess'));
        await checkpoint(Checkpoint.gitDone);
      } else {
        toast.success(`${t(texts.git.install)} ${t('common.success')}`);
      }
      await refreshGit();
      await useSystemGit(false);
      return true;
    } catch (error) {
      reportFailure('git', error, walking);
      return false;
    } finally {
      gitInstallState.installing = false;
    }
  }

  /** Installs the launcher's own Node.js and switches to it; answers whether it succeeded. */
  async function installNode(): Promise<boolean> {
    if (nodeInstallState.installing) return false;
    beginInstall(nodeInstallState);
    const walking = oneClick();
    try {
      if (walking) setAutomationMessage(t('oneClick.nodeDetecting'));
      await installNodejs();
      await useSystemNode(false);
      if (walking) {
        setAutomationMessage(t('oneClick.nodeSuccess'));
        await checkpoint(Checkpoint.nodeDone);
      } else {
        toast.success(`${t(texts.node.install)} ${t('common.success')}`);
      }
      return true;
    } catch (error) {
      reportFailure('node', error, walking);
      return false;
    } finally {
      nodeInstallState.installing = false;
    }
  }

  /** One cancel flag serves both downloads; the install then ends as cancelled. */
  async function cancelInstall(kind: ToolKind): Promise<void> {
    try {
      await cancelGitNodeInstall();
    } catch (error) {
      console.error(texts[kind].cancelFailure, error);
      toast.error(`${t(texts[kind].cancel)} ${t('common.failed')}: ${error}`);
    }
  }

  return {
    git,
    node,
    npm,
    gitCopies,
    nodeCopies,
    requiredMajor,
    nodeSufficient,
    detectGit,
    detectNode,
    detectNpm,
    detectGitCopies,
    detectNodeCopies,
    refreshGit,
    refreshNode,
    useSystemGit,
    useSystemNode,
    installGit,
    installNode,
    cancelInstall,
  };
}

export type RuntimeTools = ReturnType<typeof createRuntimeTools>;
