import { invoke } from './core';

/** Ends the launcher with that exit code (0 when omitted). */
export async function exit(code?: number): Promise<void> {
  await invoke('plugin:process|exit', code === undefined ? {} : { code });
}

/** Starts the launcher anew and ends this run. */
export async function relaunch(): Promise<void> {
  await invoke('plugin:process|restart');
}
