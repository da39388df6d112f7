// Two facts about the machine the General tab shows: the processor count
// for the scan-threads list and whether the launcher runs elevated.
import { ref } from 'vue';
import { elevateProcess, getSystemCpuCores, isElevated } from '@/bridge/commands';
import { t } from '@/services/texts';
import { toast } from '@/services/toast';
import { STORAGE_KEYS, readText, writeText } from '@/stores/storage';

/** The last reported count, 0 while none is known. */
export function cachedProcessorCount(): number {
  const count = Number.parseInt(readText(STORAGE_KEYS.cpuCores) ?? '', 10);
  return Number.isInteger(count) && count > 0 ? count : 0;
}

export function createProcessorCount() {
  const count = ref(cachedProcessorCount());

  async function query(): Promise<void> {
    try {
      const answer = await getSystemCpuCores();
      count.value = answer;
      writeText(STORAGE_KEYS.cpuCores, String(answer));
    } catch (error) {
      console.error('Failed to get cpu cores:', error);
    }
  }

  return { count, query };
}

export function createElevation() {
  const elevated = ref(false);
  const elevating = ref(false);

  async function check(): Promise<void> {
    try {
      elevated.value = await isElevated();
    } catch (error) {
      console.error('Failed to check elevation:', error);
    }
  }

  /** On success the launcher ends and its elevated copy starts; nothing more happens here. */
  async function elevate(): Promise<void> {
    if (elevating.value) return;
    elevating.value = true;
    try {
      await elevateProcess();
    } catch (error) {
      console.error('Failed to elevate:', error);
      toast.error(`${t('common.failed')}: ${error}`);
      elevating.value = false;
    }
  }

  return { elevated, elevating, check, elevate };
}
