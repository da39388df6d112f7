import { describe, expect, test } from 'vitest';
import { ServerState } from '@/stores/serverSession';
import { checkpointStep, mainAction, resumeRoute, serverLink, showResumeBanner } from './homeLogic';

describe('the main button', () => {
  const cases: [string, Parameters<typeof mainAction>[0], ServerState, string][] = [
    ['first start', { initialSetupCompleted: false, hasInstallations: false, nodeVersion: null }, ServerState.Idle, 'oneClickSetup'],
    ['before the first answer', { initialSetupCompleted: false, hasInstallations: false, nodeVersion: '' }, ServerState.Idle, 'oneClickSetup'],
    ['node missing, a version known', { initialSetupCompleted: false, hasInstallations: true, nodeVersion: null }, ServerState.Idle, 'installNode'],
    ['node missing after the setup', { initialSetupCompleted: true, hasInstallations: false, nodeVersion: null }, ServerState.Running, 'installNode'],
    ['ready to start', { initialSetupCompleted: true, hasInstallations: true, nodeVersion: 'v22.1.0' }, ServerState.Idle, 'start'],
    ['starting', { initialSetupCompleted: true, hasInstallations: true, nodeVersion: 'v22.1.0' }, ServerState.Starting, 'stop'],
    ['running', { initialSetupCompleted: false, hasInstallations: false, nodeVersion: 'v22.1.0' }, ServerState.Running, 'stop'],
    ['stopped', { initialSetupCompleted: true, hasInstallations: true, nodeVersion: 'v22.1.0' }, ServerState.Stopped, 'start'],
    ['abnormal', { initialSetupCompleted: true, hasInstallations: true, nodeVersion: 'v22.1.0' }, ServerState.Abnormal, 'start'],
  ];
  test.each(cases)('%s', (_name, facts, state, expected) => {
    expect(mainAction(facts, state)).toBe(expected);
  });

  test('a version named like the translated "not installed" text is still a version', () => {
    for (const text of ['未安装', 'Not Installed']) {
      expect(mainAction({ initialSetupCompleted: true, hasInstallations: true, nodeVersion: text }, ServerState.Idle)).toBe('start');
    }
  });
});

describe('the resume banner', () => {
  test.each([
    ['START', { key: 'oneClick.gitDetecting' }, '/settings?action=one_click_setup'],
    ['GIT_DONE', { key: 'oneClick.nodeDetecting' }, '/settings?action=one_click_setup'],
    ['NODE_DONE', { key: 'oneClick.fetchingVersions' }, '/versions?action=one_click_setup_qv'],
    ['QV_INSTALLED:v1.2.0', { key: 'oneClick.installingDeps' }, '/versions?action=one_click_setup_qv'],
    ['SOMETHING_ELSE', { raw: 'SOMETHING_ELSE' }, '/versions?action=one_click_setup_qv'],
  ])('%s', (checkpoint, step, route) => {
    expect(checkpointStep(checkpoint)).toEqual(step);
    expect(resumeRoute(checkpoint)).toBe(route);
  });

  test('shows only once ready, for an unfinished setup without installations', () => {
    expect(showResumeBanner(true, 'GIT_DONE', false, false)).toBe(true);
    expect(showResumeBanner(false, 'GIT_DONE', false, false)).toBe(false);
    expect(showResumeBanner(true, null, false, false)).toBe(false);
    expect(showResumeBanner(true, 'DONE', false, false)).toBe(false);
    expect(showResumeBanner(true, 'GIT_DONE', true, false)).toBe(false);
    expect(showResumeBanner(true, 'GIT_DONE', false, true)).toBe(false);
  });
});

describe('the button beside the system information', () => {
  test.each([
    [ServerState.Running, 'http://127.0.0.1:8000', null, 'normal', 'visit'],
    [ServerState.Running, 'http://127.0.0.1:8000', null, 'desktop', null],
    [ServerState.Running, 'http://127.0.0.1:8000', 'lan', 'lan', 'lan'],
    [ServerState.Running, '', 'public', 'public', 'public'],
    [ServerState.Running, '', null, 'normal', null],
    [ServerState.Starting, 'http://127.0.0.1:8000', null, 'normal', null],
  ] as const)('state %s, url %s, network %s, mode %s', (state, url, network, mode, expected) => {
    expect(serverLink(state, url, network, mode)).toBe(expected);
  });
});
