// The steps of an import dialog: pick or drop files, check each one in
// turn, import the valid ones one at a time, report the outcome.
import { computed, reactive, ref, watch } from 'vue';
import { useI18n } from 'vue-i18n';
import { errorText } from '@/bridge/core';
import { readLocalFile } from '@/bridge/commands';
import { open } from '@/bridge/dialog';
import { toast } from '@/services/toast';
import type { UploadKind } from './uploadKinds';

export type UploadStatus = 'verifying' | 'valid' | 'invalid' | 'importing' | 'success' | 'error';

export interface UploadItem {
  id: string;
  name: string;
  status: UploadStatus;
  rawFile?: File;
  path?: string;
  /** The character's or the book's name, once the check passed. */
  foundName?: string;
  errorMsg?: string;
}

interface DialogRecord {
  show: boolean;
  onSuccess?: () => unknown;
}

const CLOSE_AFTER_MS = 1000;

const randomId = () => Math.random().toString(36).slice(2, 9).padEnd(7, '0');

function lastPart(path: string, fallback: string): string {
  return path.split(/[/\\]/).pop() || fallback;
}

async function bytesOf(item: UploadItem): Promise<Uint8Array> {
  if (item.rawFile) return new Uint8Array(await item.rawFile.arrayBuffer());
  return Uint8Array.from(await readLocalFile(item.path ?? ''));
}

export function useUpload(kind: UploadKind, record: DialogRecord, close: () => void) {
  const { t } = useI18n();
  const items = ref<UploadItem[]>([]);
  const importing = ref(false);

  watch(
    () => record.show,
    (show) => {
      if (!show) return;
      items.value = [];
      importing.value = false;
    },
  );

  const canImport = computed(
    () =>
      !importing.value &&
      items.value.some((i) => i.status === 'valid') &&
      !items.value.some((i) => i.status === 'verifying'),
  );

  async function verify(list: UploadItem[]): Promise<void> {
    for (const item of list) {
      try {
        item.foundName = await kind.check(await bytesOf(item), item.name, t);
        item.status = 'valid';
      } catch (error) {
        item.status = 'invalid';
        item.errorMsg = errorText(error);
      }
    }
  }

  function replaceItems(fresh: Omit<UploadItem, 'id' | 'status'>[]): void {
    const list = reactive(fresh.map((f) => ({ ...f, id: randomId(), status: 'verifying' as UploadStatus })));
    items.value = list;
    void verify(list);
  }

  async function choose(): Promise<void> {
    if (importing.value) return;
    let paths: string[] | null;
    try {
      paths = await open({ multiple: true, filters: [kind.filter] });
    } catch (error) {
      console.error('the file picker failed:', error);
      return;
    }
    if (!paths || paths.length === 0) return;
    replaceItems(paths.map((path) => ({ path, name: lastPart(path, kind.unknownName) })));
  }

  function drop(files: File[]): void {
    if (importing.value) return;
    const taken = files.filter((f) => kind.accepts(f.name));
    if (taken.length === 0) {
      if (kind.rejectedDropKey) toast.error(t(kind.rejectedDropKey));
      return;
    }
    replaceItems(taken.map((rawFile) => ({ rawFile, name: rawFile.name })));
  }

  async function importOne(item: UploadItem): Promise<boolean> {
    item.status = 'importing';
    try {
      if (item.rawFile) await kind.importBytes(Array.from(await bytesOf(item)), item.name);
      else await kind.importPath(item.path ?? '');
      item.status = 'success';
      return true;
    } catch (error) {
      item.status = 'error';
      item.errorMsg = errorText(error);
      return false;
    }
  }

  async function startImport(): Promise<void> {
    if (!canImport.value) return;
    importing.value = true;
    const valid = items.value.filter((i) => i.status === 'valid');
    let imported = 0;
    for (const item of valid) if (await importOne(item)) imported += 1;
    importing.value = false;
    const type = t(kind.typeKey);
    if (imported === 0) {
      toast.error(t('resources.importFailedMsg', { type }));
      return;
    }
    toast.success(t('resources.importSuccessMsg', { count: imported, type }));
    kind.afterImport();
    record.onSuccess?.();
    if (imported === valid.length) setTimeout(close, CLOSE_AFTER_MS);
  }

  function requestClose(): void {
    if (!importing.value) close();
  }

  return { items, importing, canImport, choose, drop, startImport, requestClose };
}
