// The Settings page's share of the one-click setup, and the Node.js install
// other pages ask for: the page scrolls to the section it acts on, shows the
// press on its button, runs the install, and hands over to the Versions page.
import type { LocationQueryRaw, Router } from 'vue-router';
import { t } from '@/services/texts';
import { pressFeedback, setAutomationMessage, startAutomation, walkPause } from '@/stores/automation';
import type { RuntimeTools } from './runtimeTools';

export const ONE_CLICK_SETUP = 'one_click_setup';
export const INSTALL_NODE = 'install_node';
const VERSIONS_STEP = '/versions?action=one_click_setup_qv';

const START_PAUSE_MS = 3000;
const SCROLL_PAUSE_MS = 300;
const PRESS_PAUSE_MS = 500;
const HANDOVER_PAUSE_MS = 3000;

function scrollTo(id: string): void {
  document.getElementById(id)?.scrollIntoView({ behavior: 'smooth' });
}

async function showSection(id: string): Promise<void> {
  await walkPause(SCROLL_PAUSE_MS);
  scrollTo(id);
  await walkPause(PRESS_PAUSE_MS);
}

/** Whatever the installs' outcome, the walk goes on to the next step. */
async function nodeStep(tools: RuntimeTools, router: Router, walking: boolean): Promise<void> {
  await showSection('node-settings');
  const needsInstall = !tools.nodeSufficient.value || tools.node.value.source === 'local';
  if (needsInstall) {
    pressFeedback('btn-install-node');
    await tools.installNode();
  } else if (walking) {
    setAutomationMessage(t('oneClick.nodeInstalled'));
  }
  if (!walking) return;
  await walkPause(HANDOVER_PAUSE_MS);
  await router.push(VERSIONS_STEP);
}

async function gitStep(tools: RuntimeTools): Promise<void> {
  await showSection('git-settings');
  if (!tools.git.value.version && tools.git.value.source !== 'local') {
    pressFeedback('btn-install-git');
    await tools.installGit();
  } else {
    setAutomationMessage(t('oneClick.gitInstalled'));
  }
  await walkPause(HANDOVER_PAUSE_MS);
}

/** Runs the step the page's `action` query asks for, once Git and Node.js are detected. */
export async function runPageAction(action: unknown, tools: RuntimeTools, router: Router): Promise<void> {
  if (action === INSTALL_NODE) {
    const query: LocationQueryRaw = { ...router.currentRoute.value.query };
    delete query.action;
    await router.replace({ query });
    await nodeStep(tools, router, false);
  } else if (action === ONE_CLICK_SETUP) {
    startAutomation(t('oneClick.startWait'));
    await walkPause(START_PAUSE_MS);
    await gitStep(tools);
    await nodeStep(tools, router, true);
  }
}
