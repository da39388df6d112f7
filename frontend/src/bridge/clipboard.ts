import { invoke } from './core';

export async function writeText(text: string): Promise<void> {
  await invoke('plugin:clipboard|write_text', { text });
}

export function readText(): Promise<string> {
  return invoke<string>('plugin:clipboard|read_text');
}
