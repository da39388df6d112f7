// The link board's icons: the window's Content-Security-Policy refuses remote
// images, so a card shows an icon only from its local copy.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { installFakeBridge } from '@/test-support/fakeBridge';
import { mountPage, type MountedPage } from '@/test-support/mountPage';
import { toolLinks } from './toolLinks';
import { cachedImageUrl } from './imageCache';

vi.mock('./imageCache', async (original) => ({ ...(await original<typeof import('./imageCache')>()), cachedImageUrl: vi.fn() }));

// Each icon's copy arrives when the test says: remote address -> its answer.
let answers: Map<string, (src: string) => void>;
let page: MountedPage;

const links = Object.values(toolLinks).flat();
const card = (name: string) => page.host.querySelector(`[data-testid="tool-${name}"]`)!;
const imageOf = (name: string) => card(name).querySelector('img');
const shownSources = () => [...page.host.querySelectorAll('img')].map((img) => img.getAttribute('src'));
const copyOf = (icon: string) => `blob:copy-of-${icon}`;
async function answer(icon: string, src = copyOf(icon)): Promise<void> {
  answers.get(icon)!(src);
  await nextTick();
  await nextTick();
}
const answerAll = async () => {
  for (const icon of answers.keys()) await answer(icon);
};

beforeEach(async () => {
  installFakeBridge();
  answers = new Map();
  vi.mocked(cachedImageUrl).mockImplementation((url) => new Promise((resolve) => answers.set(url, resolve)));
  page = await mountPage('/tools');
  await nextTick();
});
afterEach(() => page.unmount());

describe('the Tools page icons', () => {
  it('asks for each icon once and shows only fallback icons until the copies arrive', () => {
    expect([...answers.keys()].sort()).toEqual([...new Set(links.map((l) => l.icon))].sort());
    expect(shownSources()).toEqual([]);
    for (const link of links) expect(card(link.name).querySelector('svg')).not.toBeNull();
  });

  it('shows an arriving copy even if the window refused an earlier address of the icon', async () => {
    // What the window does to a remote image address.
    for (const img of page.host.querySelectorAll('img')) img.dispatchEvent(new Event('error'));
    await nextTick();
    await answerAll();
    for (const link of links) expect(imageOf(link.name)?.getAttribute('src')).toBe(copyOf(link.icon!));
    // The board's own data keeps the remote addresses for the next visit.
    expect(links.every((l) => l.icon?.startsWith('https://'))).toBe(true);
  });

  it('falls back for a copy that fails to show, and only for that icon', async () => {
    await answerAll();
    imageOf('Claude')!.dispatchEvent(new Event('error'));
    await nextTick();
    expect(imageOf('Claude')).toBeNull();
    expect(card('Claude').querySelector('svg.lucide-sparkles-icon, svg.lucide-sparkles')).not.toBeNull();
    expect(imageOf('Gemini')?.getAttribute('src')).toBe(copyOf(links.find((l) => l.name === 'Gemini')!.icon!));
  });

  it('never shows the remote address handed back when no copy could be made', async () => {
    const claude = links.find((l) => l.name === 'Claude')!;
    await answer(claude.icon!, claude.icon!);
    expect(imageOf('Claude')).toBeNull();
  });
});
