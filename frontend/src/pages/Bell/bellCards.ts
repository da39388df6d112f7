// The nine cards of the Bell configuration page and the option each of their
// controls edits, in page order. The page draws the cards from these tables,
// so a key, a label or a condition is changed here and nowhere else.
import type { Component } from 'vue';
import {
  DatabaseBackup,
  Gauge,
  Globe,
  Image,
  Lock,
  ScrollText,
  Settings2,
  Share2,
  ShieldCheck,
} from 'lucide-vue-next';
import type { DialogFilter } from '@/bridge/dialog';

type Translate = (key: string) => string;

/** A catalogue key path, or a text made from the catalogue or fixed in both languages. */
export type Words = string | ((t: Translate) => string);

export function say(words: Words, t: Translate): string {
  return typeof words === 'function' ? words(t) : t(words);
}

const fixed = (text: string) => () => text;

export interface ChoiceOption {
  value: string | number;
  label: Words;
}

export type Control =
  | { kind: 'number'; placeholder?: Words; hint?: Words; min?: number; max?: number }
  | { kind: 'text'; placeholder?: Words; hint?: Words; masked?: boolean }
  | { kind: 'file'; placeholder: Words; hint: Words; pickTitle: string; filter: DialogFilter }
  | { kind: 'switch'; line?: Words }
  | { kind: 'pill'; checkMark?: boolean }
  | { kind: 'choice'; options: ChoiceOption[] }
  | { kind: 'list'; placeholder: Words; hint?: Words }
  | { kind: 'pair' }
  | { kind: 'megabyte'; placeholder: Words; unit: Words };

export interface Field {
  /** The dotted path of the option in the record. */
  path: string;
  label?: Words;
  /** A sub-heading drawn above this field, starting a new group. */
  heading?: Words;
  /** The path of the switch that must be on for the field to show. */
  shownWhen?: string;
  control: Control;
}

export interface Card {
  id: string;
  icon: Component;
  heading: Words;
  line: Words;
  fields: Field[];
}

const pill = (path: string, label: Words, extra: Partial<Field> = {}): Field => ({
  path,
  label,
  control: { kind: 'pill' },
  ...extra,
});
const networkPill = (path: string, label: Words): Field => ({ path, label, control: { kind: 'pill', checkMark: true } });
const toggle = (path: string, label: Words, extra: Partial<Field> = {}): Field => ({
  path,
  label,
  control: { kind: 'switch' },
  ...extra,
});
const number = (path: string, label: Words, extra: Partial<Field> = {}): Field => ({
  path,
  label,
  control: { kind: 'number' },
  ...extra,
});
const list = (path: string, label: Words | undefined, placeholder: Words, extra: Partial<Field> = {}): Field => ({
  path,
  label,
  control: { kind: 'list', placeholder },
  ...extra,
});

const network: Card = {
  id: 'network',
  icon: Globe,
  heading: 'bell.networkAndAccess',
  line: 'bell.networkAndAccessDesc',
  fields: [
    number('port', 'bell.serverPort'),
    { path: 'listenAddress.ipv4', label: 'bell.ipv4ListenAddress', control: { kind: 'text', placeholder: fixed('0.0.0.0') } },
    { path: 'listenAddress.ipv6', label: 'bell.ipv6ListenAddress', control: { kind: 'text', placeholder: fixed('[::]') } },
    networkPill('listen', 'bell.allowLanAccess'),
    networkPill('protocol.ipv4', 'bell.enableIPv4'),
    networkPill('protocol.ipv6', 'bell.enableIPv6'),
    networkPill('dnsPreferIPv6', 'bell.dnsPreferIPv6'),
    {
      path: 'heartbeatInterval',
      label: 'bell.heartbeatInterval',
      control: { kind: 'number', placeholder: fixed('0'), hint: 'bell.heartbeatIntervalDesc' },
    },
    {
      path: 'browserType',
      label: 'bell.browserType',
      control: {
        kind: 'choice',
        options: [
          { value: 'default', label: 'bell.browserDefault' },
          { value: 'chrome', label: fixed('Chrome') },
          { value: 'firefox', label: fixed('Firefox') },
          { value: 'edge', label: fixed('Edge') },
        ],
      },
    },
    networkPill('browserLaunchEnabled', 'bell.autoLaunchBrowser'),
  ],
};

