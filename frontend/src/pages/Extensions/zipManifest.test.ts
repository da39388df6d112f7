// Archives written here entry by entry, stored or deflated, read the way
// the dialog reads a dropped file. (The browser test drops one that bsdtar
// packed.)
import { describe, expect, it } from 'vitest';
import { MANIFEST_LIMIT, NoManifestError, readZipManifest } from './zipManifest';

type Bytes = Uint8Array<ArrayBuffer>;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(data: Uint8Array): number {
  let crc = 0xffffffff;
  for (const byte of data) crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

async function deflate(data: Bytes): Promise<Bytes> {
  const stream = new Blob([data]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function header(size: number, fields: [number, number, 2 | 4][]): Bytes {
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  for (const [at, value, width] of fields) {
    if (width === 2) view.setUint16(at, value, true);
    else view.setUint32(at, value, true);
  }
  return bytes;
}

/** A ZIP of these files (name -> content) in this order, each deflated or stored. */
async function zipOf(files: Record<string, string>, method: 0 | 8 = 8): Promise<Bytes> {
  const encoder = new TextEncoder();
  const parts: Bytes[] = [];
  const directory: Bytes[] = [];
  let offset = 0;
  for (const [fileName, content] of Object.entries(files)) {
    const name = encoder.encode(fileName);
    const raw = encoder.encode(content);
    const data = method === 8 ? await deflate(raw) : raw;
    const sizes: [number, number, 2 | 4][] = [[8, method, 2], [14, crc32(raw), 4], [18, data.length, 4], [22, raw.length, 4]];
    const local = header(30 + name.length, [[0, 0x04034b50, 4], [4, 20, 2], [6, 0x800, 2], ...sizes, [26, name.length, 2]]);
    local.set(name, 30);
    const central = header(46 + name.length, [
      [0, 0x02014b50, 4], [4, 20, 2], [6, 20, 2], [8, 0x800, 2],
      ...sizes.map(([at, value, width]): [number, number, 2 | 4] => [at + 2, value, width]),
      [28, name.length, 2], [42, offset, 4],
    ]);
    central.set(name, 46);
    parts.push(local, data);
    directory.push(central);
    offset += local.length + data.length;
  }
  const directorySize = directory.reduce((sum, d) => sum + d.length, 0);
  const count = directory.length;
  const end = header(22, [[0, 0x06054b50, 4], [8, count, 2], [10, count, 2], [12, directorySize, 4], [16, offset, 4]]);
  return new Uint8Array(await new Blob([...parts, ...directory, end]).arrayBuffer());
}

const manifest = JSON.stringify({ display_name: '天气', version: '1.2.0', author: 'mb', padding: 'x'.repeat(400) });
// The manifest followed by blanks up to this many bytes: still valid JSON.
const paddedTo = (size: number) => manifest + ' '.repeat(size - new TextEncoder().encode(manifest).length);

describe('the manifest of a dropped archive', () => {
  it.each([
    ['at the root, deflated', { 'manifest.json': manifest, 'index.js': '' }, 8],
    ['at the root, stored', { 'manifest.json': manifest }, 0],
    ['in a sub-folder', { 'my-ext/index.js': '//', 'my-ext/manifest.json': manifest }, 8],
    ['at the size limit, deflated', { 'manifest.json': paddedTo(MANIFEST_LIMIT) }, 8],
    ['at the size limit, stored', { 'manifest.json': paddedTo(MANIFEST_LIMIT) }, 0],
  ] as const)('is found %s', async (_, files, method) => {
    const found = await readZipManifest(await zipOf(files, method));
    expect(found).toMatchObject({ display_name: '天气', version: '1.2.0', author: 'mb' });
  }, 30_000); // some archives hold megabytes

  it('is the first manifest entry of the directory', async () => {
    const bytes = await zipOf({ 'a/manifest.json': '{"display_name":"first"}', 'b/manifest.json': '{"display_name":"second"}' });
    expect((await readZipManifest(bytes)).display_name).toBe('first');
  });

  it('is found behind an archive comment', async () => {
    const bytes = await zipOf({ 'manifest.json': manifest });
    // The comment length field sits at the end record's offset 20.
    const comment = new TextEncoder().encode('packed for MossBell');
    const withComment = new Uint8Array(bytes.length + comment.length);
    withComment.set(bytes);
    withComment.set(comment, bytes.length);
    new DataView(withComment.buffer).setUint16(bytes.length - 2, comment.length, true);
    expect((await readZipManifest(withComment)).display_name).toBe('天气');
  });

  it.each([
    ['no manifest.json', () => zipOf({ 'index.js': '', 'manifest.json.bak': manifest })],
    ['a name that only ends like it', () => zipOf({ 'my-manifest.json': manifest })],
    ['no ZIP at all', async () => new TextEncoder().encode('PK not really an archive')],
    ['a cut archive', async () => (await zipOf({ 'manifest.json': manifest })).slice(0, 60)],
    ['a manifest that is no object', () => zipOf({ 'manifest.json': '[1, 2]' })],
    ['a deflated manifest one byte over the size limit', () => zipOf({ 'manifest.json': paddedTo(MANIFEST_LIMIT + 1) })],
    ['a stored manifest one byte over the size limit', () => zipOf({ 'manifest.json': paddedTo(MANIFEST_LIMIT + 1) }, 0)],
  ])('fails as not found for %s', async (_, bytes) => {
    await expect(readZipManifest(await bytes())).rejects.toBeInstanceOf(NoManifestError);
  }, 30_000);

  it('passes the JSON reader error on for a broken manifest', async () => {
    const failure = readZipManifest(await zipOf({ 'manifest.json': '{"display_name": ' }));
    await expect(failure).rejects.toBeInstanceOf(SyntaxError);
  });
});
