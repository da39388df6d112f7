import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApp, h, nextTick } from 'vue';
import AppTooltip from './AppTooltip.vue';

function mount(props: Record<string, unknown>) {
  const host = document.createElement('div');
  document.body.append(host);
  const app = createApp({ render: () => h(AppTooltip as never, props, () => h('button', 'target')) });
  app.mount(host);
  const anchor = host.querySelector('span')!;
  anchor.getBoundingClientRect = () => ({ left: 100, top: 50, right: 140, bottom: 70, width: 40, height: 20 }) as DOMRect;
  return { anchor, unmount: () => (app.unmount(), host.remove()) };
}
const tip = () => document.body.querySelector<HTMLElement>('[role="tooltip"]');

afterEach(() => document.body.replaceChildren());

describe('AppTooltip', () => {
  it.each([
    ['top', '120px', '42px'],
    ['bottom', '120px', '78px'],
    ['left', '92px', '60px'],
    ['right', '148px', '60px'],
  ])('%s: shows after the delay at its anchor point', async (placement, left, top) => {
    vi.useFakeTimers();
    const { anchor, unmount } = mount({ text: '复制', placement });
    anchor.dispatchEvent(new MouseEvent('mouseenter'));
    vi.advanceTimersByTime(79);
    await nextTick();
    expect(tip()).toBeNull();
    vi.advanceTimersByTime(1);
    await nextTick();
    expect(tip()?.textContent?.trim()).toBe('复制');
    expect([tip()!.style.left, tip()!.style.top]).toEqual([left, top]);
    unmount();
  });

  it('leaving before 80 ms shows nothing; an empty text never shows', async () => {
    vi.useFakeTimers();
    const first = mount({ text: 'hint' });
    first.anchor.dispatchEvent(new MouseEvent('mouseenter'));
    vi.advanceTimersByTime(50);
    first.anchor.dispatchEvent(new MouseEvent('mouseleave'));
    vi.advanceTimersByTime(100);
    await nextTick();
    expect(tip()).toBeNull();
    first.unmount();

    const empty = mount({ text: '' });
    empty.anchor.dispatchEvent(new FocusEvent('focusin'));
    vi.advanceTimersByTime(200);
    await nextTick();
    expect(tip()).toBeNull();
    empty.unmount();
  });
});