const security: Card = {
  id: 'security',
  icon: ShieldCheck,
  heading: 'bell.securityWhitelist',
  line: 'bell.securityWhitelistDesc',
  fields: [
    toggle('basicAuthMode', 'bell.enableBasicAuth'),
    toggle('enableUserAccounts', 'bell.enableUserAccounts'),
    { path: 'basicAuthUser.username', label: 'bell.globalUsername', shownWhen: 'basicAuthMode', control: { kind: 'text' } },
    {
      path: 'basicAuthUser.password',
      label: 'bell.globalPassword',
      shownWhen: 'basicAuthMode',
      control: { kind: 'text', masked: true },
    },
    pill('enableDiscreetLogin', 'bell.discreetLogin'),
    pill('perUserBasicAuth', 'bell.perUserBasicAuth'),
    pill('whitelistMode', 'bell.enableWhitelist'),
    {
      path: 'whitelist',
      label: 'bell.whitelistIPs',
      shownWhen: 'whitelistMode',
      control: { kind: 'list', placeholder: 'bell.ipPlaceholder', hint: 'bell.enableWhitelistDesc' },
    },
    toggle('hostWhitelist.enabled', 'bell.hostWhitelistEnabled', { heading: 'bell.hostWhitelist' }),
    toggle('hostWhitelist.scan', 'bell.hostWhitelistScan'),
    list('hostWhitelist.hosts', 'bell.addHost', 'bell.hostPlaceholder', { shownWhen: 'hostWhitelist.enabled' }),
    list('whitelistImportDomains', undefined, 'bell.domainPlaceholder', { heading: 'bell.whitelistImportDomains' }),
  ],
};

const ssl: Card = {
  id: 'ssl',
  icon: Lock,
  heading: fixed('HTTPS / SSL'),
  line: 'bell.sslConfigDesc',
  fields: [
    { path: 'ssl.enabled', label: 'bell.enableSsl', control: { kind: 'switch', line: 'bell.enableSslDesc' } },
    {
      path: 'ssl.certPath',
      label: 'bell.sslCertPath',
      shownWhen: 'ssl.enabled',
      control: {
        kind: 'file',
        placeholder: 'bell.sslCertPathPlaceholder',
        hint: 'bell.certificateFileDesc',
        pickTitle: 'bell.selectCertFile',
        filter: { name: 'Certificate Files', extensions: ['pem', 'crt', 'cer'] },
      },
    },
    {
      path: 'ssl.keyPath',
      label: 'bell.sslKeyPath',
      shownWhen: 'ssl.enabled',
      control: {
        kind: 'file',
        placeholder: 'bell.sslKeyPathPlaceholder',
        hint: 'bell.privateKeyFileDesc',
        pickTitle: 'bell.selectKeyFile',
        filter: { name: 'Key Files', extensions: ['pem', 'key'] },
      },
    },
    {
      path: 'ssl.keyPassphrase',
      label: 'bell.sslKeyPassphrase',
      shownWhen: 'ssl.enabled',
      control: { kind: 'text', masked: true, placeholder: fixed('••••••••'), hint: 'bell.keyPassphraseDesc' },
    },
  ],
};

const cors: Card = {
  id: 'cors',
  icon: Share2,
  heading: 'bell.corsConfig',
  line: 'bell.corsConfigDesc',
  fields: [
    toggle('cors.enabled', 'bell.enableCors'),
    list('cors.origin', 'bell.allowedOrigins', 'bell.originPlaceholder', { shownWhen: 'cors.enabled' }),
    list('cors.methods', 'bell.allowedMethods', fixed('GET, POST, PUT, DELETE, OPTIONS'), { shownWhen: 'cors.enabled' }),
    number('cors.maxAge', 'bell.maxAge', { shownWhen: 'cors.enabled' }),
    list('cors.allowedHeaders', 'bell.allowedHeaders', 'bell.headerPlaceholder', { shownWhen: 'cors.enabled' }),
    list('cors.exposedHeaders', 'bell.exposedHeaders', 'bell.exposedHeaderPlaceholder', { shownWhen: 'cors.enabled' }),
    pill('cors.credentials', 'bell.allowCredentials', { shownWhen: 'cors.enabled' }),
  ],
};

