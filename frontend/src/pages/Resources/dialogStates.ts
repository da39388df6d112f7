// The records behind the resource dialogs: each dialog is mounted once and
// shows whatever its record says, so opening one is setting its fields.
import { reactive } from 'vue';

type Callback = () => unknown;

export const characterCardDialog = reactive({ show: false, fileName: '' });
export const uploadCardDialog = reactive({ show: false, onSuccess: undefined as Callback | undefined });
export const worldInfoDialog = reactive({ visible: false, fileName: '' });
export const uploadWorldDialog = reactive({ show: false, onSuccess: undefined as Callback | undefined });
export const chatDialog = reactive({ show: false, charName: '', charFolder: '', fileName: '' });

export function openCharacterCardDialog(fileName: string): void {
  characterCardDialog.fileName = fileName;
  characterCardDialog.show = true;
}
export function closeCharacterCardDialog(): void {
  characterCardDialog.show = false;
}

export function openUploadCardDialog(onSuccess?: Callback): void {
  uploadCardDialog.onSuccess = onSuccess;
  uploadCardDialog.show = true;
}
export function closeUploadCardDialog(): void {
  uploadCardDialog.show = false;
}

export function openWorldInfoDialog(fileName: string): void {
  worldInfoDialog.fileName = fileName;
  worldInfoDialog.visible = true;
}
export function closeWorldInfoDialog(): void {
  worldInfoDialog.visible = false;
  worldInfoDialog.fileName = '';
}

export function openUploadWorldDialog(onSuccess?: Callback): void {
  uploadWorldDialog.onSuccess = onSuccess;
  uploadWorldDialog.show = true;
}
export function closeUploadWorldDialog(): void {
  uploadWorldDialog.show = false;
  uploadWorldDialog.onSuccess = undefined;
}

export function openChatDialog(chat: { charName: string; charFolder: string; fileName: string }): void {
  Object.assign(chatDialog, chat, { show: true });
}
export function closeChatDialog(): void {
  chatDialog.show = false;
}
