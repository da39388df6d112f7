// Whether the options would put the served application on the network with
// nothing in front of it. The page only warns: the user may mean it (a home
// network behind a router), so nothing is blocked or changed.
import type { BellConfigPayload } from '@/bridge/records';
import { valueAt } from './bellRecord';

/**
 * The password the launcher writes into a new config.yaml; the same value as
 * kDefaultBasicAuthPassword in desktop/src/mossbell/bellconfig/default_config.h.
 * Everyone who has the launcher knows it, so it protects nothing.
 */
export const DEFAULT_BASIC_AUTH_PASSWORD = 'tulipcat';

/** Whitelist entries that let every IPv4 or IPv6 address in. */
const EVERY_ADDRESS = new Set(['0.0.0.0/0', '::/0']);

export type Exposure = 'noAuth' | 'weakPassword';

function whitelistLimits(record: BellConfigPayload): boolean {
  if (valueAt(record, 'whitelistMode') !== true) return false;
  const entries = valueAt(record, 'whitelist');
  return !Array.isArray(entries) || !entries.some((entry) => EVERY_ADDRESS.has(String(entry).trim()));
}

/** Reachable from other machines: listening beyond loopback with no whitelist that keeps them out. */
export function listensOpenly(record: BellConfigPayload): boolean {
  return valueAt(record, 'listen') === true && !whitelistLimits(record);
}

/** Why the options leave the server open without protection, or null when they do not. */
export function exposureOf(record: BellConfigPayload): Exposure | null {
  if (!listensOpenly(record)) return null;
  if (valueAt(record, 'basicAuthMode') !== true) return 'noAuth';
  const password = valueAt(record, 'basicAuthUser.password');
  return password === '' || password === DEFAULT_BASIC_AUTH_PASSWORD ? 'weakPassword' : null;
}
