import { describe, expect, it } from 'vitest';
import type { BellConfigPayload } from '@/bridge/records';
import defaultConfigHeader from '../../../../desktop/src/mossbell/bellconfig/default_config.h?raw';
import { DEFAULT_BASIC_AUTH_PASSWORD, exposureOf } from './exposure';
import defaults from './testdata/defaultOptions.json';

const options = (changes: Record<string, unknown>): BellConfigPayload => ({ ...structuredClone(defaults), ...changes });
const auth = (password: unknown) => ({ basicAuthMode: true, basicAuthUser: { username: 'user', password } });
const open = { listen: true, whitelistMode: false };

describe('the open-server warning', () => {
  it.each([
    ['the new file (whitelist on)', null, {}],
    ['loopback only, no whitelist, no auth', null, { listen: false, whitelistMode: false }],
    ['LAN, whitelist off, no auth', 'noAuth', open],
    ['LAN, whitelist letting every IPv4 in', 'noAuth', { listen: true, whitelist: ['127.0.0.1', '0.0.0.0/0'] }],
    ['LAN, whitelist letting every IPv6 in', 'noAuth', { listen: true, whitelist: [' ::/0 '] }],
    ['LAN, whitelist of private ranges', null, { listen: true, whitelist: ['127.0.0.1', '192.168.0.0/16'] }],
    ['LAN, whitelist off, default password', 'weakPassword', { ...open, ...auth(DEFAULT_BASIC_AUTH_PASSWORD) }],
    ['LAN, whitelist off, empty password', 'weakPassword', { ...open, ...auth('') }],
    ['LAN, whitelist off, own password', null, { ...open, ...auth('s3cret-Horse') }],
    ['loopback only, default password', null, { listen: false, whitelistMode: false, ...auth(DEFAULT_BASIC_AUTH_PASSWORD) }],
  ])('%s: %s', (_, expected, changes) => {
    expect(exposureOf(options(changes))).toBe(expected);
  });

  it('knows the same default password as the config file the backend writes', () => {
    const backend = /kDefaultBasicAuthPassword\s*=\s*"([^"]*)"/.exec(defaultConfigHeader)?.[1];
    expect(backend).toBe(DEFAULT_BASIC_AUTH_PASSWORD);
    expect(defaults.basicAuthUser.password).toBe(DEFAULT_BASIC_AUTH_PASSWORD);
  });
});
