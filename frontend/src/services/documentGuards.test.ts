import { describe, expect, it } from 'vitest';
import { registerDocumentGuards } from './documentGuards';

registerDocumentGuards();

function press(init: KeyboardEventInit): boolean {
  const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
  document.body.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('document guards', () => {
  it('the context menu never opens', () => {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });

  it.each([
    ['F12', { key: 'F12' }, true],
    ['Ctrl+Shift+I', { key: 'I', ctrlKey: true, shiftKey: true }, true],
    ['Ctrl+Shift+j', { key: 'j', ctrlKey: true, shiftKey: true }, true],
    ['Ctrl+U', { key: 'U', ctrlKey: true }, true],
    ['Ctrl+u', { key: 'u', ctrlKey: true }, true],
    ['Meta+Alt+I', { key: 'i', metaKey: true, altKey: true }, true],
    ['Meta+Alt+U', { key: 'U', metaKey: true, altKey: true }, true],
    ['typing i', { key: 'i' }, false],
    ['Shift+I', { key: 'I', shiftKey: true }, false],
    ['Ctrl+C', { key: 'c', ctrlKey: true }, false],
    ['Ctrl+I', { key: 'i', ctrlKey: true }, false],
    ['Meta+I', { key: 'i', metaKey: true }, false],
  ])('%s blocked: %s', (_, init, blocked) => {
    expect(press(init)).toBe(blocked);
  });
});
