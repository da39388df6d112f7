// Saving the option record by itself: a quiet period after the last change,
// then one save. Saves never overlap: a save asked for while one is in flight
// is remembered once and runs as soon as that one ends, with the record of
// that moment, so quick edits are never lost and never race each other.
import { reactive } from 'vue';
import { errorText } from '@/bridge/core';

export const AUTOSAVE_DELAY_MS = 500;

export interface AutosaveOptions<T> {
  /** Whether saving is allowed right now (loaded, not being replaced by a load). */
  canSave: () => boolean;
  /** The record to send, taken when the save starts. */
  current: () => T;
  save: (record: T) => Promise<unknown>;
  onFailure: (error: string) => void;
  delayMs?: number;
}

export interface Autosave {
  readonly state: { saving: boolean; queued: boolean };
  /** A change happened: restart the quiet period. */
  changed(): void;
  /** Save now, or once more after the save in flight. */
  save(): Promise<void>;
}

export function createAutosave<T>(options: AutosaveOptions<T>): Autosave {
  const state = reactive({ saving: false, queued: false });
  const delayMs = options.delayMs ?? AUTOSAVE_DELAY_MS;
  let timer: ReturnType<typeof setTimeout> | null = null;

  async function save(): Promise<void> {
    if (!options.canSave()) return;
    if (state.saving) {
      state.queued = true;
      return;
    }
    state.saving = true;
    try {
      await options.save(options.current());
    } catch (error) {
      options.onFailure(errorText(error));
    }
    state.saving = false;
    if (state.queued) {
      state.queued = false;
      await save();
    }
  }

  function changed(): void {
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      void save();
    }, delayMs);
  }

  return { state, changed, save };
}
