// The one road by which the frontend changes the launcher settings. Several
// writers share the record (the settings page, the one-click checkpoints, a
// version switch, the disk scan), so no writer sends a copy it read earlier:
// each save reads the stored record afresh and lays only its own changes
// over it. Saves run one at a time; requests made while one is under way
// join a single queued save, which applies all of their changes in order.
import { getAppConfig, saveAppConfig } from '@/bridge/commands';
import type { AppConfig } from '@/bridge/records';

/** Edits the freshly read record in place with the caller's own fields. */
export type SettingsChange = (stored: AppConfig) => void;

interface Batch {
  changes: SettingsChange[];
  done: Promise<AppConfig>;
  resolve: (config: AppConfig) => void;
  reject: (error: unknown) => void;
}

let running: Promise<void> = Promise.resolve();
let queued: Batch | null = null;

function newBatch(): Batch {
  let resolve!: Batch['resolve'];
  let reject!: Batch['reject'];
  const done = new Promise<AppConfig>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { changes: [], done, resolve, reject };
}

async function run(batch: Batch): Promise<void> {
  // From here on, new requests form the next batch: their changes may come
  // after this batch's read.
  if (queued === batch) queued = null;
  try {
    const config = await getAppConfig();
    for (const change of batch.changes) change(config);
    await saveAppConfig(config);
    batch.resolve(config);
  } catch (error) {
    batch.reject(error);
  }
}

/**
 * Saves `change` laid over the stored record; answers the record as saved,
 * or fails with the read's or the write's error (nothing is written when the
 * read fails).
 */
export function saveSettings(change: SettingsChange): Promise<AppConfig> {
  if (!queued) {
    const batch = newBatch();
    queued = batch;
    running = running.then(() => run(batch));
  }
  queued.changes.push(change);
  return queued.done;
}
