// The launcher's self-update: the shell fetches the release manifest, checks
// the download's signature against the built-in key and replaces the
// executable; the page only asks and reports.
import { invoke, listen } from './core';

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string;
  date: string | null;
}

export interface DownloadProgress {
  downloaded: number;
  total: number | null;
}

export const PROGRESS_EVENT = 'updater://progress';

/** A newer release, or null when this one is the newest. */
export function check(): Promise<UpdateInfo | null> {
  return invoke<UpdateInfo | null>('plugin:updater|check');
}

/**
 * Downloads, verifies and installs the newer release; the launcher restarts
 * afterwards. `onProgress` hears every progress report of this download only.
 */
export async function downloadAndInstall(
  onProgress?: (progress: DownloadProgress) => void,
): Promise<void> {
  const unlisten = onProgress
    ? await listen<DownloadProgress>(PROGRESS_EVENT, (e) => onProgress(e.payload))
    : undefined;
  try {
    await invoke('plugin:updater|download_and_install');
  } finally {
    unlisten?.();
  }
}
