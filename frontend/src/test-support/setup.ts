// Every unit test starts in Chinese (the fallback language) with a fresh
// local storage and no toast host.
import { afterEach, beforeEach, vi } from 'vitest';

vi.mock('vue-sonner', () => {
  const toast = { success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn() };
  return { toast, Toaster: {} };
});

// The test browser reports English; the launcher's users mostly run Chinese.
Object.defineProperty(navigator, 'language', { value: 'zh-CN', configurable: true });

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.useRealTimers();
  delete window.__MOSSBELL__;
});