const proxy: Card = {
  id: 'proxy',
  icon: DatabaseBackup,
  heading: 'bell.proxyAndBackups',
  line: 'bell.proxyAndBackupsDesc',
  fields: [
    { path: 'requestProxy.enabled', label: 'bell.enableProxy', control: { kind: 'switch', line: 'bell.enableProxyDesc' } },
    {
      path: 'requestProxy.url',
      label: 'bell.proxyUrl',
      shownWhen: 'requestProxy.enabled',
      control: { kind: 'text', placeholder: 'bell.proxyUrlPlaceholder' },
    },
    list('requestProxy.bypass', 'bell.bypassList', 'bell.bypassPlaceholder', { shownWhen: 'requestProxy.enabled' }),
    number('backups.common.numberOfBackups', 'bell.commonBackups'),
    toggle('backups.chat.enabled', 'bell.enableChatBackup'),
    number('backups.chat.maxTotalBackups', 'bell.maxTotalBackups', { shownWhen: 'backups.chat.enabled' }),
    number('backups.chat.throttleInterval', 'bell.throttleInterval', { shownWhen: 'backups.chat.enabled' }),
    pill('backups.chat.checkIntegrity', 'bell.checkIntegrity', { shownWhen: 'backups.chat.enabled' }),
  ],
};

const pair = (path: string, label: Words): Field => ({
  path,
  label,
  shownWhen: 'thumbnails.enabled',
  control: { kind: 'pair' },
});

const thumbnail: Card = {
  id: 'thumbnail',
  icon: Image,
  heading: 'bell.thumbnailSettings',
  line: 'bell.thumbnailSettingsDesc',
  fields: [
    toggle('thumbnails.enabled', 'bell.enableThumbnails'),
    {
      path: 'thumbnails.format',
      label: 'bell.imageFormat',
      shownWhen: 'thumbnails.enabled',
      control: {
        kind: 'choice',
        options: [
          { value: 'jpg', label: (t) => `JPEG (${t('bell.default')})` },
          { value: 'png', label: fixed('PNG') },
          { value: 'webp', label: (t) => `WebP (${t('bell.recommended')})` },
        ],
      },
    },
    {
      path: 'thumbnails.quality',
      label: 'bell.compressionQuality',
      shownWhen: 'thumbnails.enabled',
      control: { kind: 'number', min: 1, max: 100 },
    },
    pair('thumbnails.dimensions.bg', 'bell.backgroundDimensions'),
    pair('thumbnails.dimensions.avatar', 'bell.avatarDimensions'),
    pair('thumbnails.dimensions.persona', 'bell.personaDimensions'),
  ],
};

const performance: Card = {
  id: 'performance',
  icon: Gauge,
  heading: 'bell.loggingPerformance',
  line: 'bell.loggingPerformanceDesc',
  fields: [
    {
      path: 'performance.lazyLoadCharacters',
      label: 'bell.lazyLoadCharacters',
      control: { kind: 'switch', line: 'bell.lazyLoadCharactersDesc' },
    },
    toggle('performance.useDiskCache', 'bell.useDiskCache'),
    {
      path: 'performance.memoryCacheCapacity',
      label: 'bell.memoryCacheCapacity',
      control: { kind: 'megabyte', placeholder: 'bell.memoryCacheCapacityDesc', unit: 'bell.mbMegabytes' },
    },
  ],
};

