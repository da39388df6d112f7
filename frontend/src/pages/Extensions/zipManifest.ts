// Reads the manifest of a dropped extension archive in the page, which holds
// its bytes only: the ZIP directory at the end of the file names the entries,
// and only a manifest.json entry is unpacked (stored or deflated).
import type { ExtensionManifest } from '@/bridge/records';
import { inflateAtMost } from '@/services/boundedInflate';

const END_RECORD = 0x06054b50;
const DIRECTORY_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const END_RECORD_SIZE = 22;
// The end record sits within this many bytes of the end: its own 22 and a
// comment of at most 65,535.
const END_SEARCH_SPAN = 65558;
type Bytes = Uint8Array<ArrayBuffer>;
const STORED = 0;
const DEFLATED = 8;
// A manifest is a few hundred bytes; anything bigger than this is no manifest.
export const MANIFEST_LIMIT = 4 * 1024 * 1024;

/** The archive holds no readable manifest.json; the caller shows its own text. */
export class NoManifestError extends Error {}

interface ManifestEntry {
  method: number;
  compressedSize: number;
  localOffset: number;
}

function endRecordAt(view: DataView): number {
  const lowest = Math.max(0, view.byteLength - END_SEARCH_SPAN);
  for (let at = view.byteLength - END_RECORD_SIZE; at >= lowest; at -= 1) {
    if (view.getUint32(at, true) === END_RECORD) return at;
  }
  throw new NoManifestError('no ZIP end record');
}

const isManifestName = (name: string) => name === 'manifest.json' || name.endsWith('/manifest.json');

// The first manifest entry in directory order.
function findManifest(bytes: Bytes, view: DataView): ManifestEntry {
  const end = endRecordAt(view);
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const names = new TextDecoder();
  for (let i = 0; i < count; i += 1) {
    if (view.getUint32(at, true) !== DIRECTORY_ENTRY) throw new NoManifestError('broken ZIP directory');
    const nameLength = view.getUint16(at + 28, true);
    const name = names.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    if (isManifestName(name)) {
      return {
        method: view.getUint16(at + 10, true),
        compressedSize: view.getUint32(at + 20, true),
        localOffset: view.getUint32(at + 42, true),
      };
    }
    at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  throw new NoManifestError('no manifest.json');
}

async function entryContent(bytes: Bytes, view: DataView, entry: ManifestEntry): Promise<Bytes> {
  const at = entry.localOffset;
  if (view.getUint32(at, true) !== LOCAL_HEADER) throw new NoManifestError('broken ZIP entry');
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  const data = bytes.subarray(start, start + entry.compressedSize);
  if (entry.method === STORED) {
    if (data.length > MANIFEST_LIMIT) throw new NoManifestError('manifest.json too large');
    return data;
  }
  if (entry.method === DEFLATED) return inflateAtMost(data, 'deflate-raw', MANIFEST_LIMIT);
  throw new NoManifestError(`unsupported compression ${entry.method}`);
}

/**
 * The manifest of the archive. Fails with NoManifestError when the archive
 * cannot be read or holds no manifest.json, else with the JSON reader's error.
 */
export async function readZipManifest(bytes: Bytes): Promise<ExtensionManifest> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let text: string;
  try {
    const content = await entryContent(bytes, view, findManifest(bytes, view));
    text = new TextDecoder('utf-8', { fatal: true }).decode(content);
  } catch (error) {
    // Reads past the end (a cut archive), broken deflate data and a manifest
    // over the limit land here too.
    throw error instanceof NoManifestError ? error : new NoManifestError(String(error));
  }
  const manifest: unknown = JSON.parse(text);
  if (!manifest || typeof manifest !== 'object' || Array.isArray(manifest)) throw new NoManifestError('not an object');
  return manifest as ExtensionManifest;
}
