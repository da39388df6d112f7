import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { aboutData } from './aboutData';
import { isWebLink, openWebLink } from './webLinks';

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
});

describe('web links', () => {
  it.each([
    ['https://mossbell.app/', true],
    ['http://127.0.0.1:8000/docs', true],
    ['HTTPS://EXAMPLE.ORG', true],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['mailto:someone@example.org', false],
    ['/settings', false],
    ['', false],
  ])('%s is a web link: %s', (url, web) => {
    expect(isWebLink(url)).toBe(web);
  });

  it('opens a web address through the opener and refuses anything else', async () => {
    await openWebLink('https://mossbell.app/');
    await expect(openWebLink('file:///etc/passwd')).rejects.toThrow('not a web address');
    expect(fake.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://mossbell.app/' }]);
  });

  it('every link of the About data is a web address', () => {
    const links = [
      aboutData.git.github,
      aboutData.git.gitee,
      ...aboutData.ca.categories.flatMap((c) => c.items.map((i) => i.url)),
      ...Object.values(aboutData.tools).flatMap((list) => list.map((l) => l.url)),
    ];
    expect(links.filter((url) => !isWebLink(url))).toEqual([]);
  });
});
