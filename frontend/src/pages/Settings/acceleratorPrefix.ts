// The GitHub accelerator prefix of the settings: a text that comes from a
// list service or an old settings file, so the page checks it before each
// save and falls back to the launcher's own default.

/** The built-in prefix, the same as the backend's default of `githubProxy.url`. */
export const DEFAULT_ACCELERATOR_PREFIX = 'https://ghfast.top/';

/** Not empty after trimming, of the web schemes, and an absolute URL. */
export function isValidPrefix(url: unknown): boolean {
  if (typeof url !== 'string') return false;
  const text = url.trim();
  if (!text.startsWith('http://') && !text.startsWith('https://')) return false;
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}
