// The npm registries the user can choose from, in the order of the list.
// Each address ends in "/", the form the backend hands to npm.

export interface NpmRegistry {
  labelKey: string;
  url: string;
}

export const NPM_REGISTRIES: readonly NpmRegistry[] = [
  { labelKey: 'settings.npmRegistryOfficial', url: 'https://registry.npmjs.org/' },
  { labelKey: 'settings.npmRegistryTaobao', url: 'https://registry.npmmirror.com/' },
  { labelKey: 'settings.npmRegistryTencent', url: 'https://mirrors.cloud.tencent.com/npm/' },
  { labelKey: 'settings.npmRegistryHuawei', url: 'https://repo.huaweicloud.com/repository/npm/' },
];

/** The domestic mirror: the form's value before any record is loaded. */
export const FIRST_MIRROR_REGISTRY = NPM_REGISTRIES[1].url;
