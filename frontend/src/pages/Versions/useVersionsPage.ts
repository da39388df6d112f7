// Wires the versions page to its route: the start-up loads, the one-click
// entry and the reaction to the install dialog while the page is open.
import { onMounted, watch } from 'vue';
import { useRoute, useRouter } from 'vue-router';
import { t } from '@/services/texts';
import { pressFeedback, startAutomation, walkPause } from '@/stores/automation';
import { installDialogState } from '@/stores/installProgress';
import { scanStore } from '@/stores/scanStore';
import { startScan } from './scanActions';
import { SHORT_PAUSE_MS, installNewestForSetup, onInstallStatus } from './statusReaction';
import { createPageState, refreshLists, reloadSelection, type PageContext } from './versionsPage';

export const ONE_CLICK_ACTION = 'one_click_setup_qv';

async function load(ctx: PageContext): Promise<void> {
  await scanStore.init();
  await scanStore.loadConfig();
  await reloadSelection(ctx.state);
  void ctx.refresh();
  void startScan(false);
}

export function useVersionsPage(): PageContext {
  const route = useRoute();
  const router = useRouter();
  const ctx: PageContext = {
    state: createPageState(),
    oneClick: route.query.action === ONE_CLICK_ACTION,
    navigate: (path) => void router.push(path),
    refresh: async (force = false) => {
      await refreshLists(ctx, force);
      installNewestForSetup(ctx);
    },
  };

  watch(
    () => installDialogState.status,
    (status) => onInstallStatus(ctx, status),
  );

  onMounted(() => {
    if (!ctx.oneClick) {
      void load(ctx);
      return;
    }
    void walkPause(SHORT_PAUSE_MS).then(() => {
      startAutomation(t('oneClick.fetchingVersions'));
      pressFeedback('tab-online');
      ctx.state.tab = 'online';
      return load(ctx);
    });
  });
  return ctx;
}
