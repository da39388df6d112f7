// What the world-info viewer shows of a stored world file. A file converted
// by the served application keeps the book it came from under
// `originalData`, which then says more than the converted copy.
import { type EntryRow, worldEntries, worldEntryRow } from './entryRows';
import { isRecord, type JsonRecord } from './objectPath';

export interface WorldDetails {
  title: string;
  description: string;
  entries: EntryRow[];
}

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

export function worldDetails(book: JsonRecord, fileName: string): WorldDetails {
  const source = isRecord(book.originalData) ? book.originalData : book;
  return {
    title: textOf(source.name) || fileName,
    description: textOf(source.description) || textOf(source.comment),
    entries: worldEntries(source.entries).map(worldEntryRow),
  };
}
