// Batch selection and deletion on the Resources page. Every deletion is
// confirmed first; a failed one shows its error in place of the list and
// leaves the list as it was until the next load.
import { computed, reactive, ref } from 'vue';
import { useI18n } from 'vue-i18n';
import { errorText } from '@/bridge/core';
import { deleteCharacterCards, deleteChats, deleteWorldInfos } from '@/bridge/commands';
import type { ChatDeleteItem, ChatFileInfo } from '@/bridge/records';
import { dialog } from '@/services/dialog';
import { chatKey, pageCount, splitChatKey } from './format';
import type { FileTab, useResourceLists } from './useResourceLists';

const PAGE_SIZES: Record<FileTab, number> = { characters: 10, worlds: 20 };

const TYPE_KEYS: Record<FileTab | 'chats', string> = {
  characters: 'resources.characterCard',
  worlds: 'resources.worldInfo',
  chats: 'resources.chat.chatRecord',
};

type Lists = ReturnType<typeof useResourceLists>;

export function useResourceSelection(lists: Lists) {
  const { t } = useI18n();
  const selectionMode = ref(false);
  const selectedFiles = reactive(new Set<string>());
  const selectedChats = reactive(new Set<string>());

  const fileTab = computed<FileTab | null>(() => (lists.tab.value === 'chats' ? null : lists.tab.value));
  const pages = computed(() => (fileTab.value ? pageCount(lists.files[fileTab.value].length, PAGE_SIZES[fileTab.value]) : 1));
  const pageItems = computed(() => {
    if (!fileTab.value) return [];
    const size = PAGE_SIZES[fileTab.value];
    return lists.files[fileTab.value].slice((lists.page.value - 1) * size, lists.page.value * size);
  });

  function clearSelection(): void {
    selectedFiles.clear();
    selectedChats.clear();
  }

  function setSelectionMode(on: boolean): void {
    selectionMode.value = on;
    if (!on) clearSelection();
  }

  function switchTab(tab: Lists['tab']['value']): void {
    lists.tab.value = tab;
    setSelectionMode(false);
    lists.page.value = 1;
  }

  const toggle = (set: Set<string>, key: string) => (set.has(key) ? set.delete(key) : set.add(key));
  const toggleFile = (fileName: string) => toggle(selectedFiles, fileName);
  const toggleChat = (file: ChatFileInfo) => toggle(selectedChats, chatKey(file.charFolder, file.fileName));
  const isChatSelected = (file: ChatFileInfo) => selectedChats.has(chatKey(file.charFolder, file.fileName));

  /** Selects every key, or deselects them all when every one is selected already. */
  function toggleAll(set: Set<string>, keys: string[]): void {
    const all = keys.length > 0 && keys.every((k) => set.has(k));
    for (const key of keys) {
      if (all) set.delete(key);
      else set.add(key);
    }
  }

  const selectAllOnPage = () => toggleAll(selectedFiles, pageItems.value.map((f) => f.fileName));
  const selectGroup = (files: ChatFileInfo[]) => toggleAll(selectedChats, files.map((f) => chatKey(f.charFolder, f.fileName)));
  const selectedCount = computed(() => (fileTab.value ? selectedFiles.size : selectedChats.size));

  function confirmDelete(typeKey: string, message: { name: string } | { count: number }, run: () => Promise<unknown>): void {
    const type = t(typeKey);
    dialog.warning({
      title: t('resources.confirmDelete'),
      msg: 'name' in message
        ? t('resources.confirmDeleteSingle', { type, name: message.name })
        : t('resources.confirmDeleteMultiple', { type, count: message.count }),
      confirmText: t('common.delete'),
      cancelText: t('common.cancel'),
      onConfirm: run,
    });
  }

  /** Runs a delete command; answers false (with the error shown) when it failed. */
  async function runDelete(command: () => Promise<unknown>): Promise<boolean> {
    lists.loading.value = true;
    try {
      await command();
      return true;
    } catch (reason) {
      lists.error.value = `${t('resources.deleteFailed')}: ${errorText(reason)}`;
      lists.loading.value = false;
      return false;
    }
  }

  const deleteFileNames = (tab: FileTab, names: string[]) =>
    tab === 'characters' ? deleteCharacterCards(names) : deleteWorldInfos(names);

  function deleteFile(tab: FileTab, fileName: string): void {
    confirmDelete(TYPE_KEYS[tab], { name: fileName }, async () => {
      if (await runDelete(() => deleteFileNames(tab, [fileName]))) await lists.loadTab(tab);
    });
  }

  function deleteChat(file: ChatFileInfo): void {
    const item = { charFolder: file.charFolder, fileName: file.fileName };
    confirmDelete(TYPE_KEYS.chats, { name: file.fileName }, async () => {
      if (await runDelete(() => deleteChats([item]))) await lists.loadTab('chats');
    });
  }

  function deleteSelected(): void {
    const tab = lists.tab.value;
    const names = tab === 'chats' ? [] : [...selectedFiles];
    const items: ChatDeleteItem[] = tab === 'chats' ? [...selectedChats].map(splitChatKey) : [];
    const count = tab === 'chats' ? items.length : names.length;
    if (count === 0) return;
    confirmDelete(TYPE_KEYS[tab], { count }, async () => {
      const done = await runDelete(() => (tab === 'chats' ? deleteChats(items) : deleteFileNames(tab, names)));
      if (!done) return;
      setSelectionMode(false);
      await lists.loadTab(tab);
    });
  }

  return {
    selectionMode,
    selectedFiles,
    selectedCount,
    pages,
    pageItems,
    setSelectionMode,
    switchTab,
    toggleFile,
    toggleChat,
    isChatSelected,
    selectAllOnPage,
    selectGroup,
    deleteFile,
    deleteChat,
    deleteSelected,
  };
}
