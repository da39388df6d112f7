// What the Extensions page draws of the list the backend answers: which
// entries, in which order, on which page, and the facts each row shows.
import type { BellItemArg } from '@/bridge/commands';
import type { ExtensionInfo, ExtensionManifest } from '@/bridge/records';
import { looksLikeRepository } from './gitLinks';

export const PAGE_SIZE = 5;

/** Lists are cached per installation: by its folder when it has one, else by its version. */
export function cacheKeyOf(installation: BellItemArg): string {
  return installation.path || installation.version;
}

// The user's own extensions first, then the installation's added ones, its
// built-in ones last.
function rank(extension: ExtensionInfo): number {
  if (extension.is_system) return 3;
  if (extension.scope === 'user') return 1;
  if (extension.scope === 'global') return 2;
  return 4;
}

export function visibleExtensions(list: ExtensionInfo[], showSystem: boolean): ExtensionInfo[] {
  const shown = showSystem ? list : list.filter((e) => !e.is_system);
  // Array.prototype.sort is stable, so equal ranks keep the backend's order.
  return [...shown].sort((a, b) => rank(a) - rank(b));
}

export function pageCount(entries: number): number {
  return Math.max(1, Math.ceil(entries / PAGE_SIZE));
}

/** The entries of page `page` (counted from 1). */
export function pageOf<T>(list: T[], page: number): T[] {
  return list.slice((page - 1) * PAGE_SIZE, page * PAGE_SIZE);
}

// Only digits and dots count: "v1.12.0-beta" reads as 1.12.0, "unknown" as 0.
function versionParts(text: string): number[] {
  return text
    .replace(/[^0-9.]/g, '')
    .split('.')
    .map((part) => (part === '' ? 0 : Number(part)));
}

/** Negative when a is older than b, positive when newer, 0 when equal. */
export function compareVersions(a: string, b: string): number {
  const left = versionParts(a);
  const right = versionParts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const diff = (left[i] ?? 0) - (right[i] ?? 0);
    if (diff !== 0) return diff;
  }
  return 0;
}

/** Without a selected version nothing can be said against an extension. */
export function isCompatible(minimum: string, selectedVersion: string | null): boolean {
  return selectedVersion === null || compareVersions(selectedVersion, minimum) >= 0;
}

export function displayName(extension: ExtensionInfo): string {
  return extension.manifest.display_name || extension.id;
}

export function homePageOf(manifest: ExtensionManifest): string | null {
  const home = manifest.homePage;
  return home && home !== 'None' && home.trim() !== '' ? home : null;
}

export function hasAutoUpdateFlag(manifest: ExtensionManifest): boolean {
  return manifest.auto_update !== undefined && manifest.auto_update !== null;
}

/** A folder without .git that could be one: flagged for updates, or its home page is a repository. */
export function canRepairGit(extension: ExtensionInfo): boolean {
  if (extension.is_system || extension.has_git) return false;
  return extension.manifest.auto_update === true || looksLikeRepository(extension.manifest.homePage);
}
