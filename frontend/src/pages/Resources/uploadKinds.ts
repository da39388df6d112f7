// What differs between importing character cards and world files: the
// picker's filter, which dropped files are taken, how a file is checked
// before import, the import commands and the texts. The steps themselves
// are the same for both (useUpload).
import type { DialogFilter } from '@/bridge/dialog';
import {
  importCharacterCard,
  importCharacterCardFromBytes,
  importWorldInfo,
  importWorldInfoFromBytes,
  type ByteList,
} from '@/bridge/commands';
import { readCharacterCard } from './cardReader';
import { isRecord } from './objectPath';
import { decodeUtf8 } from './pngTextChunks';

type Translate = (key: string) => string;

/** Raised on the window after cards were imported, so a shown card list reloads. */
export const CARD_IMPORTED_EVENT = 'character-card-imported';

export interface UploadKind {
  typeKey: string;
  filter: DialogFilter;
  unknownName: string;
  /** Which dropped files this kind takes. */
  accepts(fileName: string): boolean;
  /** The toast shown when a drop leaves no file to take (null: every file is taken). */
  rejectedDropKey: string | null;
  /** The name the file's content gives; throws with the reason it cannot be imported. */
  check(bytes: Uint8Array, fileName: string, t: Translate): Promise<string>;
  importPath(path: string): Promise<null>;
  importBytes(bytes: ByteList, fileName: string): Promise<null>;
  afterImport(): void;
  texts: {
    title: string;
    zone: string;
    supports: string;
    verifying: string;
    invalid: string;
    valid: string;
    nameLabel: string;
    selectedCount: string;
  };
}

export const cardUpload: UploadKind = {
  typeKey: 'resources.characterCard',
  filter: { name: 'Image', extensions: ['png'] },
  unknownName: 'unknown.png',
  accepts: () => true,
  rejectedDropKey: null,
  async check(bytes, _fileName, t) {
    const card = await readCharacterCard(bytes);
    if (!card.name) throw new Error(t('resources.noValidCardData'));
    return card.name;
  },
  importPath: importCharacterCard,
  importBytes: importCharacterCardFromBytes,
  afterImport: () => window.dispatchEvent(new Event(CARD_IMPORTED_EVENT)),
  texts: {
    title: 'resources.uploadCardTitle',
    zone: 'resources.cardImageFile',
    supports: 'resources.supportMultipleCards',
    verifying: 'resources.verifyingCard',
    invalid: 'resources.invalidCard',
    valid: 'resources.validCard',
    nameLabel: 'resources.characterName',
    selectedCount: 'resources.selectedImages',
  },
};

/** A world file must be JSON with at least one entry; its name is the book's own, else the file's. */
export function checkWorldText(text: string, fileName: string, t: Translate): string {
  const book: unknown = JSON.parse(text.replace(/^\uFEFF/, '').trim());
  const entries = isRecord(book) ? book.entries : undefined;
  const hasEntries = Array.isArray(entries) ? entries.length > 0 : isRecord(entries) && Object.keys(entries).length > 0;
  if (!hasEntries) throw new Error(t('resources.noEntriesDetected'));
  const name = isRecord(book) ? book.name : undefined;
  return typeof name === 'string' && name ? name : fileName;
}

export const worldUpload: UploadKind = {
  typeKey: 'resources.worldInfo',
  filter: { name: 'JSON', extensions: ['json'] },
  unknownName: 'unknown.json',
  accepts: (fileName) => fileName.toLowerCase().endsWith('.json'),
  rejectedDropKey: 'resources.uploadJsonError',
  check: async (bytes, fileName, t) => checkWorldText(decodeUtf8(bytes), fileName, t),
  importPath: importWorldInfo,
  importBytes: importWorldInfoFromBytes,
  afterImport: () => {},
  texts: {
    title: 'resources.uploadWorldTitle',
    zone: 'resources.worldJsonFile',
    supports: 'resources.supportMultipleWorlds',
    verifying: 'resources.verifyingWorld',
    invalid: 'resources.invalidWorld',
    valid: 'resources.validWorld',
    nameLabel: 'resources.worldName',
    selectedCount: 'resources.selectedFiles',
  },
};