const logging: Card = {
  id: 'logging',
  icon: ScrollText,
  heading: 'bell.loggingPerformance',
  line: 'bell.loggingDesc',
  fields: [
    toggle('logging.enableAccessLog', 'bell.enableAccessLog'),
    {
      path: 'logging.minLogLevel',
      label: 'bell.minLogLevel',
      control: {
        kind: 'choice',
        options: [
          { value: 0, label: 'bell.logLevelDebug' },
          { value: 1, label: 'bell.logLevelInfo' },
          { value: 2, label: 'bell.logLevelWarn' },
          { value: 3, label: 'bell.logLevelError' },
        ],
      },
    },
  ],
};

const other: Card = {
  id: 'other',
  icon: Settings2,
  heading: 'bell.sessionSecurity',
  line: 'bell.sessionSecurityDesc',
  fields: [
    { path: 'promptPlaceholder', label: 'bell.promptPlaceholder', control: { kind: 'text', hint: 'bell.promptPlaceholderDesc' } },
    { path: 'sessionTimeout', label: 'bell.sessionTimeout', control: { kind: 'number', hint: 'bell.sessionTimeoutDesc' } },
    pill('disableCsrfProtection', 'bell.disableCsrfProtection', { heading: 'bell.securityOptions' }),
    pill('securityOverride', 'bell.securityOverride'),
    pill('allowKeysExposure', 'bell.allowKeysExposure'),
    pill('skipContentCheck', 'bell.skipContentCheck'),
    toggle('extensions.enabled', 'bell.extensionsEnabled', { heading: 'bell.extensionsPlugins' }),
    toggle('extensions.autoUpdate', 'bell.extensionsAutoUpdate'),
    pill('enableServerPlugins', 'bell.enableServerPlugins'),
    pill('enableServerPluginsAutoUpdate', 'bell.enableServerPluginsAutoUpdate'),
    pill('sso.autheliaAuth', fixed('Authelia SSO'), { heading: 'bell.ssoConfig' }),
    pill('sso.authentikAuth', fixed('Authentik SSO')),
    toggle('cacheBuster.enabled', 'bell.cacheBusterEnabled', { heading: 'bell.cacheBuster' }),
    {
      path: 'cacheBuster.userAgentPattern',
      label: 'bell.cacheBusterPattern',
      control: { kind: 'text', placeholder: 'bell.cacheBusterPatternDesc' },
    },
    pill('enableCorsProxy', 'bell.enableCorsProxy', { heading: 'bell.otherSettings' }),
    pill('enableDownloadableTokenizers', 'bell.enableDownloadableTokenizers'),
  ],
};

export const BELL_CARDS: readonly Card[] = [network, security, ssl, cors, proxy, thumbnail, performance, logging, other];

/** Only card network starts open, each time the page opens. */
export function initialCollapsed(): Record<string, boolean> {
  return Object.fromEntries(BELL_CARDS.map((card) => [card.id, card.id !== 'network']));
}

export type GroupKind = 'grid' | 'switches' | 'pills' | 'wide';

export interface FieldGroup {
  kind: GroupKind;
  heading?: Words;
  fields: Field[];
}

function groupKind(control: Control): GroupKind {
  if (control.kind === 'pill') return 'pills';
  if (control.kind === 'switch') return 'switches';
  if (control.kind === 'list' || control.kind === 'file') return 'wide';
  return 'grid';
}

/**
 * The shown fields of a card laid out in groups: neighbouring inputs share a
 * grid, so do neighbouring switches, pills share a wrapping row, lists and
 * file paths take the whole width; a sub-heading always starts a new group.
 */
export function groupFields(fields: Field[], isOn: (path: string) => boolean): FieldGroup[] {
  const groups: FieldGroup[] = [];
  for (const field of fields) {
    if (field.shownWhen && !isOn(field.shownWhen)) continue;
    const kind = groupKind(field.control);
    const last = groups[groups.length - 1];
    if (!field.heading && last && last.kind === kind && kind !== 'wide') last.fields.push(field);
    else groups.push({ kind, heading: field.heading, fields: [field] });
  }
  return groups;
}
