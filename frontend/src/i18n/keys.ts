// Fixed facts of the catalogues' structure, shared by the code
// and the tests.

/** The 12 namespaces, in catalogue order (both catalogues). */
export const NAMESPACES = [
  'common',
  'oneClick',
  'nav',
  'home',
  'bell',
  'versions',
  'extensions',
  'console',
  'tools',
  'resources',
  'settings',
  'networkLink',
] as const;

export type Namespace = (typeof NAMESPACES)[number];

/** The groups below the namespaces (one level only). */
export const GROUPS = [
  'bell.migrate',
  'extensions.scope',
  'resources.chat',
  'resources.migrate',
  'settings.creditsItems',
] as const;

/**
 * The 92 key paths that exist only in zh-CN; the English interface shows them in
 * Chinese. Pages use 13 of them, all on the Bell page.
 */
export const zhOnlyKeyPaths: readonly string[] = [
  // bell (15)
  'bell.requestProxy', 'bell.hostPlaceholder', 'bell.whitelistImportDomains', 'bell.addDomain',
  'bell.domainPlaceholder', 'bell.width', 'bell.height', 'bell.backgroundDimensions',
  'bell.avatarDimensions', 'bell.personaDimensions', 'bell.imageFormat', 'bell.default',
  'bell.recommended', 'bell.compressionQuality', 'bell.memoryCacheCapacityDesc',
  // extensions (77)
  'extensions.failed', 'extensions.characterCard', 'extensions.worldInfo',
  'extensions.uploadCardTitle', 'extensions.uploadWorldTitle', 'extensions.cardImageFile',
  'extensions.worldJsonFile', 'extensions.clickOrDrag', 'extensions.supportMultipleCards',
  'extensions.supportMultipleWorlds', 'extensions.clickToReselect', 'extensions.reselect',
  'extensions.selectedFiles', 'extensions.selectedImages', 'extensions.verifying',
  'extensions.invalid', 'extensions.pending', 'extensions.importing', 'extensions.importSuccess',
  'extensions.importFailed', 'extensions.startImport', 'extensions.verifyingCard',
  'extensions.verifyingWorld', 'extensions.invalidCard', 'extensions.invalidWorld',
  'extensions.validCard', 'extensions.validWorld', 'extensions.characterName',
  'extensions.worldName', 'extensions.importSuccessMsg', 'extensions.importFailedMsg',
  'extensions.uploadPngError', 'extensions.uploadJsonError', 'extensions.noEntriesDetected',
  'extensions.noValidCardData', 'extensions.cardDetail', 'extensions.authorName',
  'extensions.unknown', 'extensions.worldBookEntries', 'extensions.createDate',
  'extensions.specVersion', 'extensions.description', 'extensions.none', 'extensions.tags',
  'extensions.worldBook', 'extensions.source', 'extensions.name', 'extensions.entries',
  'extensions.noWorldInfoDetected', 'extensions.noEntriesDetected2', 'extensions.noKeys',
  'extensions.noComment', 'extensions.unknownStatus', 'extensions.position',
  'extensions.insertionOrder', 'extensions.keywords', 'extensions.comment', 'extensions.content',
  'extensions.parsingCard', 'extensions.confirmAdd', 'extensions.addingCard',
  'extensions.importCardSuccess', 'extensions.importCardSuccessMsg', 'extensions.importCardFailed',
  'extensions.positionBeforeChar', 'extensions.positionAfterChar', 'extensions.positionAfterAN',
  'extensions.positionBeforeExample', 'extensions.positionAfterExample',
  'extensions.positionBeforePrompt', 'extensions.positionAfterPrompt',
  'extensions.positionBeforeAuthor', 'extensions.positionAtDepth', 'extensions.parsingWorld',
  'extensions.noEntries', 'extensions.entryList', 'extensions.totalEntries',
];

/** Every placeholder name a text may use, as {name}. A literal at sign is written {'@'}. */
export const PLACEHOLDER_NAMES = [
  'count',
  'version',
  'name',
  'type',
  'required',
  'error',
  'current',
  'found',
  'packages',
  'overwrite',
  'skip',
  'done',
  'success',
  'total',
] as const;

export type PlaceholderName = (typeof PLACEHOLDER_NAMES)[number];
