// The records that cross the command bridge, as the backend writes them
// (camelCase keys, except where GitHub, the manifests and a few results keep
// their own snake_case names).

export interface LocalBellItem {
  path: string;
  version: string;
  hasNodeModules: boolean;
}

export type ProxyMode = 'none' | 'system' | 'custom';
export type LaunchMode = 'normal' | 'desktop' | 'lan' | 'public' | 'debug';

export interface WindowPosition {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface AppConfig {
  lang: string;
  theme: string;
  rememberWindowPosition: boolean;
  windowPosition?: WindowPosition | null;
  githubProxy: { enable: boolean; url: string };
  mossbell: { version: LocalBellItem };
  npmRegistry: string;
  localMossbellList: LocalBellItem[];
  scanCpuCores: number | null;
  initialSetupCompleted: boolean;
  enableAnimations: boolean;
  hasScannedOnce: boolean;
  autoRepairGit: boolean;
  setupCheckpoint: string | null;
  useSystemNode: boolean;
  useSystemGit: boolean;
  launchMode: LaunchMode;
  dataMode: 'global' | 'local';
  networkProxy: { mode: ProxyMode; host: string; port: number };
}

export type ToolSource = 'system' | 'local' | 'none';

export interface ToolInfo {
  version: string | null;
  path: string | null;
  source: ToolSource;
}
export type NodeInfo = ToolInfo;
export type GitInfo = ToolInfo;
export type NpmInfo = ToolInfo;

export interface BothTools {
  system: ToolInfo | null;
  local: ToolInfo | null;
}

export interface ReleaseAsset {
  name: string;
  browser_download_url: string;
}

export interface Release {
  tag_name: string;
  name: string;
  body: string;
  created_at: string;
  published_at: string;
  zipball_url: string;
  assets: ReleaseAsset[];
}

export interface InstalledVersionInfo {
  version: string;
  hasNodeModules: boolean;
  isLink: boolean;
}

export interface InstallProgress {
  status: string;
  progress: number;
  log: string;
}

export interface ScanProgress {
  key: string;
  count: number;
  found: number;
  is_done: boolean;
  current_path?: string | null;
}

export interface ProxyItem {
  url: string;
  server: string;
  ip: string;
  location: string;
  latency: number;
  speed: number;
  tag: string;
}

export interface NetworkReady {
  mode: 'lan' | 'public';
  port: number;
}

export interface MissingDeps {
  packages?: string[];
  qv_dir: string;
}

// The served application's config.yaml options; the configuration page
// edits them whole, so the frame passes them through unopened.
export type BellConfigPayload = Record<string, unknown>;

export interface ConfigMigrationSource {
  path: string;
  bellPath: string;
  version: string;
  display: string;
}

export interface MigrationSource {
  bellPath: string;
  dataPath: string;
  version: string;
  display: string;
}

export interface MigrationConflict {
  relPath: string;
  sourceFullPath: string;
  destFullPath: string;
  sourceDisplay: string;
  size: number;
  category: string;
}

export interface MigrationProgress {
  done: number;
  total: number;
  current: string;
  finished: boolean;
  error: string | null;
}

export interface ExtensionManifest {
  display_name?: string;
  author?: string;
  version?: string;
  homePage?: string;
  auto_update?: boolean;
  minimum_client_version?: string;
}

export interface ExtensionInfo {
  id: string;
  manifest: ExtensionManifest;
  dir_path: string;
  enabled: boolean;
  is_system: boolean;
  scope: 'user' | 'global';
  has_git: boolean;
}

export interface UserFileInfo {
  fileName: string;
  size: number;
  modifiedMs: number | null;
}

export interface ChatFileInfo extends UserFileInfo {
  charFolder: string;
}

export interface CharacterChats {
  charFolder: string;
  charName: string;
  files: ChatFileInfo[];
}

export interface ChatMessage {
  name: string;
  mes: string;
  isUser: boolean;
  isSystem: boolean;
  sendDate: string | null;
}

export interface ChatDeleteItem {
  charFolder: string;
  fileName: string;
}

export interface InterfaceInfo {
  name: string;
  desc: string | null;
  alias: string | null;
  is_up: boolean;
  is_virtual: boolean;
  ipv4: string[];
  ipv6: string[];
}

export interface LocalAddresses {
  ipv4: string[];
  ipv6: string[];
  interfaces: InterfaceInfo[];
}

export interface PublicAddresses {
  ipv4: string | null;
  ipv6: string | null;
}

export type AvailabilityResult =
  | { no_chrome: true; itdog_url_v4: string | null; itdog_url_v6: string | null }
  | {
      no_chrome: false;
      preferred: 'ipv4' | 'ipv6' | null;
      ipv4_total: number;
      ipv4_timeout: number;
      ipv4_timeout_rate: number;
      ipv6_total: number;
      ipv6_timeout: number;
      ipv6_timeout_rate: number;
    };

export interface AvailabilityProgress {
  phase: 'start' | 'injecting' | 'waiting' | 'done';
  proto: 'IPv4' | 'IPv6';
  ip?: string;
  total?: number;
  timeout?: number;
}

export interface GithubTestResult {
  key: 'raw' | 'repo' | 'homepage' | 'api' | 'speed';
  name: string;
  url: string;
  success: boolean;
  latency: number | null;
  error: string | null;
  warning: string | null;
}

export interface SpeedTestResult {
  request_latency: number;
  speed_mbps: number;
  download_time_ms: number;
  downloaded_bytes: number;
  error: string | null;
}

export interface SystemProxyInfo {
  server: string;
  enabled: boolean;
}
