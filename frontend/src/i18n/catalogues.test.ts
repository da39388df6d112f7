// The two catalogues against their fixed structure: namespaces and keys in catalogue order,
// the zh-CN-only key paths, the sizes, the message syntax and the placeholders.

import { baseCompile, type CompileError, detectHtmlTag } from '@intlify/message-compiler';
import { describe, expect, it } from 'vitest';
import { createI18n } from 'vue-i18n';
import enUS from './en-US';
import { GROUPS, NAMESPACES, PLACEHOLDER_NAMES, zhOnlyKeyPaths } from './keys';
import zhCN from './zh-CN';

type Tree = { readonly [key: string]: string | Tree };

/** Key paths and texts of a catalogue, in catalogue order. */
function flatten(tree: Tree, prefix = ''): [string, string][] {
  const out: [string, string][] = [];
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === 'string') out.push([path, value]);
    else out.push(...flatten(value, path));
  }
  return out;
}

const zhEntries = flatten(zhCN);
const enEntries = flatten(enUS);
const zhPaths = zhEntries.map(([path]) => path);
const enPaths = enEntries.map(([path]) => path);
const zhText = new Map(zhEntries);
const enText = new Map(enEntries);

// Every namespace's keys in catalogue order ("group g: ..." lists a group's
// keys after the namespace's own entries). settings.creditsItems follows the
// credits list: CREDITS_ITEMS below.
const KEY_LISTS: Record<(typeof NAMESPACES)[number], string> = {
  common:
    'confirm, cancel, save, delete, edit, close, loading, success, error, warning, iKnow, add, ' +
    'remove, enable, disable, open, refresh, back, search, install, items, uninstall, update, ' +
    'download, uploading, processing, completed, failed, select, ignore, copy, copySuccess',
  oneClick:
    'status, warning, startWait, gitDetecting, gitInstalled, gitSuccess, nodeDetecting, ' +
    'nodeInstalled, nodeSuccess, fetchingVersions, downloadingBell, extractingBell, ' +
    'installingDeps, downloadSuccess, error, starting, started, startFailed, preparingDownload, ' +
    'resumeTitle, resumeDesc, resumeButton',
  nav:
    'home, quickStart, bell, bellOptions, versions, versionManagement, extensions, ' +
    'extensionManagement, console, tools, smallTools, resources, resourceManagement, settings',
  home:
    'oneClickSetup, oneClickSetupDesc, nodeRequiredDesc, quickDirectories, systemInfo, ' +
    'launcherVersion, nodeVersion, bellVersion, notInstalled, fetching, startProcess, ' +
    'stopProcess, startDesc, stopDesc, visitBell, lanLink, publicLink, rootDir, dataDir, logsDir, ' +
    'bellDir, extensionDir, nodeDir, gitDir, selectDirectory, selectExtensionDir, currentUser, ' +
    'global, openUserDirFailed, openGlobalDirFailed, noBellInstalled, cannotOpenBrowser, ' +
    'confirmClose, bellIsRunningCloseApp',
  bell:
    'title, subtitle, currentVersion, notSelected, openConfigFile, syncing, ready, ' +
    'loadingConfiguration, usingGlobalConfig, readingConfig, cannotLoadConfig, saveFailed, ' +
    'cannotOpenFile, noVersionSelected, loadConfigFailed, networkAndAccess, networkAndAccessDesc, ' +
    'serverPort, serverPortDesc, ipv4ListenAddress, ipv6ListenAddress, allowLanAccess, ' +
    'allowLanAccessDesc, listenAddress, protocolSwitch, enableIPv4, enableIPv6, ' +
    'securityWhitelist, enableWhitelist, enableWhitelistDesc, whitelistIPs, addIP, ipPlaceholder, ' +
    'emptyList, basicAuth, enableBasicAuth, enableBasicAuthDesc, enableUserAccounts, ' +
    'enableUserAccountsDesc, discreetLogin, discreetLoginDesc, perUserBasicAuth, ' +
    'perUserBasicAuthDesc, username, password, corsConfig, corsConfigDesc, enableCors, ' +
    'enableCorsDesc, allowedOrigins, addOrigin, originPlaceholder, allowedMethods, addMethod, ' +
    'methodPlaceholder, allowedHeaders, addHeader, headerPlaceholder, exposedHeaders, ' +
    'addExposedHeader, exposedHeaderPlaceholder, allowCredentials, maxAge, requestProxy, ' +
    'proxyAndBackups, proxyAndBackupsDesc, enableProxy, enableProxyDesc, proxyUrl, ' +
    'proxyUrlPlaceholder, bypassList, addBypass, bypassPlaceholder, backupSettings, ' +
    'commonBackups, chatBackups, enableChatBackup, checkIntegrity, maxTotalBackups, ' +
    'throttleInterval, thumbnailSettings, thumbnailSettingsDesc, enableThumbnails, ' +
    'thumbnailFormat, thumbnailQuality, dimensions, background, avatar, persona, browserSettings, ' +
    'autoLaunchBrowser, autoLaunchBrowserDesc, browserType, autoOpenOnStart, autoOpenOnStartDesc, ' +
    'browserSelection, browserSelectionDesc, browserDefault, securityWhitelistDesc, ' +
    'globalUsername, globalPassword, basicSettings, basicSettingsDesc, advancedSettings, ' +
    'advancedSettingsDesc, sslConfig, enableSsl, enableSslDesc, sslCertPath, sslKeyPath, ' +
    'sslKeyPassphrase, sslCertPathPlaceholder, sslKeyPathPlaceholder, sslConfigDesc, ' +
    'certificateFileDesc, privateKeyFileDesc, keyPassphraseDesc, dnsNetworkAdvanced, ' +
    'dnsPreferIPv6, dnsPreferIPv6Desc, heartbeatInterval, heartbeatIntervalDesc, hostWhitelist, ' +
    'hostWhitelistEnabled, hostWhitelistScan, addHost, hostPlaceholder, whitelistImportDomains, ' +
    'addDomain, domainPlaceholder, width, height, backgroundDimensions, avatarDimensions, ' +
    'personaDimensions, imageFormat, default, recommended, compressionQuality, sessionSecurity, ' +
    'sessionTimeout, sessionTimeoutDesc, disableCsrfProtection, disableCsrfProtectionDesc, ' +
    'securityOverride, securityOverrideDesc, allowKeysExposure, allowKeysExposureDesc, ' +
    'skipContentCheck, skipContentCheckDesc, loggingPerformance, loggingPerformanceDesc, ' +
    'lazyLoadCharacters, lazyLoadCharactersDesc, memoryCacheCapacity, loggingDesc, minLogLevel, ' +
    'logLevelDebug, logLevelInfo, logLevelWarn, logLevelError, sessionSecurityDesc, ' +
    'enableAccessLog, minLogLevelDesc, memoryCacheCapacityDesc, mbMegabytes, securityOptions, ' +
    'selectCertFile, selectKeyFile, useDiskCache, useDiskCacheDesc, cacheBuster, ' +
    'cacheBusterEnabled, cacheBusterPattern, cacheBusterPatternDesc, ssoConfig, autheliaAuth, ' +
    'authentikAuth, extensionsPlugins, extensionsEnabled, extensionsAutoUpdate, ' +
    'enableServerPlugins, enableServerPluginsDesc, enableServerPluginsAutoUpdate, otherSettings, ' +
    'enableCorsProxy, promptPlaceholder, promptPlaceholderDesc, enableDownloadableTokenizers, ' +
    'enableDownloadableTokenizersDesc, exposureWarningTitle, exposureNoAuth, exposureWeakPassword; ' +
    'group migrate: button, title, subtitle, desc, loadFailed, ' +
    'selectFirst, noSources, noSourcesDesc, overwriteWarning, confirm, migrating, success, ' +
    'failed, unknownVersion',
  versions:
    'title, selectExistingBell, importingExistingBell, importSuccess, importFailed, notBellDir, ' +
    'importWarning, currentVersion, latestVersion, notSet, localInstalled, onlineDownload, ' +
    'startScan, scanning, scanningDir, scanPreparing, scanInitFailed, scanProgress, scanFinished, ' +
    'unknownVersion, scanComplete, scanCancelled, cancelScan, scanLog, scanLogEmpty, ' +
    'scanLogLoading, localVersionList, importLocal, importLocalTooltip, scanTimeWarning, ' +
    'usingFallbackData, addedToLocal, alreadyInLocal, removeFromLocal, path, versionList, ' +
    'lastSync, forceRefresh, fetchingVersions, releasedOn, createdOn, latest, installed, current, ' +
    'installDeps, installDepsLocalWarning, switchVersion, currentlyUsed, switching, ' +
    'deleteVersion, deleting, unbind, unbinding, downloadInstall, confirmDelete, ' +
    'confirmDeleteMsg, confirmUnbind, confirmUnbindMsg, startDeleting, deleteSuccess, ' +
    'unbindSuccess, deleteFailed, switchedTo, switchFailed, startInstalling, startInstallingDeps, ' +
    'usingProxy, fetchFailed, nodeVersionWarningTitle, nodeVersionWarningDesc, ' +
    'nodeVersionWarningConfirm, nodeVersionWarningSkip, installTitle, deleteTitle, unbindTitle, ' +
    'downloading, extracting, installingDeps, deletingFiles, unbindingFiles, installComplete, ' +
    'deleteComplete, unbindComplete, errorOccurred, installationLogs, deletionLogs, ' +
    'unbindingLogs, canceling, done',
  extensions:
    'title, subtitle, installExtension, openExtensionFolder, autoRepairGit, repairAutoUpdate, ' +
    'repairGitSuccess, repairGitFailed, repairGitOffline, repairing, currentBellVersion, ' +
    'checkCompatibility, goSwitch, installedExtensions, showSystemExtensions, scanningExtensions, ' +
    'noExtensionsFound, noExtensionsHint, selectVersionFirst, author, unknownAuthor, ' +
    'visitHomepage, openDirectory, enabled, disabled, deleteExtension, autoUpdate, ' +
    'totalExtensions, system, maybeIncompatible, minClientVersion, confirmDeleteExt, ' +
    'extensionDeleted, failed, deleteFailed, toggleEnableFailed, toggleAutoUpdateFailed, ' +
    'autoUpdateEnabled, autoUpdateDisabled, extensionEnabled, extensionDisabled, fetchFailed, ' +
    'selectDirectory, selectDirectoryMsg, openUserDirFailed, openGlobalDirFailed, openDirFailed, ' +
    'selectVersionWarning, invalidExtension, characterCard, worldInfo, uploadCardTitle, ' +
    'uploadWorldTitle, cardImageFile, worldJsonFile, clickOrDrag, supportMultipleCards, ' +
    'supportMultipleWorlds, clickToReselect, reselect, selectedFiles, selectedImages, verifying, ' +
    'invalid, pending, importing, importSuccess, importFailed, startImport, verifyingCard, ' +
    'verifyingWorld, invalidCard, invalidWorld, validCard, validWorld, characterName, worldName, ' +
    'importSuccessMsg, importFailedMsg, uploadPngError, uploadJsonError, noEntriesDetected, ' +
    'noValidCardData, cardDetail, authorName, unknown, worldBookEntries, createDate, specVersion, ' +
    'description, none, tags, worldBook, source, name, entries, noWorldInfoDetected, ' +
    'noEntriesDetected2, noKeys, noComment, unknownStatus, position, insertionOrder, keywords, ' +
    'comment, content, parsingCard, confirmAdd, addingCard, importCardSuccess, ' +
    'importCardSuccessMsg, importCardFailed, positionBeforeChar, positionAfterChar, ' +
    'positionAfterAN, positionBeforeExample, positionAfterExample, positionBeforePrompt, ' +
    'positionAfterPrompt, positionBeforeAuthor, positionAtDepth, parsingWorld, noEntries, ' +
    'entryList, totalEntries; group scope: global, user',
  console:
    'title, serviceConsole, followLogs, notStarted, starting, started, stopped, failed, ' +
    'visitBell, openInBrowser, clearLogs, stop, start, consoleReady, clickToOpen, initializing, ' +
    'startSent, startError, stopping, stopError, processExited, processAbnormalExit, ' +
    'nodeVersionInsufficient, missingDepDetected, missingDepRepaired, missingDepRepairFailed',
  tools:
    'title, categories, openLink, failedToOpen',
  resources:
    'title, addCharacterCard, addWorldInfo, characterCards, worldInfos, installLocation, ' +
    'extensionPackage, supportMultipleExtensions, installMode, onlineInstall, offlineInstall, ' +
    'gitUrl, gitUrlPlaceholder, branch, branchPlaceholder, gitInstallLog, onlineInstallDesc, ' +
    'offlineInstallDesc, gitRequiredTitle, gitRequiredDesc, gitChecking, goToSettings, copyLog, ' +
    'clearLog, waitingForGitOutput, gitCloning, verifyingExtension, installingExtension, ' +
    'validExtension, extensionName, extensionVersion, extensionAuthor, currentUserScope, ' +
    'globalScope, currentUserScopeDesc, globalScopeDesc, selectedExtensions, startInstalling, ' +
    'installing, installSuccessCount, installAutoRepairDone, batchOperations, exitSelection, ' +
    'selectAllOnPage, selectedItems, deleteSelected, totalCards, totalInfos, noCharacterCards, ' +
    'noCharacterCardsHint, dirNotFoundHint, noWorldInfos, noWorldInfosHint, confirmDelete, ' +
    'confirmDeleteMultiple, confirmDeleteSingle, deleteFailed, loading, characterCard, worldInfo, ' +
    'uploadCardTitle, uploadWorldTitle, cardImageFile, worldJsonFile, clickOrDrag, ' +
    'supportMultipleCards, supportMultipleWorlds, clickToReselect, reselect, selectedFiles, ' +
    'selectedImages, verifying, invalid, pending, importing, importSuccess, importFailed, ' +
    'startImport, verifyingCard, verifyingWorld, invalidCard, invalidWorld, validCard, ' +
    'validWorld, characterName, worldName, importSuccessMsg, importFailedMsg, uploadPngError, ' +
    'uploadJsonError, noEntriesDetected, noValidCardData, cardDetail, author, unknown, ' +
    'worldBookEntries, createDate, specVersion, description, none, tags, worldBook, source, name, ' +
    'entries, noWorldInfoDetected, noEntriesDetected2, noKeys, noComment, enabled, disabled, ' +
    'unknownStatus, position, insertionOrder, keywords, comment, content, parsingCard, ' +
    'confirmAdd, addingCard, importCardSuccess, importCardSuccessMsg, importCardFailed, ' +
    'positionBeforeChar, positionAfterChar, positionAfterAN, positionBeforeExample, ' +
    'positionAfterExample, positionBeforePrompt, positionAfterPrompt, positionBeforeAuthor, ' +
    'positionAtDepth, parsingWorld, noEntries, entryList, totalEntries; group chat: title, ' +
    'totalChats, totalMessages, fileCount, noChats, noChatsHint, noMessages, chatRecord, you; ' +
    'group migrate: button, title, step1Subtitle, step2Subtitle, step3Subtitle, step1Desc, ' +
    'noSources, noSourcesDesc, unknownVersion, scanning, nextStep, noConflicts, conflictWarning, ' +
    'batchDecide, overwriteAll, skipAll, decisionSummary, conflictFrom, overwrite, skip, ' +
    'settingsJsonNote, confirmMerge, merging, mergeSuccess, mergeSuccessDesc, files, close, ' +
    'excludeLabel, excludeBtn, excludeCount, priorityLabel, prioritySet, priorityOn, ' +
    'priorityDesc, priorityBadge, catCharacters, catExtensions, catChats, catWorlds, catThemes, ' +
    'catBackups',
  settings:
    'importantNotice, freeSoftwareNotice, localMossbell, onlineDownload, title, general, credits, ' +
    'creditsDesc, creditsLink, about, basic, interface, language, languageDesc, theme, themeDesc, ' +
    'themeLight, themeDark, themeAuto, languageZhCN, languageEnUS, languageAuto, rememberWindow, ' +
    'rememberWindowDesc, scanCpuCores, scanCpuCoresDesc, scanCpuCoresAuto, dataMode, ' +
    'dataModeDesc, dataModeGlobal, dataModeLocal, launchMode, launchModeDesc, launchModeNormal, ' +
    'launchModeNormalDesc, launchModeDesktop, launchModeDesktopDesc, launchModeLan, ' +
    'launchModeLanDesc, launchModePublic, launchModePublicDesc, launchModeDebug, ' +
    'launchModeDebugDesc, publicModeWarningTitle, publicModeWarningDesc, publicModeRisk1, ' +
    'publicModeRisk2, publicModeRisk3, publicModeRisk4, publicModeAdvice, publicModeCancel, ' +
    'publicModeNeverAsk, publicModeConfirm, nodejs, nodejsEnv, nodejsVersion, nodejsPath, ' +
    'nodejsLocal, nodejsSystem, nodejsNotFound, nodejsLowVersion, nodejsInstall, ' +
    'nodejsInstallLocal, nodejsReinstall, nodejsInstalling, nodejsInstallCancel, ' +
    'nodejsInstallCancelled, nodejsSourceToggle, nodejsSourceToggleDesc, nodejsSourceToggleDesc2, ' +
    'nodejsUseSystem, nodejsUseLocal, npmEnv, npmVersion, npmNotFound, npmRegistry, ' +
    'npmRegistryDesc, npmRegistryOfficial, npmRegistryTaobao, npmRegistryTencent, ' +
    'npmRegistryHuawei, git, gitEnv, gitVersion, gitPath, gitLocal, gitSystem, gitNotFound, ' +
    'gitNotFoundForTest, gitInstall, gitInstallLocal, gitInstalling, gitInstallCancel, ' +
    'gitInstallCancelled, gitReinstall, gitSourceToggle, gitSourceToggleDesc, gitUseSystem, ' +
    'gitUseLocal, gitTooltip, currentAddress, defaultAddress, github, githubToggle, ' +
    'githubToggleDesc, githubProxyList, githubLastSync, githubRefresh, githubRefreshing, ' +
    'githubProxyConflictWarning, githubEmpty, loadingConfig, refreshEnv, saveSuccess, saveFailed, ' +
    'loadFailed, checkUpdate, checking, version, privilege, privilegeDesc, isElevated, ' +
    'nonElevated, elevateBtn, elevateDesc, elevating, animations, animationsDesc, animationsOn, ' +
    'animationsOff, performanceTip, performanceTipDesc, closeAnimations, keepAnimations, network, ' +
    'networkDesc, networkProxy, networkProxyDesc, networkProxyOpen, githubConnectionTest, ' +
    'githubTesting, githubTestSuccess, githubTestFailed, testDirectConnection, ' +
    'testDirectConnectionDesc, testFailed, testResultCount, testItemFileAccess, testItemHomepage, ' +
    'testItemRepo, testItemApi, testItemSpeed, speedTooSlow, speedSlow, speedNormal, speedFast, ' +
    'speedVeryFast, downloadSpeedTest, directSpeedTest, proxySpeedTest, testing, latency, ' +
    'githubConnection, proxyDialogTitle, proxyMode, proxyModeNone, proxyModeSystem, ' +
    'proxyModeCustom, proxyModeNoneDesc, proxyModeSystemDesc, proxyModeCustomDesc, proxyHost, ' +
    'proxyHostPlaceholder, proxyPort, proxyPortPlaceholder, proxyTest, proxyTesting, ' +
    'proxyTestSuccess, proxyTestFailed, proxyTestLatency, systemProxyEnabled, ' +
    'systemProxyDisabled, proxyCurrentStatus, proxyStatusNone, proxyStatusSystem, ' +
    'proxyStatusCustom, proxySave',
  networkLink:
    'lanTitle, publicTitle, ipv4Label, ipv6Label, copySuccess, copyFail, fetchingIp, ' +
    'ipUnavailable, scanQrCode, openInBrowser, recommended, checking, checkingAvailability, ' +
    'timeoutRate, availabilityRate, nodes, interfaceLabel, interfaceSwitched, virtualHint, ' +
    'virtualTag, noInterface, interfaceDisplayPrefix, selectedInterface, interfaceCount',
};

