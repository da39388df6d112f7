// The backend's events by name, each with the payload it carries.
import { listen, type UnlistenFn } from './core';
import type {
  AvailabilityProgress,
  InstallProgress,
  LocalBellItem,
  MigrationProgress,
  MissingDeps,
  NetworkReady,
  ScanProgress,
} from './records';

export interface EventPayloads {
  'install-progress': InstallProgress;
  'download-progress': InstallProgress;
  'git-install-log': string;
  'process-log': string;
  'process-exit': null;
  'process-intentional-stop': null;
  'bell-network-ready': NetworkReady;
  'bell-desktop-ready': string;
  'bell-missing-dep': MissingDeps;
  'bell-dep-repaired': null;
  'scan-local-mossbell-progress': ScanProgress;
  'scan-local-mossbell-found': LocalBellItem;
  'scan-local-mossbell-timer': string;
  'itdog-check-progress': AvailabilityProgress;
  'resource-migration-progress': MigrationProgress;
  'window-close-requested': null;
}

export type EventName = keyof EventPayloads;

/** Calls `handler` with the payload of every event of that name until unlistened. */
export function onEvent<E extends EventName>(
  event: E,
  handler: (payload: EventPayloads[E]) => void,
): Promise<UnlistenFn> {
  return listen<EventPayloads[E]>(event, (e) => handler(e.payload));
}
