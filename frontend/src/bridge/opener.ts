// The system's handlers. The shell opens only http, https, mailto and tel
// addresses and refuses every other scheme.
import { invoke } from './core';

export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url });
}

/** Shows the file or folder selected in the system file manager. */
export async function revealItemInDir(path: string): Promise<void> {
  await invoke('plugin:opener|reveal_item_in_dir', { path });
}