// settings.creditsItems: one key per entry of the About tab's credits list: the 24
// entries of its first four categories (3 + 8 + 9 + 4), then the two GitHub-proxy
// services of "Special Thanks", then mossbell and mossbellCommunity. Every one
// of these 28 entries has a description of its own, so settings holds 215
// texts and the totals are 977 and 885.
const CREDITS_ITEMS = [
  'webkitgtk', 'vue', 'cpp',
  'tailwindcss', 'vueI18n', 'vueRouter', 'lucide', 'simpleIcons', 'qrcode', 'vueSonner', 'daisyui',
  'asio', 'libcurl', 'nlohmannJson', 'libarchive', 'stdFilesystem', 'asioThreadPool', 'liblzma',
  'chromium', 'gio',
  'vite', 'typescript', 'clangTidy', 'clangFormat',
  'ghproxyList', 'ghfast', 'mossbell', 'mossbellCommunity',
];

function partKeyPaths(): string[] {
  const out: string[] = [];
  for (const ns of NAMESPACES) {
    const [own, ...groups] = KEY_LISTS[ns].split('; group ');
    for (const key of own.split(', ')) out.push(`${ns}.${key}`);
    for (const group of groups) {
      const [name, keys] = group.split(': ');
      for (const key of keys.split(', ')) out.push(`${ns}.${name}.${key}`);
    }
    if (ns === 'settings') for (const key of CREDITS_ITEMS) out.push(`settings.creditsItems.${key}`);
  }
  return out;
}

