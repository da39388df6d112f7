import { beforeEach, describe, expect, it, vi } from 'vitest';
import { STORAGE_KEYS } from '@/stores/storage';

let prefersDark = false;
const changeListeners: (() => void)[] = [];

function systemSwitches(dark: boolean): void {
  prefersDark = dark;
  for (const l of changeListeners) l();
}

beforeEach(() => {
  vi.resetModules();
  prefersDark = false;
  changeListeners.length = 0;
  window.matchMedia = ((query: string) => ({
    get matches() {
      return query === '(prefers-color-scheme: dark)' && prefersDark;
    },
    addEventListener: (_: string, l: () => void) => changeListeners.push(l),
  })) as never;
});

const root = document.documentElement;
const shown = () => [root.getAttribute('data-theme'), root.classList.contains('dark')];

describe('theme', () => {
  it.each([
    ['auto', false, ['light', false]],
    ['auto', true, ['dark', true]],
    ['dark', false, ['dark', true]],
    ['light', true, ['light', false]],
  ])('cached %s with the system dark %s', async (theme, dark, expected) => {
    prefersDark = dark as boolean;
    localStorage.setItem(STORAGE_KEYS.settingsConfig, JSON.stringify({ theme }));
    const { initTheme } = await import('./theme');
    initTheme();
    expect(shown()).toEqual(expected);
  });

  it('"auto" follows the system at once; a chosen "dark" stays', async () => {
    const { initTheme, applyTheme } = await import('./theme');
    initTheme();
    systemSwitches(true);
    expect(shown()).toEqual(['dark', true]);
    systemSwitches(false);
    expect(shown()).toEqual(['light', false]);
    applyTheme('dark');
    systemSwitches(false);
    expect(shown()).toEqual(['dark', true]);
  });

  it('an unreadable cache is logged and counts as auto', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    prefersDark = true;
    localStorage.setItem(STORAGE_KEYS.settingsConfig, '{');
    const { initTheme } = await import('./theme');
    initTheme();
    expect(console.error).toHaveBeenCalledWith('解析配置失败:', expect.anything());
    expect(shown()).toEqual(['dark', true]);
  });
});
