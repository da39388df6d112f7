// The text chunks of a PNG file (tEXt, zTXt, iTXt), read without touching
// the image data. Cards come from anywhere, so a damaged file must end the
// walk quietly: a bad length, a chunk running past the end or a broken
// compressed text gives no text, never an exception or a wait; a compressed
// text over the file's limit gives none either.
import { inflateAtMost } from '@/services/boundedInflate';

export const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
export const NOT_A_PNG = '文件不是有效的 PNG';

const utf8 = new TextDecoder('utf-8');
const latin1 = new TextDecoder('latin1');

export function hasPngSignature(bytes: Uint8Array): boolean {
  return bytes.length >= PNG_SIGNATURE.length && PNG_SIGNATURE.every((b, i) => bytes[i] === b);
}

export function decodeUtf8(bytes: Uint8Array): string {
  return utf8.decode(bytes);
}

// All compressed texts of one file together unpack to at most this much. A
// card with a long lore book runs to a few MiB of JSON; 16 MiB leaves room
// for the largest, while a hostile file of a few KiB cannot make the page
// unpack gigabytes.
export const INFLATED_TEXT_LIMIT = 16 * 1024 * 1024;

type Inflate = (data: Uint8Array) => Promise<string | null>;

/** Inflates zlib streams while they fit what is left of the file's limit; a broken or oversized one gives null. */
function textInflater(): Inflate {
  let left = INFLATED_TEXT_LIMIT;
  return async (data) => {
    try {
      const bytes = await inflateAtMost(data, 'deflate', left);
      left -= bytes.length;
      return decodeUtf8(bytes);
    } catch {
      return null;
    }
  };
}

function textOfTEXt(data: Uint8Array): string | null {
  const zero = data.indexOf(0);
  if (zero < 0 || zero === data.length - 1) return null;
  return decodeUtf8(data.subarray(zero + 1));
}

function textOfZTXt(data: Uint8Array, inflate: Inflate): Promise<string | null> | null {
  const zero = data.indexOf(0);
  if (zero < 0 || data[zero + 1] !== 0) return null;
  return inflate(data.subarray(zero + 2));
}

function textOfITXt(data: Uint8Array, inflate: Inflate): Promise<string | null> | string | null {
  const zero = data.indexOf(0);
  if (zero < 0 || data.length - zero < 5) return null;
  const flag = data[zero + 1];
  const method = data[zero + 2];
  const languageEnd = data.indexOf(0, zero + 3);
  if (languageEnd < 0) return null;
  const keywordEnd = data.indexOf(0, languageEnd + 1);
  if (keywordEnd < 0) return null;
  const text = data.subarray(keywordEnd + 1);
  if (flag !== 1) return decodeUtf8(text);
  return method === 0 ? inflate(text) : null;
}

interface Chunk {
  type: string;
  data: Uint8Array;
}

/** The chunks after the signature, up to IEND or the first damaged header. */
function* chunks(bytes: Uint8Array): Generator<Chunk> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let offset = PNG_SIGNATURE.length;
  while (bytes.length - offset >= 12) {
    const length = view.getInt32(offset);
    const start = offset + 8;
    if (length < 0 || start + length > bytes.length) return;
    const type = latin1.decode(bytes.subarray(offset + 4, start));
    yield { type, data: bytes.subarray(start, start + length) };
    if (type === 'IEND') return;
    offset = start + length + 4; // the CRC is not checked
  }
}

/** Every non-empty text of the file's text chunks, in chunk order. */
export async function readPngTextChunks(bytes: Uint8Array): Promise<string[]> {
  if (!hasPngSignature(bytes)) throw new Error(NOT_A_PNG);
  const readers: Record<string, (data: Uint8Array, inflate: Inflate) => Promise<string | null> | string | null> = {
    tEXt: textOfTEXt,
    zTXt: textOfZTXt,
    iTXt: textOfITXt,
  };
  const inflate = textInflater();
  const texts: string[] = [];
  for (const chunk of chunks(bytes)) {
    const read = readers[chunk.type];
    const text = read ? await read(chunk.data, inflate) : null;
    if (text) texts.push(text);
  }
  return texts;
}
