// Addresses from the launcher's own data open in the user's browser, never
// in an app window; only web addresses are handed on.
import { openUrl } from '@/bridge/opener';

export function isWebLink(url: string): boolean {
  try {
    const { protocol } = new URL(url);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/** Opens a web address in the default browser; anything else is refused. */
export async function openWebLink(url: string): Promise<void> {
  if (!isWebLink(url)) throw new Error(`not a web address: ${url}`);
  await openUrl(url);
}
