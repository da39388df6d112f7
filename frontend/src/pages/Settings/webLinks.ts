// Addresses from the launcher's own data open in the user's browser, never
// in an app window; the opener hands on web addresses only.
export { isWebLink, openUrl as openWebLink } from '@/bridge/opener';
