// Shown only when the release list cannot be fetched and none is known, so
// that a first run without network still offers versions to install.
import type { Release } from '@/bridge/records';

/** The served application's repository; its source archives live under it. */
export const BELL_REPOSITORY_URL = 'https://github.com/MossBell/MossBell';

export type FallbackRelease = Release & { id: number; updated_at: string };

function fallback(id: number, tag: string, created: string, updated: string, published: string): FallbackRelease {
  return {
    id,
    tag_name: tag,
    name: tag,
    body: `MossBell ${tag} Release`,
    created_at: created,
    updated_at: updated,
    published_at: published,
    zipball_url: `${BELL_REPOSITORY_URL}/archive/refs/tags/${tag}.zip`,
    assets: [],
  };
}

export const fallbackReleases: readonly FallbackRelease[] = [
  fallback(1, '1.16.0', '2026-02-14T15:46:49Z', '2026-03-25T19:41:34Z', '2026-02-14T15:47:53Z'),
  fallback(2, '1.15.0', '2025-12-28T16:28:51Z', '2026-03-25T19:41:29Z', '2025-12-28T16:29:48Z'),
  fallback(3, '1.14.0', '2025-11-22T15:27:11Z', '2026-03-25T19:41:26Z', '2025-11-22T15:28:06Z'),
  fallback(4, '1.13.5', '2025-10-16T17:31:22Z', '2026-03-25T19:41:22Z', '2025-10-16T17:32:15Z'),
];
