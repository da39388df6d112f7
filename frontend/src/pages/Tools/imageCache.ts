// Remote icons are fetched once and kept in the web view's IndexedDB, so
// later visits show them without the network.
import { fetchBytes } from '@/bridge/http';

const DB_NAME = 'image-cache-db';
const STORE = 'images';

function openDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function run<T>(db: IDBDatabase, mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    const request = act(db.transaction(STORE, mode).objectStore(STORE));
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

// Local and already-local addresses need no cache.
const isLocal = (url: string) => !url || ['data:', 'blob:', '/', 'http://localhost'].some((p) => url.startsWith(p));

/**
 * Whether the launcher's window may show an image from this address: its
 * Content-Security-Policy allows its own origin, data: and blob: only, so a
 * remote address would never load.
 */
export const isShowable = (url: string) =>
  url.startsWith('blob:') || url.startsWith('data:') || (url.startsWith('/') && !url.startsWith('//'));

/** An address the page can show: a local object address for cached data, else the input. */
export async function cachedImageUrl(url: string): Promise<string> {
  if (isLocal(url)) return url;
  try {
    const db = await openDb();
    const stored = await run<Blob | undefined>(db, 'readonly', (s) => s.get(url));
    if (stored) return URL.createObjectURL(stored);
    const response = await fetchBytes(url);
    if (response.status < 200 || response.status > 299) return url;
    const type = Object.entries(response.headers).find(([k]) => k.toLowerCase() === 'content-type')?.[1] ?? 'image/png';
    const blob = new Blob([response.bytes], { type });
    await run(db, 'readwrite', (s) => s.put(blob, url));
    return URL.createObjectURL(blob);
  } catch (error) {
    console.warn('Image cache error for', url, error);
    return url;
  }
}
