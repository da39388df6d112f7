// Texts for code outside components: the active catalogue of the shared
// vue-i18n instance, and the test some fixed texts make on the language.
import { i18n } from '@/i18n';

export function t(key: string, values?: Record<string, unknown>): string {
  return values ? i18n.global.t(key, values) : i18n.global.t(key);
}

export function isChinese(): boolean {
  return i18n.global.locale.value === 'zh-CN';
}
