// Mounts the frontend's routes in the test document at one address, with the
// catalogues and a memory history, for tests of a whole page.
import { createApp, h } from 'vue';
import { RouterView, createMemoryHistory, createRouter, type Router } from 'vue-router';
import { i18n } from '@/i18n';
import { routes } from '@/router';

export interface MountedPage {
  router: Router;
  host: HTMLElement;
  unmount(): void;
}

export async function mountPage(address: string): Promise<MountedPage> {
  const router = createRouter({ history: createMemoryHistory(), routes });
  await router.push(address);
  const host = document.createElement('div');
  document.body.append(host);
  const app = createApp({ render: () => h(RouterView) });
  app.use(router).use(i18n).mount(host);
  return {
    router,
    host,
    unmount: () => {
      app.unmount();
      host.remove();
    },
  };
}