// Sizes per namespace [zh-CN, en-US], settings with the 28 credits keys above.
const SIZES: Record<(typeof NAMESPACES)[number], [number, number]> = {
  common: [32, 32],
  oneClick: [22, 22],
  nav: [14, 14],
  home: [34, 34],
  bell: [207, 192],
  versions: [89, 89],
  extensions: [127, 50],
  console: [26, 26],
  tools: [4, 4],
  resources: [186, 186],
  settings: [215, 215],
  networkLink: [24, 24],
};

describe('catalogue structure', () => {
  it('has the 12 namespaces in order in both catalogues', () => {
    expect(Object.keys(zhCN)).toEqual([...NAMESPACES]);
    expect(Object.keys(enUS)).toEqual([...NAMESPACES]);
  });

  it('holds every key in catalogue order (zh-CN)', () => {
    expect(zhPaths).toEqual(partKeyPaths());
  });

  it('has only the five groups, one level below the namespaces', () => {
    const groups = new Set<string>();
    for (const path of zhPaths) {
      const parts = path.split('.');
      expect(parts.length === 2 || parts.length === 3, path).toBe(true);
      if (parts.length === 3) groups.add(`${parts[0]}.${parts[1]}`);
    }
    expect([...groups]).toEqual([...GROUPS]);
  });

  it('writes keys as camelCase words', () => {
    for (const path of zhPaths) {
      for (const key of path.split('.')) expect(key, path).toMatch(/^[a-z][A-Za-z0-9]*$/);
    }
  });

  it('lists 92 distinct zh-CN-only key paths, 15 of bell and 77 of extensions', () => {
    expect(zhOnlyKeyPaths).toHaveLength(92);
    expect(new Set(zhOnlyKeyPaths).size).toBe(92);
    expect(zhOnlyKeyPaths.filter((p) => p.startsWith('bell.'))).toHaveLength(15);
    expect(zhOnlyKeyPaths.filter((p) => p.startsWith('extensions.'))).toHaveLength(77);
  });

  it('has every en-US key path in zh-CN, and exactly the zh-CN-only paths missing', () => {
    const zhSet = new Set(zhPaths);
    for (const path of enPaths) expect(zhSet.has(path), path).toBe(true);
    const enSet = new Set(enPaths);
    const onlyZh = zhPaths.filter((path) => !enSet.has(path));
    expect(new Set(onlyZh)).toEqual(new Set(zhOnlyKeyPaths));
    expect(onlyZh).toHaveLength(92);
  });

  it('keeps the en-US keys in the same order as zh-CN', () => {
    const only = new Set(zhOnlyKeyPaths);
    expect(enPaths).toEqual(zhPaths.filter((path) => !only.has(path)));
  });

  it('has the sizes per namespace and in total', () => {
    for (const ns of NAMESPACES) {
      const zh = zhPaths.filter((p) => p.startsWith(`${ns}.`)).length;
      const en = enPaths.filter((p) => p.startsWith(`${ns}.`)).length;
      expect([zh, en], ns).toEqual(SIZES[ns]);
    }
    expect(zhPaths).toHaveLength(980);
    expect(enPaths).toHaveLength(888);
    expect(zhPaths.length - enPaths.length).toBe(92);
  });

  it('has the group sizes', () => {
    const size = (group: string) => zhPaths.filter((p) => p.startsWith(`${group}.`)).length;
    expect(size('bell.migrate')).toBe(14);
    expect(size('extensions.scope')).toBe(2);
    expect(size('resources.chat')).toBe(9);
    expect(size('resources.migrate')).toBe(41);
    expect(size('settings.creditsItems')).toBe(28);
  });
});

