// How the Resources page writes sizes, chat dates and chat texts, and the
// small list rules it shares between its tabs.
import type { UserFileInfo } from '@/bridge/records';

const UNITS = ['B', 'KB', 'MB', 'GB'];

/** 1536 → "1.5 KB"; a missing or non-positive size is "0 B". */
export function formatSize(size: number | null | undefined): string {
  if (typeof size !== 'number' || !Number.isFinite(size) || size <= 0) return '0 B';
  let value = size;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${unit === 0 ? value.toFixed(0) : value.toFixed(1)} ${UNITS[unit]}`;
}

const pad2 = (digits: string) => digits.padStart(2, '0');
// The served application names chat files "<name> - 2024-5-3 @09h 05m 12s 345ms".
const STAMP = /(\d{4}-\d{1,2}-\d{1,2})\s*@(\d+)h\s*(\d+)m/;

/** "2024-5-3 09:05" from the first time stamp in a chat file name; "" without one. */
export function chatDateFromName(fileName: string): string {
  const match = STAMP.exec(fileName);
  return match ? `${match[1]} ${pad2(match[2])}:${pad2(match[3])}` : '';
}

/** "Alice · 2024-5-3 09:05" for a stamped chat file name; else the name without ".jsonl". */
export function chatFileLabel(fileName: string): string {
  const base = fileName.replace(/\.jsonl$/i, '');
  const match = /^(.+?)\s*-\s*(\d{4}-\d{1,2}-\d{1,2})\s*@(\d+)h\s*(\d+)m/.exec(base);
  return match ? `${match[1]} · ${match[2]} ${pad2(match[3])}:${pad2(match[4])}` : base;
}

/**
 * A chat message as HTML: the text is escaped first, so only the bold,
 * italic and line-break markup made here can reach the page.
 */
export function formatChatText(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/\*\*([\s\S]+?)\*\*/g, '<strong>$1</strong>')
    .replace(/\*([\s\S]+?)\*/g, '<em>$1</em>')
    .replace(/\r?\n/g, '<br>');
}

/** Newest first; a stable sort keeps the command's name order for equal times. */
export function newestFirst<T extends UserFileInfo>(files: T[]): T[] {
  return [...files].sort((a, b) => (b.modifiedMs ?? 0) - (a.modifiedMs ?? 0));
}

export function pageCount(itemCount: number, pageSize: number): number {
  return Math.max(1, Math.ceil(itemCount / pageSize));
}

/** A chat file's selection key; file names may hold "::" too, folder names are split off at the first. */
export const chatKey = (charFolder: string, fileName: string) => `${charFolder}::${fileName}`;

export function splitChatKey(key: string): { charFolder: string; fileName: string } {
  const [charFolder, ...rest] = key.split('::');
  return { charFolder, fileName: rest.join('::') };
}
