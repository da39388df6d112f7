// The page's one option record: loaded when the page opens and again after a
// migration, and saved by itself after every quiet period of editing.
import { computed, ref, watch } from 'vue';
import { errorText } from '@/bridge/core';
import { getMossbellGlobalConfigOptions, updateMossbellGlobalConfigOptions } from '@/bridge/commands';
import type { BellConfigPayload } from '@/bridge/records';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';
import { createAutosave } from './autosave';
import { snapshot } from './bellRecord';

/** How long after a load's record is put in place its own change is not taken for an edit. */
export const LOAD_SETTLE_MS = 50;

export function useBellConfig() {
  const record = ref<BellConfigPayload | null>(null);
  const loading = ref(true);
  const loadError = ref<string | null>(null);
  let suppressed = false;

  const autosave = createAutosave({
    canSave: () => !suppressed && !loading.value && loadError.value === null && record.value !== null,
    current: () => snapshot(record.value!),
    save: (config) => updateMossbellGlobalConfigOptions(config),
    onFailure: (error) => toast.error(`${t('bell.saveFailed')}: ${error}`),
  });

  // The watcher runs after the change that set it off, so a load's own
  // replacement of the record is still inside the settle window here.
  watch(
    record,
    () => {
      if (!suppressed && !loading.value) autosave.changed();
    },
    { deep: true },
  );

  async function load(): Promise<void> {
    try {
      const answer = await getMossbellGlobalConfigOptions();
      suppressed = true;
      record.value = answer;
      loadError.value = null;
      setTimeout(() => (suppressed = false), LOAD_SETTLE_MS);
    } catch (error) {
      loadError.value = errorText(error) || t('bell.loadConfigFailed');
    }
    loading.value = false;
  }

  return { record, loading, loadError, saving: computed(() => autosave.state.saving), load };
}