// A text is plain text with named placeholders {name} and the literal {'@'}; no
// plural forms, no linked messages, no markup. Outside braces the characters that
// vue-i18n's message syntax reserves may not appear.
const PLACEHOLDER = /\{([^{}]*)\}/g;
const RESERVED_OUTSIDE = /[{}@|]/;

function placeholdersOf(text: string): string[] {
  const names: string[] = [];
  for (const match of text.matchAll(PLACEHOLDER)) if (match[1] !== "'@'") names.push(match[1]);
  return names.sort();
}

function compileErrors(text: string): string[] {
  const errors: string[] = [];
  baseCompile(text, { onError: (error: CompileError) => errors.push(error.message) });
  return errors;
}

describe('texts', () => {
  const all = [
    ...zhEntries.map(([path, text]) => ['zh-CN', path, text] as const),
    ...enEntries.map(([path, text]) => ['en-US', path, text] as const),
  ];

  it('are non-empty texts', () => {
    for (const [lang, path, text] of all) expect(text.trim(), `${lang} ${path}`).not.toBe('');
  });

  it('compile in the vue-i18n message syntax without errors', () => {
    const failures = all
      .map(([lang, path, text]) => ({ lang, path, errors: compileErrors(text) }))
      .filter((f) => f.errors.length > 0);
    expect(failures).toEqual([]);
  });

  it("use braces only for the known placeholder names and {'@'}, and no stray @ or |", () => {
    const allowed = new Set<string>([...PLACEHOLDER_NAMES, "'@'"]);
    for (const [lang, path, text] of all) {
      for (const match of text.matchAll(PLACEHOLDER)) {
        expect(allowed.has(match[1]), `${lang} ${path}: {${match[1]}}`).toBe(true);
      }
      expect(RESERVED_OUTSIDE.test(text.replace(PLACEHOLDER, '')), `${lang} ${path}: ${text}`).toBe(false);
    }
  });

  it('hold no markup', () => {
    for (const [lang, path, text] of all) expect(detectHtmlTag(text), `${lang} ${path}`).toBe(false);
  });

  it('use the same placeholders in both languages of a key', () => {
    for (const [path, en] of enEntries) {
      expect(placeholdersOf(en), path).toEqual(placeholdersOf(zhText.get(path)!));
    }
  });

  it('hold the shared texts word for word', () => {
    const quoted: [string, string, string][] = [
      ['oneClick.preparingDownload', '准备下载铃苑 {version}...', 'Preparing to download Bell {version}...'],
      [
        'versions.nodeVersionWarningDesc',
        '铃苑 {version} 需要 Node.js v{required}+，当前版本为 {current}。建议先升级内置 Node.js，否则可能无法正常运行。',
        'MossBell {version} requires Node.js v{required}+, but current version is {current}. It is recommended to upgrade the built-in Node.js first.',
      ],
      ['networkLink.interfaceCount', '共 {count} 个接口', '{count} interfaces detected'],
      [
        'resources.confirmDeleteSingle',
        '确定要删除{type} "{name}" 吗？此操作不可恢复。',
        'Are you sure you want to delete {type} "{name}"? This action cannot be undone.',
      ],
      ['resources.migrate.decisionSummary', '覆盖 {overwrite} 个 · 跳过 {skip} 个', 'Overwrite {overwrite} · Skip {skip}'],
      [
        'resources.migrate.mergeSuccessDesc',
        '共成功迁移 {done} 个文件，资源列表将自动刷新。',
        'Successfully migrated {done} file(s). The resource list will refresh automatically.',
      ],
      ['settings.testResultCount', '{success}/{total}', '{success}/{total}'],
      [
        'console.missingDepDetected',
        '检测到运行时缺失包：{packages}，正在自动修复...',
        'Runtime missing packages detected: {packages}. Auto-repairing...',
      ],
      ['console.startError', '启动失败: {error}', 'Start failed: {error}'],
      ['resources.positionAtDepth', "指定深度 ({'@'} Depth)", "{'@'} Depth"],
      ['bell.title', '铃苑配置', 'Bell Configuration'],
      [
        'home.bellIsRunningCloseApp',
        '铃苑目前正在运行中，关闭启动器将同时终止铃苑进程。确定要关闭吗？',
        'MossBell is currently running. Closing the launcher will also terminate its process. Are you sure you want to exit?',
      ],
      ['common.copySuccess', '已复制到剪贴板', 'Copied to clipboard'],
      ['nav.quickStart', '一键启动', 'Quick Start'],
    ];
    for (const [path, zh, en] of quoted) {
      expect(zhText.get(path), path).toBe(zh);
      expect(enText.get(path), path).toBe(en);
    }
    expect(zhText.get('extensions.positionAtDepth')).toBe("指定深度 ({'@'} Depth)");
    expect(enText.has('extensions.positionAtDepth')).toBe(false);
  });
});

