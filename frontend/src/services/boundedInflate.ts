// Unpacks compressed data that came from outside (a dropped archive, a card
// image) with the web view's own decompressor, but never past a limit: a
// few kilobytes of deflate data can claim gigabytes.

/** The data unpacks to more than the limit; unpacking stopped there. */
export class InflateLimitError extends Error {}

// The decompressor unpacks each input chunk whole before the reader sees any
// of it, and deflate packs at most about 1,032 bytes into one; input in
// slices this small keeps one step's output near 1 MiB.
const SLICE = 1024;

type Bytes = Uint8Array<ArrayBuffer>;

// Hands the input on a slice at a time, only as the decompressor asks.
function slices(data: Uint8Array): ReadableStream<Bytes> {
  let at = 0;
  return new ReadableStream<Bytes>(
    {
      pull(controller) {
        if (at >= data.length) {
          controller.close();
          return;
        }
        controller.enqueue(data.slice(at, at + SLICE));
        at += SLICE;
      },
    },
    { highWaterMark: 0 },
  );
}

function joined(parts: Uint8Array[], length: number): Bytes {
  const out = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/**
 * The unpacked data. Rejects with InflateLimitError as soon as it would pass
 * `limit` bytes, and with the decompressor's error for broken or cut data.
 */
export async function inflateAtMost(data: Uint8Array, format: CompressionFormat, limit: number): Promise<Bytes> {
  const reader = slices(data).pipeThrough(new DecompressionStream(format)).getReader();
  const parts: Uint8Array[] = [];
  let length = 0;
  for (let step = await reader.read(); !step.done; step = await reader.read()) {
    length += step.value.length;
    if (length > limit) {
      await reader.cancel();
      throw new InflateLimitError(`unpacks to more than ${limit} bytes`);
    }
    parts.push(step.value);
  }
  return joined(parts, length);
}
