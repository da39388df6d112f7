import { describe, expect, it } from 'vitest';
import { InflateLimitError, inflateAtMost } from './boundedInflate';

async function deflate(data: Uint8Array, format: CompressionFormat): Promise<Uint8Array> {
  const stream = new Blob([new Uint8Array(data)]).stream().pipeThrough(new CompressionStream(format));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

const MiB = 1024 * 1024;
const zeros = (size: number) => new Uint8Array(size);
// 4 MiB of zeros pack into about 4 KiB.
const packedZeros = await deflate(zeros(4 * MiB), 'deflate-raw');

describe('inflating within a limit', () => {
  it.each([
    ['deflate', 0],
    ['deflate-raw', 1],
    ['deflate', 300_000],
  ] as const)('gives back %s data of %i bytes, a limit of as many, whole', async (format, size) => {
    const data = Uint8Array.from({ length: size }, (_, i) => (i * 7) % 251);
    const out = await inflateAtMost(await deflate(data, format), format, size);
    expect(Buffer.compare(out, data)).toBe(0); // toEqual walks the bytes one by one
  });

  it('refuses data that unpacks to one byte over the limit', async () => {
    const packed = await deflate(zeros(300_001), 'deflate');
    await expect(inflateAtMost(packed, 'deflate', 300_000)).rejects.toBeInstanceOf(InflateLimitError);
  });

  it('stops at the limit without reading the rest of the input', async () => {
    // The last quarter is cut off: reading all of it would end in a format error.
    const cut = packedZeros.subarray(0, (packedZeros.length * 3) >> 2);
    await expect(inflateAtMost(cut, 'deflate-raw', MiB)).rejects.toBeInstanceOf(InflateLimitError);
    await expect(inflateAtMost(cut, 'deflate-raw', 8 * MiB)).rejects.not.toBeInstanceOf(InflateLimitError);
  });

  it('passes the decompressor error on for broken data', async () => {
    const broken = inflateAtMost(new Uint8Array([1, 2, 3, 4, 5]), 'deflate', MiB);
    await expect(broken).rejects.toBeInstanceOf(Error);
    await expect(broken).rejects.not.toBeInstanceOf(InflateLimitError);
  });
});