describe('rendering through vue-i18n', () => {
  function instance(locale: string) {
    return createI18n({
      legacy: false,
      locale,
      fallbackLocale: 'zh-CN',
      messages: { 'zh-CN': zhCN, 'en-US': enUS },
      missingWarn: false,
      fallbackWarn: false,
    }).global;
  }

  it('shows a zh-CN-only key in Chinese in English mode, and English texts in English', () => {
    const { t } = instance('en-US');
    expect(t('bell.width')).toBe('宽');
    expect(t('bell.title')).toBe('Bell Configuration');
    expect(t('extensions.positionAtDepth')).toBe('指定深度 (@ Depth)');
  });

  it('turns the escape into a plain at sign', () => {
    expect(instance('zh-CN').t('resources.positionAtDepth')).toBe('指定深度 (@ Depth)');
    expect(instance('en-US').t('resources.positionAtDepth')).toBe('@ Depth');
  });

  it('replaces the named placeholders', () => {
    for (const locale of ['zh-CN', 'en-US']) {
      expect(instance(locale).t('settings.testResultCount', { success: 3, total: 5 })).toBe('3/5');
    }
    expect(instance('en-US').t('resources.confirmDeleteSingle', { type: 'world info', name: 'a.json' })).toBe(
      'Are you sure you want to delete world info "a.json"? This action cannot be undone.',
    );
    expect(instance('zh-CN').t('resources.migrate.decisionSummary', { overwrite: 2, skip: 1 })).toBe(
      '覆盖 2 个 · 跳过 1 个',
    );
  });

  it('keeps the spaces at the end of a text', () => {
    expect(instance('en-US').t('versions.releasedOn')).toBe('Released: ');
  });

  it('renders every text of both catalogues without throwing', () => {
    for (const [locale, entries] of [
      ['zh-CN', zhEntries],
      ['en-US', enEntries],
    ] as const) {
      const { t } = instance(locale);
      for (const [path] of entries) expect(typeof t(path, {}), path).toBe('string');
    }
  });

  it('gives the default text, else the key path, for a key no catalogue holds', () => {
    const { t } = instance('en-US');
    expect(t('common.logs', '日志')).toBe('日志');
    expect(t('resources.loadFailed')).toBe('resources.loadFailed');
  });

  it('falls back to Chinese for a stored language without a catalogue', () => {
    expect(instance('ja-JP').t('nav.home')).toBe('首页');
  });
});
