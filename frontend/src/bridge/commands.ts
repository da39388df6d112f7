// Every backend command the pages use, by its name and with its argument and
// answer types. Pages and stores call these, never `invoke` with a bare name,
// so a renamed or retyped command breaks the build instead of a click.
import { invoke } from './core';
import type {
  AppConfig,
  AvailabilityResult,
  BellConfigPayload,
  BothTools,
  CharacterChats,
  ChatDeleteItem,
  ChatMessage,
  ConfigMigrationSource,
  ExtensionInfo,
  ExtensionManifest,
  GitInfo,
  GithubTestResult,
  InstalledVersionInfo,
  LocalAddresses,
  LocalBellItem,
  MigrationConflict,
  MigrationSource,
  NodeInfo,
  NpmInfo,
  ProxyItem,
  PublicAddresses,
  Release,
  SpeedTestResult,
  SystemProxyInfo,
  UserFileInfo,
} from './records';

/** A byte list as it crosses the bridge: numbers 0 to 255. */
export type ByteList = number[];
/** An installation as a command argument: `hasNodeModules` may be left out. */
export type BellItemArg = Pick<LocalBellItem, 'path' | 'version'> & { hasNodeModules?: boolean };
export type DirType = 'root' | 'data' | 'logs' | 'bell' | 'node' | 'git';
export type ExtensionScope = 'user' | 'global';

// Shell, settings and elevation
export const getAppVersion = () => invoke<string>('get_app_version');
export const getSystemCpuCores = () => invoke<number>('get_system_cpu_cores');
export const isElevated = () => invoke<boolean>('is_elevated');
export const elevateProcess = () => invoke<null>('elevate_process');
export const openDirectory = (dirType: DirType, customPath: string | null = null) =>
  invoke<null>('open_directory', { dirType, customPath });
export const getAppConfig = () => invoke<AppConfig>('get_app_config');
export const saveAppConfig = (config: AppConfig) => invoke<null>('save_app_config', { config });

// Runtime tools
export const checkNodejs = () => invoke<NodeInfo>('check_nodejs');
export const checkNodejsBoth = () => invoke<BothTools>('check_nodejs_both');
export const checkGit = () => invoke<GitInfo>('check_git');
export const checkGitBoth = () => invoke<BothTools>('check_git_both');
export const checkNpm = () => invoke<NpmInfo>('check_npm');
export const installNodejs = () => invoke<null>('install_nodejs');
export const installGit = () => invoke<null>('install_git');
export const cancelGitNodeInstall = () => invoke<null>('cancel_git_node_install');

// MossBell versions
export const fetchMossbellReleases = () => invoke<Release[]>('fetch_mossbell_releases');
export const getBellVersion = () => invoke<LocalBellItem>('get_bell_version');
export const getInstalledVersionsInfo = () => invoke<InstalledVersionInfo[]>('get_installed_versions_info');
export const checkLocalBellDependencies = (path: string) =>
  invoke<boolean>('check_local_bell_dependencies', { path });
export const switchMossbellVersion = (version: BellItemArg) =>
  invoke<null>('switch_mossbell_version', { version });
export const installMossbellVersion = (version: string, url: string) =>
  invoke<null>('install_mossbell_version', { version, url });
export const installMossbellDependencies = (version: string) =>
  invoke<null>('install_mossbell_dependencies', { version });
export const deleteMossbellVersion = (version: string) => invoke<null>('delete_mossbell_version', { version });
export const cancelInstall = () => invoke<null>('cancel_install');
export const scanLocalMossbell = () => invoke<null>('scan_local_mossbell');
export const cancelScanLocalMossbell = () => invoke<null>('cancel_scan_local_mossbell');

// The server
export const startMossbell = () => invoke<null>('start_mossbell');
export const stopMossbell = () => invoke<null>('stop_mossbell');
export const checkMossbellStatus = () => invoke<boolean>('check_mossbell_status');
export const openBellDesktopWindow = (url: string) => invoke<null>('open_bell_desktop_window', { url });
export const repairMissingDeps = (packages: string[], qvDir: string) =>
  invoke<null>('repair_missing_deps', { packages, qvDir });

// The served application's configuration and migration
export const getMossbellGlobalConfigOptions = () =>
  invoke<BellConfigPayload>('get_mossbell_global_config_options');
export const updateMossbellGlobalConfigOptions = (config: BellConfigPayload) =>
  invoke<BellConfigPayload>('update_mossbell_global_config_options', { config });
export const openMossbellGlobalConfigFile = () => invoke<null>('open_mossbell_global_config_file');
export const listConfigMigrationSources = () => invoke<ConfigMigrationSource[]>('list_config_migration_sources');
export const migrateBellConfig = (sourcePath: string) => invoke<null>('migrate_bell_config', { sourcePath });
export const listResourceMigrationSources = () => invoke<MigrationSource[]>('list_resource_migration_sources');

