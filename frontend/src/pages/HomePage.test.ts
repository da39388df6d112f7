import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApp, nextTick } from 'vue';
import { createMemoryHistory, createRouter } from 'vue-router';
import App from '@/App.vue';
import { routes } from '@/router';
import { installMockBridge, removeMockBridge } from '@/test-support/mockBridge';

async function mountAt(path: string): Promise<HTMLElement> {
  const host = document.createElement('div');
  const router = createRouter({ history: createMemoryHistory(), routes });
  router.push(path);
  await router.isReady();
  createApp(App).use(router).mount(host);
  await new Promise((r) => setTimeout(r, 0));
  await nextTick();
  return host;
}

afterEach(() => {
  removeMockBridge();
  vi.restoreAllMocks();
});

describe('home page', () => {
  it("shows the launcher's name and the version the backend reports", async () => {
    installMockBridge().on('get_app_version', () => '1.0.8');
    const host = await mountAt('/');
    expect(host.textContent).toContain('MossBell Launcher GUI');
    expect(host.querySelector('[data-testid="app-version"]')?.textContent).toBe('v1.0.8');
  });

  it('shows no version when the backend cannot be asked', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = await mountAt('/');
    expect(host.textContent).toContain('MossBell Launcher GUI');
    expect(host.querySelector('[data-testid="app-version"]')).toBeNull();
    expect(console.error).toHaveBeenCalled();
  });
});
