// System message boxes and file pickers, modal to the main window.
import { invoke } from './core';

export type DialogKind = 'info' | 'warning' | 'error';

export interface MessageOptions {
  title?: string;
  kind?: DialogKind;
}

export interface AskOptions extends MessageOptions {
  okLabel?: string;
  cancelLabel?: string;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
}

export interface SaveOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** Resolves when the box has been dismissed. */
export async function message(text: string, options: MessageOptions = {}): Promise<void> {
  await invoke('plugin:dialog|message', { ...options, message: text });
}

/** Yes/no box: true for yes. */
export function ask(text: string, options: AskOptions = {}): Promise<boolean> {
  return invoke<boolean>('plugin:dialog|ask', { ...options, message: text });
}

/** Ok/cancel box: true for ok. */
export function confirm(text: string, options: AskOptions = {}): Promise<boolean> {
  return invoke<boolean>('plugin:dialog|confirm', { ...options, message: text });
}

/** The picked path, the picked paths when `multiple`, or null when cancelled. */
export function open(options: OpenOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenOptions): Promise<string | null>;
export function open(options: OpenOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', { ...options });
}

/** The chosen path, or null when cancelled. */
export function save(options: SaveOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { ...options });
}
