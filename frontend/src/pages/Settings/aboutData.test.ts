import { describe, expect, it } from 'vitest';
import { isWebLink } from '@/bridge/opener';
import { aboutData } from './aboutData';

describe('the About data', () => {
  it('links only to web addresses, which the opener hands on', () => {
    const links = [
      aboutData.git.github,
      aboutData.git.gitee,
      ...aboutData.ca.categories.flatMap((c) => c.items.map((i) => i.url)),
      ...Object.values(aboutData.tools).flatMap((list) => list.map((l) => l.url)),
    ];
    expect(links.filter((url) => !isWebLink(url))).toEqual([]);
  });
});
