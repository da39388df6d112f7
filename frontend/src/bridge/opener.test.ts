import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { openUrl } from './opener';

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
