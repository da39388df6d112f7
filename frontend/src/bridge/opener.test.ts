import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { isWebLink, openUrl } from './opener';

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
});

describe('opening an outside address', () => {
  it.each(['https://mossbell.app/docs?page=1#top', 'http://127.0.0.1:8000/', 'HTTPS://EXAMPLE.ORG/'])('hands %s to the shell', async (url) => {
    await openUrl(url);
    expect(fake.callsOf('plugin:opener|open_url')).toEqual([{ url }]);
  });

  it.each([
    'javascript:alert(1)',
    ' JavaScript:alert(1)',
    'file:///etc/passwd',
    'data:text/html,<script>alert(1)</script>',
    'vbscript:msgbox(1)',
    'ftp://example.org/',
    'mailto:someone@example.org',
    '/settings',
    '',
  ])('refuses %j without asking the shell', async (url) => {
    await expect(openUrl(url)).rejects.toThrow('not a web address');
    expect(fake.calls).toEqual([]);
  });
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
    await openUrl('https://mossbell.app/');
    await expect(openUrl('file:///etc/passwd')).rejects.toThrow('not a web address');
    expect(fake.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://mossbell.app/' }]);
  });
});
