import { describe, expect, it } from 'vitest';
import { latencyColour, speedIcon, speedVerdict, syncTimeText, systemProxyAddress } from './proxyText';

describe('systemProxyAddress', () => {
  it.each([
    ['http part before https part', 'http=10.0.0.1:8080;https=10.0.0.2:8443', '10.0.0.1', '8080'],
    ['https part first', 'ftp=x:1;https=10.0.0.2:8443;http=10.0.0.1:8080', '10.0.0.2', '8443'],
    ['no web part: the first part', 'socks=127.0.0.1:1080;ftp=h:21', '127.0.0.1', '1080'],
    ['a plain host and port', '127.0.0.1:7890', '127.0.0.1', '7890'],
    ['a host without port', 'proxy.local', 'proxy.local', ''],
    ['nothing after "=": the whole text', 'http=', 'http=', ''],
    ['an empty server text', '', '', ''],
  ])('%s', (_, server, host, port) => {
    expect(systemProxyAddress(server)).toEqual({ host, port });
  });

  it('no system information shows empty fields', () => {
    expect(systemProxyAddress(null)).toEqual({ host: '', port: '' });
  });
});

describe('speed verdict', () => {
  const t = (key: string) => `<${key}>`;
  it.each([
    ['速度极快 (12.5 MB/s)', '<settings.speedVeryFast> (12.5 MB/s)', 'star'],
    ['速度很快 (6.20MB/s)', '<settings.speedFast> (6.20 MB/s)', 'thumbsUp'],
    ['速度正常 (1.1 MB/s)', '<settings.speedNormal> (1.1 MB/s)', 'check'],
    ['速度太慢 (0.05 MB/s)', '<settings.speedTooSlow> (0.05 MB/s)', 'warning'],
    ['速度太慢', '<settings.speedTooSlow> ( MB/s)', 'warning'],
    ['timeout after 30 s', 'timeout after 30 s', 'check'],
  ])('%s', (warning, verdict, icon) => {
    expect(speedVerdict(warning, t)).toBe(verdict);
    expect(speedIcon(warning)).toBe(icon);
  });
});

describe('latency badge', () => {
  it.each([
    [0, 'green'],
    [199, 'green'],
    [200, 'yellow'],
    [499, 'yellow'],
    [500, 'red'],
    [9999, 'red'],
  ])('%i ms is %s', (ms, colour) => {
    expect(latencyColour(ms)).toBe(colour);
  });
});

it('the last-sync time has two-digit fields on a 24-hour clock', () => {
  expect(syncTimeText(new Date(2024, 2, 5, 21, 7).getTime())).toBe('2024/03/05 21:07');
});
