import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import {
  Checkpoint,
  automationState,
  checkpointLabelKey,
  checkpointStep,
  completeSetup,
  endAutomation,
  pressFeedback,
  setAutomationMessage,
  startAutomation,
  writeSetupCheckpoint,
} from './automation';
import { STORAGE_KEYS } from './storage';

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
  endAutomation();
});

describe('checkpoints', () => {
  it('a fresh setup writes START, GIT_DONE, NODE_DONE, QV_INSTALLED:<tag>, DONE, touching nothing else', async () => {
    fake.world.config.lang = 'en-US';
    fake.world.config.localMossbellList = [{ path: '/x', version: '1.0.0', hasNodeModules: true }];
    for (const checkpoint of [Checkpoint.start, Checkpoint.gitDone, Checkpoint.nodeDone, Checkpoint.versionInstalled('1.16.0')]) {
      await writeSetupCheckpoint(checkpoint);
    }
    expect(fake.world.config.initialSetupCompleted).toBe(false);
    await completeSetup();
    const saved = fake.callsOf('save_app_config').map((a) => (a as { config: { setupCheckpoint: string } }).config.setupCheckpoint);
    expect(saved).toEqual(['START', 'GIT_DONE', 'NODE_DONE', 'QV_INSTALLED:1.16.0', 'DONE']);
    expect(fake.world.config).toMatchObject({
      initialSetupCompleted: true,
      lang: 'en-US',
      localMossbellList: [{ path: '/x', version: '1.0.0', hasNodeModules: true }],
    });
    expect(JSON.parse(localStorage.getItem(STORAGE_KEYS.settingsConfig)!)).toMatchObject({ setupCheckpoint: 'DONE' });
  });

  it('clearing writes null and leaves the completed flag', async () => {
    fake.world.config.setupCheckpoint = 'GIT_DONE';
    await writeSetupCheckpoint(null);
    expect(fake.world.config).toMatchObject({ setupCheckpoint: null, initialSetupCompleted: false });
  });

  it('a failing read is passed to the caller and nothing is saved', async () => {
    fake.fail('get_app_config', 'unreadable');
    await expect(writeSetupCheckpoint(Checkpoint.start)).rejects.toBe('unreadable');
    expect(fake.callsOf('save_app_config')).toHaveLength(0);
  });

  it.each([
    ['START', 'settings', 'oneClick.gitDetecting'],
    ['GIT_DONE', 'settings', 'oneClick.nodeDetecting'],
    ['NODE_DONE', 'versions', 'oneClick.fetchingVersions'],
    ['QV_INSTALLED:1.16.0', 'versions', 'oneClick.installingDeps'],
    ['SOMETHING_ELSE', 'versions', null],
  ])('resuming %s goes to the %s step, labelled %s', (checkpoint, step, label) => {
    expect(checkpointStep(checkpoint)).toBe(step);
    expect(checkpointLabelKey(checkpoint)).toBe(label);
  });
});

describe('indicator and press effect', () => {
  it('messages change only while active; the default message is the Git step', () => {
    setAutomationMessage('ignored');
    expect(automationState).toEqual({ isActive: false, message: '' });
    startAutomation();
    expect(automationState.message).toBe('正在检测并安装 MinGit 环境...');
    setAutomationMessage('next');
    expect(automationState.message).toBe('next');
  });

  it('the pressed look lasts 250 ms; a missing element is no error', () => {
    vi.useFakeTimers();
    const button = document.createElement('button');
    button.id = 'btn-install-git';
    document.body.append(button);
    pressFeedback('btn-install-git');
    pressFeedback('btn-missing');
    expect(button.classList.contains('press-feedback')).toBe(true);
    vi.advanceTimersByTime(250);
    expect(button.classList.contains('press-feedback')).toBe(false);
    button.remove();
  });
});
