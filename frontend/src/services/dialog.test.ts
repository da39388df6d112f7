import { describe, expect, it, vi } from 'vitest';
import { answerDialog, dialog, dialogState } from './dialog';

describe('dialog', () => {
  it('opened with its kind only: the defaults, and the mask hides it', () => {
    dialog.info();
    expect(dialogState).toMatchObject({
      show: true, type: 'info', title: '提示', msg: '', confirmText: '确定', cancelText: '取消', showCancel: true, thirdBtnText: '',
    });
    answerDialog('mask');
    expect(dialogState.show).toBe(false);
  });

  it('nothing of an earlier dialog survives the next one', () => {
    dialog.error({ title: 'A', msg: 'first', thirdBtnText: 'More', onConfirm: () => {} });
    dialog.success({ context: 'second' });
    expect(dialogState).toMatchObject({ type: 'success', title: '提示', msg: 'second', thirdBtnText: '', onConfirm: undefined });
    dialog.warning({ message: 'third' });
    expect(dialogState.msg).toBe('third');
  });

  it.each([
    ['confirm', 'onConfirm'],
    ['cancel', 'onCancel'],
    ['third', 'onThirdBtn'],
    ['close', 'onClose'],
    ['mask', 'onClose'],
  ] as const)('%s calls %s and hides without waiting for it', (action, callback) => {
    const spies = { onConfirm: vi.fn(), onCancel: vi.fn(), onThirdBtn: vi.fn(), onClose: vi.fn() };
    spies[callback].mockReturnValue(new Promise(() => {}));
    dialog.warning(spies);
    answerDialog(action);
    expect(dialogState.show).toBe(false);
    for (const [name, spy] of Object.entries(spies)) expect(spy).toHaveBeenCalledTimes(name === callback ? 1 : 0);
  });

  it('a mask click with closeOnMask off does nothing', () => {
    const onClose = vi.fn();
    dialog.loading({ closeOnMask: false, onClose });
    answerDialog('mask');
    expect(dialogState.show).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
    dialog.close();
    expect(dialogState.show).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });
});
