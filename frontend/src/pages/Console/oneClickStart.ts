// The last step of the one-click setup: the Console page starts the server
// itself, then tells how it went and hands the window back to the user.
import { onMounted, watch } from 'vue';
import { useRoute, useRouter } from 'vue-router';
import { t } from '@/services/texts';
import { endAutomation, pressFeedback, setAutomationMessage, startAutomation, walkPause } from '@/stores/automation';
import { ServerState, serverSession, startServer } from '@/stores/serverSession';

export const ONE_CLICK_START = 'one_click_start';
export const START_BUTTON_ID = 'btn-console-start';
const PRESS_AFTER_MS = 1000;
const END_AFTER_MS = 3000;

export function useOneClickStart(): void {
  const route = useRoute();
  const router = useRouter();
  const active = () => route.query.action === ONE_CLICK_START;

  function finish(messageKey: string) {
    setAutomationMessage(t(messageKey));
    void walkPause(END_AFTER_MS).then(() => {
      endAutomation();
      void router.replace({ query: {} });
    });
  }

  watch(
    () => serverSession.serverState,
    (state) => {
      if (!active()) return;
      if (state === ServerState.Running) finish('oneClick.started');
      else if (state === ServerState.Stopped || state === ServerState.Abnormal) finish('oneClick.startFailed');
    },
  );

  onMounted(() => {
    if (!active()) return;
    startAutomation(t('oneClick.starting'));
    void walkPause(PRESS_AFTER_MS).then(() => {
      pressFeedback(START_BUTTON_ID);
      void startServer();
    });
  });
}
