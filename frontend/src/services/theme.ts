// Light or dark: the choice "auto" follows the system's colour scheme live.
// Both switches are set: the class `dark` for the page's own dark rules and
// `data-theme` for the ready-made components.
import { cachedSettings } from '@/stores/storage';

export type ThemeChoice = 'light' | 'dark' | 'auto';

const DARK_QUERY = '(prefers-color-scheme: dark)';
let choice: ThemeChoice = 'auto';
let followingSystem = false;

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

export function resolveTheme(value: ThemeChoice): 'light' | 'dark' {
  if (value === 'auto') return systemPrefersDark() ? 'dark' : 'light';
  return value;
}

function apply(): void {
  const theme = resolveTheme(choice);
  const root = document.documentElement;
  root.classList.toggle('dark', theme === 'dark');
  root.setAttribute('data-theme', theme);
}

function asChoice(value: unknown): ThemeChoice {
  return value === 'light' || value === 'dark' ? value : 'auto';
}

/** Stores the user's choice and shows it at once. */
export function applyTheme(value: string): void {
  choice = asChoice(value);
  apply();
}

export function initTheme(): void {
  choice = asChoice(cachedSettings('解析配置失败:')?.theme);
  apply();
  if (followingSystem || typeof window.matchMedia !== 'function') return;
  followingSystem = true;
  window.matchMedia(DARK_QUERY).addEventListener('change', () => {
    if (choice === 'auto') apply();
  });
}
