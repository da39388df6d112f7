export { invoke, listen, errorText, BRIDGE_MISSING } from './core';
export type { BridgeEvent, EventHandler, InvokeArgs, UnlistenFn } from './core';
export * as window from './window';
export * as dialog from './dialog';
export * as clipboard from './clipboard';
export * as opener from './opener';
export * as http from './http';
export * as process from './process';
export * as updater from './updater';
