// The versions page's decisions that need no screen: which releases want a
// newer Node.js, where a release's archive is fetched from, what a picked
// package.json says, and how dates and entries are named.
import type { AppConfig, InstalledVersionInfo, LocalBellItem, NodeInfo } from '@/bridge/records';
import { BELL_REPOSITORY_URL } from '@/stores/fallbackReleases';

/** MossBell releases from this one on need Node.js 20. */
const NODE20_FROM = { major: 1, minor: 17 };
export const REQUIRED_NODE_MAJOR = 20;

/**
 * Whether installing `tag` should first warn about the cached Node.js, and the
 * version text to name in that warning (null: none is known). Tags that do not
 * start with two dot-terminated numbers are never checked.
 */
export function nodeWarningFor(tag: string, node: Partial<NodeInfo> | null): { current: string | null } | null {
  const match = /^(\d+)\.(\d+)\./.exec(tag.replace(/^v/, ''));
  if (!match) return null;
  const major = Number(match[1]);
  const minor = Number(match[2]);
  const needs20 = major > NODE20_FROM.major || (major === NODE20_FROM.major && minor >= NODE20_FROM.minor);
  if (!needs20) return null;
  const current = typeof node?.version === 'string' && node.version ? node.version : null;
  const currentMajor = Number(/v?(\d+)\./.exec(current ?? '')?.[1] ?? 0);
  return currentMajor < REQUIRED_NODE_MAJOR ? { current } : null;
}

/** The source archive of a release tag, behind the accelerator prefix when one is switched on. */
export function archiveAddress(
  tag: string,
  githubProxy: AppConfig['githubProxy'] | null | undefined,
): { url: string; prefix: string | null } {
  const direct = `${BELL_REPOSITORY_URL}/archive/refs/tags/${tag}.zip`;
  if (!githubProxy?.enable || !githubProxy.url) return { url: direct, prefix: null };
  const prefix = githubProxy.url.endsWith('/') ? githubProxy.url : `${githubProxy.url}/`;
  return { url: prefix + direct, prefix };
}

export function isPackageJsonPath(path: string): boolean {
  return path.toLowerCase().endsWith('package.json');
}

/** The folder of a picked file; Windows separators win when the path has any. */
export function folderOf(path: string): string {
  const cut = path.includes('\\') ? path.lastIndexOf('\\') : path.lastIndexOf('/');
  return cut < 0 ? '' : path.slice(0, cut);
}

/**
 * The installation a package.json describes, or null when it is not the
 * served application's. Throws when the bytes are not UTF-8 JSON.
 */
export function readBellPackage(bytes: number[]): { version: string } | null {
  const text = new TextDecoder('utf-8', { fatal: true }).decode(Uint8Array.from(bytes));
  const pkg: unknown = JSON.parse(text);
  if (!pkg || typeof pkg !== 'object') return null;
  const { name, version } = pkg as { name?: unknown; version?: unknown };
  if (typeof name !== 'string' || name.toLowerCase() !== 'mossbell') return null;
  return { version: typeof version === 'string' && version ? version : 'unknown' };
}

/** Dates are shown the Chinese way whatever the interface language. */
const dateFormat = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
});

export function formatDate(value: string | number): string {
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? String(value) : dateFormat.format(date);
}

/** The selected installation as a settings record names it; missing fields read as empty. */
export interface Selection {
  version: string;
  path: string;
}

export function selectionOf(config: Partial<AppConfig> | null | undefined): Selection {
  const item: Partial<LocalBellItem> = config?.mossbell?.version ?? {};
  return { version: item.version ?? '', path: item.path ?? '' };
}

export type ReleaseButtons = 'install' | 'installDeps' | 'switch';

/** What a release row offers, from the installed list. */
export function releaseState(tag: string, installed: InstalledVersionInfo[]): { buttons: ReleaseButtons; installed: boolean } {
  const entry = installed.find((info) => info.version === tag);
  if (!entry) return { buttons: 'install', installed: false };
  return { buttons: entry.hasNodeModules ? 'switch' : 'installDeps', installed: true };
}
