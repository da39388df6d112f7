// One GitHub access test button: its state, the results of its last run and
// the timer that returns the button to idle while the results stay shown.
import { onBeforeUnmount, ref } from 'vue';
import type { GithubTestResult } from '@/bridge/records';

export type TestState = 'idle' | 'testing' | 'success' | 'failed';

export const BACK_TO_IDLE_MS = 5000;

export function createGithubTest(run: () => Promise<GithubTestResult[]>, onError: (error: unknown) => void) {
  const state = ref<TestState>('idle');
  const results = ref<GithubTestResult[]>([]);
  let timer: ReturnType<typeof setTimeout> | undefined;

  async function start(): Promise<void> {
    if (state.value === 'testing') return;
    clearTimeout(timer);
    state.value = 'testing';
    results.value = [];
    try {
      results.value = await run();
      state.value = results.value.some((r) => r.success) ? 'success' : 'failed';
    } catch (error) {
      state.value = 'failed';
      onError(error);
    }
    timer = setTimeout(() => (state.value = 'idle'), BACK_TO_IDLE_MS);
  }

  onBeforeUnmount(() => clearTimeout(timer));
  const passed = () => results.value.filter((r) => r.success).length;
  return { state, results, start, passed };
}

export type GithubTest = ReturnType<typeof createGithubTest>;

const ITEM_KEYS: Record<string, string> = {
  raw: 'settings.testItemFileAccess',
  homepage: 'settings.testItemHomepage',
  repo: 'settings.testItemRepo',
  api: 'settings.testItemApi',
  speed: 'settings.testItemSpeed',
};

/** The catalogue key naming a result; an unknown key is tried as a catalogue key itself. */
export const itemNameKey = (key: string): string => ITEM_KEYS[key] ?? key;
