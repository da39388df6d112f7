// Every unit test sees the stand-in catalogue instead of the real one, a
// fresh local storage and no toast host.
import { afterEach, beforeEach, vi } from 'vitest';

vi.mock('@/i18n', () => import('./i18nStandIn'));
vi.mock('vue-sonner', () => {
  const toast = { success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn() };
  return { toast, Toaster: {} };
});

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.useRealTimers();
  delete window.__MOSSBELL__;
});
