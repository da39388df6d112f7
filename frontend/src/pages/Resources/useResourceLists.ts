// The three lists of the Resources page, loaded afresh on every visit, and
// the card thumbnails (object URLs of the card images, freed on reload and
// when the page goes).
import { onBeforeUnmount, onMounted, reactive, ref } from 'vue';
import { useI18n } from 'vue-i18n';
import { errorText } from '@/bridge/core';
import { listCharacterCardPngs, listChats, listWorldInfos, readCharacterCardPng } from '@/bridge/commands';
import type { CharacterChats, UserFileInfo } from '@/bridge/records';
import { newestFirst } from './format';
import { CARD_IMPORTED_EVENT } from './uploadKinds';

export type TabName = 'characters' | 'worlds' | 'chats';
export type FileTab = Exclude<TabName, 'chats'>;

/** The error text the two flat lists give when their folder does not exist. */
const DIR_NOT_FOUND = 'DIR_NOT_FOUND';
const THUMBNAIL_WORKERS = 4;

export function useResourceLists() {
  const { t } = useI18n();
  const tab = ref<TabName>('characters');
  const loading = ref(false);
  const error = ref('');
  const page = ref(1);
  const files = reactive<Record<FileTab, UserFileInfo[]>>({ characters: [], worlds: [] });
  const chatGroups = ref<CharacterChats[]>([]);
  const expandedGroups = reactive(new Set<string>());
  const thumbnails = reactive(new Map<string, string>());
  const fetching = reactive(new Set<string>());
  let gone = false;

  function dropThumbnails(): void {
    for (const url of thumbnails.values()) URL.revokeObjectURL(url);
    thumbnails.clear();
    fetching.clear();
  }

  async function fetchThumbnail(name: string): Promise<void> {
    if (thumbnails.has(name) || fetching.has(name)) return;
    fetching.add(name);
    try {
      const bytes = Uint8Array.from(await readCharacterCardPng(name));
      const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
      if (gone) URL.revokeObjectURL(url);
      else thumbnails.set(name, url);
    } catch {
      // The tile keeps its placeholder.
    }
    fetching.delete(name);
  }

  function loadThumbnails(names: string[]): void {
    const queue = [...names];
    const worker = async () => {
      for (let name = queue.shift(); name !== undefined && !gone; name = queue.shift()) await fetchThumbnail(name);
    };
    for (let i = 0; i < THUMBNAIL_WORKERS; i++) void worker();
  }

  async function loadFiles(which: FileTab): Promise<void> {
    loading.value = true;
    error.value = '';
    if (which === 'characters') dropThumbnails();
    try {
      const list = newestFirst(await (which === 'characters' ? listCharacterCardPngs() : listWorldInfos()));
      files[which] = list;
      page.value = 1;
      if (which === 'characters') loadThumbnails(list.map((f) => f.fileName));
    } catch (reason) {
      const text = errorText(reason);
      error.value = text === DIR_NOT_FOUND ? t('resources.dirNotFoundHint') : text;
      files[which] = [];
    }
    loading.value = false;
  }

  async function loadChats(): Promise<void> {
    loading.value = true;
    error.value = '';
    try {
      chatGroups.value = await listChats();
      if (chatGroups.value.length > 0 && expandedGroups.size === 0) expandedGroups.add(chatGroups.value[0].charFolder);
    } catch (reason) {
      error.value = errorText(reason);
      chatGroups.value = [];
    }
    loading.value = false;
  }

  function loadTab(which: TabName = tab.value): Promise<void> {
    return which === 'chats' ? loadChats() : loadFiles(which);
  }

  function toggleGroup(charFolder: string): void {
    if (expandedGroups.has(charFolder)) expandedGroups.delete(charFolder);
    else expandedGroups.add(charFolder);
  }

  const reloadCards = () => void loadFiles('characters');

  onMounted(async () => {
    window.addEventListener(CARD_IMPORTED_EVENT, reloadCards);
    await loadFiles('characters');
    await loadFiles('worlds');
    await loadChats();
  });

  onBeforeUnmount(() => {
    gone = true;
    window.removeEventListener(CARD_IMPORTED_EVENT, reloadCards);
    dropThumbnails();
  });

  return { tab, loading, error, page, files, chatGroups, expandedGroups, thumbnails, loadTab, toggleGroup };
}
