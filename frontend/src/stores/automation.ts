// The one-click setup: a shared indicator record, the press effect the pages
// show on the control the automation acts on, and the resumable checkpoints
// written to the settings.
import { reactive } from 'vue';
import type { AppConfig } from '@/bridge/records';
import { t } from '@/services/texts';
import { saveSettings } from './settingsSave';
import { STORAGE_KEYS, writeJson } from './storage';

export const automationState = reactive({ isActive: false, message: '' });

export function startAutomation(message?: string): void {
  automationState.isActive = true;
  automationState.message = message ?? t('oneClick.gitDetecting');
}

export function setAutomationMessage(message: string): void {
  if (automationState.isActive) automationState.message = message;
}

export function endAutomation(): void {
  automationState.isActive = false;
  automationState.message = '';
}

declare global {
  interface Window {
    /** Set by tests before the page loads: the walk's pauses are multiplied by it. */
    __MOSSBELL_PAUSE_SCALE__?: number;
  }
}

/**
 * One of the walk's fixed pauses, which give the user time to follow what
 * the automation does. Tests shorten them through the scale above rather
 * than waiting out a walk of many seconds.
 */
export function walkPause(ms: number): Promise<void> {
  const scale = window.__MOSSBELL_PAUSE_SCALE__;
  const factor = typeof scale === 'number' && scale >= 0 && scale <= 1 ? scale : 1;
  return new Promise((resolve) => setTimeout(resolve, ms * factor));
}

export const PRESS_CLASS = 'press-feedback';
const PRESS_MS = 250;

/** A visual cue only: the automation calls the page's action itself. */
export function pressFeedback(id: string): void {
  const element = document.getElementById(id);
  if (!element) return;
  element.classList.add(PRESS_CLASS);
  setTimeout(() => element.classList.remove(PRESS_CLASS), PRESS_MS);
}

export const Checkpoint = {
  start: 'START',
  gitDone: 'GIT_DONE',
  nodeDone: 'NODE_DONE',
  done: 'DONE',
  versionInstalled: (tag: string) => `QV_INSTALLED:${tag}`,
} as const;

/** What a resumed setup continues with, from the stored checkpoint. */
export function checkpointStep(checkpoint: string): 'settings' | 'versions' {
  return checkpoint === Checkpoint.start || checkpoint === Checkpoint.gitDone ? 'settings' : 'versions';
}

/** The catalogue key the resume banner shows for a checkpoint, or null for the raw value. */
export function checkpointLabelKey(checkpoint: string): string | null {
  if (checkpoint === Checkpoint.start) return 'oneClick.gitDetecting';
  if (checkpoint === Checkpoint.gitDone) return 'oneClick.nodeDetecting';
  if (checkpoint === Checkpoint.nodeDone) return 'oneClick.fetchingVersions';
  if (checkpoint.startsWith('QV_INSTALLED')) return 'oneClick.installingDeps';
  return null;
}

/**
 * Rewrites the settings with the new checkpoint only; "DONE" also marks the
 * first setup as completed. Answers the saved record.
 */
export function writeSetupCheckpoint(checkpoint: string | null): Promise<AppConfig> {
  return saveSettings((config) => {
    config.setupCheckpoint = checkpoint;
    if (checkpoint === Checkpoint.done) config.initialSetupCompleted = true;
  });
}

/** The automation saw the version install finish: the setup is complete. */
export async function completeSetup(): Promise<void> {
  const config = await writeSetupCheckpoint(Checkpoint.done);
  writeJson(STORAGE_KEYS.settingsConfig, config);
}