export interface MigrationPlan {
  sourcePaths: string[];
  sourceDisplays: string[];
  excludeCategoriesPerSource: string[][];
  prioritySourcePath: string | null;
}
export const scanMigrationConflicts = (plan: MigrationPlan) =>
  invoke<MigrationConflict[]>('scan_migration_conflicts', { ...plan });
export const executeResourceMigration = (
  plan: MigrationPlan & { overwriteRelPaths: string[]; skipRelPaths: string[] },
) => invoke<null>('execute_resource_migration', { ...plan });

// Extensions
export const getExtensions = (version: BellItemArg) => invoke<ExtensionInfo[]>('get_extensions', { version });
export const toggleExtensionEnable = (id: string, enable: boolean, dirPath: string) =>
  invoke<null>('toggle_extension_enable', { id, enable, dirPath });
export const toggleExtensionAutoUpdate = (id: string, autoUpdate: boolean, dirPath: string) =>
  invoke<null>('toggle_extension_auto_update', { id, autoUpdate, dirPath });
export const deleteExtension = (id: string, dirPath: string) => invoke<null>('delete_extension', { id, dirPath });
export const openExtensionFolder = (scope: ExtensionScope, version: BellItemArg) =>
  invoke<null>('open_extension_folder', { scope, version });
export const openSpecificExtensionFolder = (dirPath: string) =>
  invoke<null>('open_specific_extension_folder', { dirPath });
export const verifyExtensionZip = (zipPath: string) => invoke<ExtensionManifest>('verify_extension_zip', { zipPath });
export const installExtensionGit = (url: string, branchOpt: string | null, scope: ExtensionScope, version: BellItemArg) =>
  invoke<null>('install_extension_git', { url, branchOpt, scope, version });
export const installExtensionZip = (zipPath: string, scope: ExtensionScope, version: BellItemArg) =>
  invoke<null>('install_extension_zip', { zipPath, scope, version });
export const installExtensionZipFromBytes = (
  bytes: ByteList,
  filename: string,
  scope: ExtensionScope,
  version: BellItemArg,
) => invoke<null>('install_extension_zip_from_bytes', { bytes, filename, scope, version });
export const repairExtensionGit = (id: string, scope: ExtensionScope, dirPath: string) =>
  invoke<boolean>('repair_extension_git', { id, scope, dirPath });

// User data
export const listCharacterCardPngs = () => invoke<UserFileInfo[]>('list_character_card_pngs');
export const readCharacterCardPng = (fileName: string) => invoke<ByteList>('read_character_card_png', { fileName });
export const importCharacterCard = (sourcePath: string) => invoke<null>('import_character_card', { sourcePath });
export const importCharacterCardFromBytes = (bytes: ByteList, filename: string) =>
  invoke<null>('import_character_card_from_bytes', { bytes, filename });
export const deleteCharacterCards = (fileNames: string[]) => invoke<null>('delete_character_cards', { fileNames });
export const readLocalFile = (path: string) => invoke<ByteList>('read_local_file', { path });
export const listWorldInfos = () => invoke<UserFileInfo[]>('list_world_infos');
export const readWorldInfo = (fileName: string) => invoke<string>('read_world_info', { fileName });
export const importWorldInfo = (sourcePath: string) => invoke<null>('import_world_info', { sourcePath });
export const importWorldInfoFromBytes = (bytes: ByteList, filename: string) =>
  invoke<null>('import_world_info_from_bytes', { bytes, filename });
export const deleteWorldInfos = (fileNames: string[]) => invoke<null>('delete_world_infos', { fileNames });
export const listChats = () => invoke<CharacterChats[]>('list_chats');
export const readChat = (charFolder: string, fileName: string) =>
  invoke<ChatMessage[]>('read_chat', { charFolder, fileName });
export const deleteChats = (items: ChatDeleteItem[]) => invoke<null>('delete_chats', { items });

// Network
export const getLocalIpAddresses = () => invoke<LocalAddresses>('get_local_ip_addresses');
export const getPublicIpAddresses = () => invoke<PublicAddresses>('get_public_ip_addresses');
export const checkNetworkAvailability = (ipv4Host: string | null, ipv6Host: string | null, port: number) =>
  invoke<AvailabilityResult>('check_network_availability', { ipv4Host, ipv6Host, port });
export const fetchGithubProxies = () => invoke<ProxyItem[]>('fetch_github_proxies');
export const testGithubMulti = (mode: string, host: string, port: number, includeApi: boolean) =>
  invoke<GithubTestResult[]>('test_github_multi', { mode, host, port, includeApi });
export const testNetworkProxy = (mode: string, host: string, port: number) =>
  invoke<number>('test_network_proxy', { mode, host, port });
export const testGithubConnection = (mode: string, host: string, port: number) =>
  invoke<number>('test_github_connection', { mode, host, port });
export const getSystemProxyInfo = () => invoke<SystemProxyInfo | null>('get_system_proxy_info');
export const testDownloadSpeed = (mode: string, host: string) =>
  invoke<SpeedTestResult>('test_download_speed', { mode, host });
