// The system's handlers. Addresses reach the opener from data the launcher
// does not control (an extension's manifest, a server's answer, a log line),
// so only web addresses are handed on: a file:, javascript: or other scheme
// is refused here, before the shell sees it.
import { invoke } from './core';

export function isWebLink(url: string): boolean {
  try {
    const { protocol } = new URL(url);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/** Opens a web address in the default browser; anything else is refused. */
export async function openUrl(url: string): Promise<void> {
  if (!isWebLink(url)) throw new Error(`not a web address: ${url}`);
  await invoke('plugin:opener|open_url', { url });
}

/** Shows the file or folder selected in the system file manager. */
export async function revealItemInDir(path: string): Promise<void> {
  await invoke('plugin:opener|reveal_item_in_dir', { path });
}
