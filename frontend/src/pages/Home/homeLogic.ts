// What the Home page decides from its state, kept apart from the page so the
// tables can be tested on their own. The Node.js and MossBell versions are
// held as values with "missing" as a state of its own (null), never as the
// translated "not installed" text: a language switch must not turn the text
// of the other language into a version.
import { ServerState } from '@/stores/serverSession';

export interface HomeFacts {
  initialSetupCompleted: boolean;
  hasInstallations: boolean;
  /** The detected Node.js version; null when Node.js is missing, '' before the first answer. */
  nodeVersion: string | null;
}

export type MainAction = 'oneClickSetup' | 'installNode' | 'stop' | 'start';

const nodeMissing = (version: string | null) => version === null || version === '';

/** The main button: the first rule that applies. */
export function mainAction(facts: HomeFacts, serverState: ServerState): MainAction {
  if (!facts.initialSetupCompleted && !facts.hasInstallations && nodeMissing(facts.nodeVersion)) return 'oneClickSetup';
  if (nodeMissing(facts.nodeVersion)) return 'installNode';
  if (serverState === ServerState.Starting || serverState === ServerState.Running) return 'stop';
  return 'start';
}

/** The catalogue key of the step a stored checkpoint stands for, or the raw value. */
export function checkpointStep(checkpoint: string): { key: string } | { raw: string } {
  if (checkpoint === 'START') return { key: 'oneClick.gitDetecting' };
  if (checkpoint === 'GIT_DONE') return { key: 'oneClick.nodeDetecting' };
  if (checkpoint === 'NODE_DONE') return { key: 'oneClick.fetchingVersions' };
  if (checkpoint.startsWith('QV_INSTALLED')) return { key: 'oneClick.installingDeps' };
  return { raw: checkpoint };
}

/** Where the resume button goes for a checkpoint. */
export function resumeRoute(checkpoint: string): string {
  return checkpoint === 'START' || checkpoint === 'GIT_DONE'
    ? '/settings?action=one_click_setup'
    : '/versions?action=one_click_setup_qv';
}

export function showResumeBanner(
  ready: boolean,
  checkpoint: string | null,
  initialSetupCompleted: boolean,
  hasInstallations: boolean,
): boolean {
  return ready && checkpoint !== null && checkpoint !== 'DONE' && !initialSetupCompleted && !hasInstallations;
}

export type ServerLink = 'visit' | 'lan' | 'public' | null;

/** The one button beside the system-information title, if any. */
export function serverLink(
  serverState: ServerState,
  serverUrl: string,
  networkMode: string | null,
  launchMode: string,
): ServerLink {
  if (serverState !== ServerState.Running) return null;
  if (serverUrl && networkMode === null && launchMode !== 'desktop') return 'visit';
  if (networkMode === 'lan') return 'lan';
  if (networkMode) return 'public';
  return null;
}
