// The in-app dialog: one record behind `GlobalDialog`. Each opening sets every
// field afresh, so nothing of an earlier dialog survives; answers come back
// through the callbacks.
import { reactive } from 'vue';

export type DialogType = 'success' | 'warning' | 'error' | 'info' | 'loading';
type Callback = () => unknown;

export interface DialogOptions {
  title?: string;
  msg?: string;
  context?: string;
  message?: string;
  closeOnMask?: boolean;
  confirmText?: string;
  cancelText?: string;
  showCancel?: boolean;
  thirdBtnText?: string;
  onConfirm?: Callback;
  onCancel?: Callback;
  onThirdBtn?: Callback;
  onClose?: Callback;
}

function closedDialog() {
  return {
    show: false,
    type: 'info' as DialogType,
    title: '',
    msg: '',
    closeOnMask: true,
    confirmText: '',
    cancelText: '',
    showCancel: true,
    thirdBtnText: '',
    onConfirm: undefined as Callback | undefined,
    onCancel: undefined as Callback | undefined,
    onThirdBtn: undefined as Callback | undefined,
    onClose: undefined as Callback | undefined,
  };
}

export const dialogState = reactive(closedDialog());

function open(type: DialogType, options: DialogOptions = {}): void {
  Object.assign(dialogState, {
    show: true,
    type,
    title: options.title ?? '提示',
    msg: options.msg ?? options.context ?? options.message ?? '',
    closeOnMask: options.closeOnMask ?? true,
    confirmText: options.confirmText ?? '确定',
    cancelText: options.cancelText ?? '取消',
    showCancel: options.showCancel ?? true,
    thirdBtnText: options.thirdBtnText ?? '',
    onConfirm: options.onConfirm,
    onCancel: options.onCancel,
    onThirdBtn: options.onThirdBtn,
    onClose: options.onClose,
  });
}

export type DialogAction = 'confirm' | 'cancel' | 'third' | 'close' | 'mask';

/** What a button, the cross or the mask does: its callback (not awaited), then hide. */
export function answerDialog(action: DialogAction): void {
  if (action === 'mask' && !dialogState.closeOnMask) return;
  const callback = {
    confirm: dialogState.onConfirm,
    cancel: dialogState.onCancel,
    third: dialogState.onThirdBtn,
    close: dialogState.onClose,
    mask: dialogState.onClose,
  }[action];
  dialogState.show = false;
  try {
    const result = callback?.();
    if (result instanceof Promise) result.catch((error) => console.error('dialog callback failed:', error));
  } catch (error) {
    console.error('dialog callback failed:', error);
  }
}

export const dialog = {
  success: (options?: DialogOptions) => open('success', options),
  warning: (options?: DialogOptions) => open('warning', options),
  error: (options?: DialogOptions) => open('error', options),
  info: (options?: DialogOptions) => open('info', options),
  loading: (options?: DialogOptions) => open('loading', options),
  close: () => {
    dialogState.show = false;
  },
};
