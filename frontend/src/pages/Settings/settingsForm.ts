// The Settings page's working copy of the launcher settings: shown at once
// from the cached record, replaced by the stored one when that brings news,
// and saved by itself after every edit.
import { nextTick, reactive, ref, watch } from 'vue';
import { getAppConfig } from '@/bridge/commands';
import type { AppConfig } from '@/bridge/records';
import { setLanguage } from '@/i18n';
import { t } from '@/services/texts';
import { applyTheme } from '@/services/theme';
import { toast } from '@/services/toast';
import { saveSettings } from '@/stores/settingsSave';
import { STORAGE_KEYS, cachedSettings, readText, writeJson } from '@/stores/storage';
import { DEFAULT_ACCELERATOR_PREFIX, isValidPrefix } from './acceleratorPrefix';
import { FIRST_MIRROR_REGISTRY } from './npmRegistries';

/** The form holds every key of the stored record, also those no control edits. */
export type SettingsForm = AppConfig & { regionAutoConfigured: boolean };
type Fields = Record<string, unknown>;

export function initialForm(): SettingsForm {
  return {
    lang: 'auto',
    theme: 'auto',
    rememberWindowPosition: false,
    githubProxy: { enable: false, url: DEFAULT_ACCELERATOR_PREFIX },
    mossbell: { version: { path: '', version: '', hasNodeModules: false } },
    npmRegistry: FIRST_MIRROR_REGISTRY,
    localMossbellList: [],
    scanCpuCores: null,
    regionAutoConfigured: false,
    initialSetupCompleted: false,
    enableAnimations: true,
    hasScannedOnce: false,
    autoRepairGit: true,
    setupCheckpoint: null,
    useSystemNode: true,
    useSystemGit: true,
    launchMode: 'normal',
    dataMode: 'global',
    networkProxy: { mode: 'none', host: '127.0.0.1', port: 7890 },
  };
}

/**
 * The fields this page's controls edit. Only these go from the form into a
 * save; the rest of the record (the installations, the selected version, the
 * window geometry, the checkpoint) belongs to other writers.
 */
export const PAGE_FIELDS = [
  'scanCpuCores',
  'launchMode',
  'dataMode',
  'lang',
  'theme',
  'rememberWindowPosition',
  'enableAnimations',
  'useSystemGit',
  'useSystemNode',
  'npmRegistry',
  'githubProxy',
  'networkProxy',
] as const satisfies readonly (keyof AppConfig)[];

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** A cached form brings news when any top-level key of the stored record differs. */
export function bringsNews(stored: object, form: object, hadCache: boolean): boolean {
  if (!hadCache) return true;
  const [a, b] = [stored as Fields, form as Fields];
  return Object.keys(a).some((key) => !same(a[key], b[key]));
}

function pageFields(source: object): Fields {
  const fields = source as Fields;
  return JSON.parse(JSON.stringify(Object.fromEntries(PAGE_FIELDS.map((key) => [key, fields[key]]))));
}

/** The page fields of `now` that differ from those last read or saved. */
export function changedPageFields(now: Fields, baseline: Fields): Fields {
  return Object.fromEntries(PAGE_FIELDS.filter((key) => !same(now[key], baseline[key])).map((key) => [key, now[key]]));
}

/** Keeps the record as the last known settings for the pages that draw from the cache. */
export function cacheSettingsRecord(record: object): void {
  writeJson(STORAGE_KEYS.settingsConfig, { ...(cachedSettings() ?? {}), ...record });
}

function parseCache(text: string): Fields | null {
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Fields) : null;
  } catch (error) {
    console.error('缓存解析失败:', error);
    return null;
  }
}

// A page opened again while its last visit's load still runs waits for it.
let formLoads: Promise<void> = Promise.resolve();

export function createSettingsForm() {
  const form = reactive(initialForm()) as SettingsForm;
  const loading = ref(true);
  const applying = ref(false);
  // What the page fields held when last read or saved: a save sends only the
  // fields edited since, so an untouched field never carries an old value.
  let baseline = pageFields(form);
  let pendingSave: Promise<void> = Promise.resolve();
  let autosaves = 0;

  /** Changes the form without counting the change as an edit. */
  async function quietly(change: () => void): Promise<void> {
    applying.value = true;
    change();
    await nextTick();
    applying.value = false;
  }

  function fill(record: object): void {
    Object.assign(form, record);
    baseline = pageFields(form);
  }

  async function loadOnce(): Promise<void> {
    const cacheText = readText(STORAGE_KEYS.settingsConfig);
    const cached = cacheText === null ? null : parseCache(cacheText);
    if (cached) {
      await quietly(() => {
        fill(cached);
        loading.value = false;
      });
    }
    try {
      const stored = await getAppConfig();
      if (bringsNews(stored, form, cacheText !== null)) {
        await quietly(() => {
          fill(stored);
          cacheSettingsRecord(stored);
        });
      }
      applyTheme(form.theme);
      setLanguage(form.lang);
    } catch (error) {
      console.error('Failed to load config:', error);
      toast.error(t('settings.loadFailed'));
    } finally {
      loading.value = false;
    }
  }

  function load(): Promise<void> {
    const run = formLoads.then(loadOnce);
    formLoads = run;
    return run;
  }

  async function saveOnce(): Promise<void> {
    // The replacement is saved like an edit, but must not start a save of its own.
    if (!isValidPrefix(form.githubProxy.url)) await quietly(() => (form.githubProxy.url = DEFAULT_ACCELERATOR_PREFIX));
    let laid: Fields = {};
    try {
      const saved = await saveSettings((stored) => {
        laid = pageFields(form);
        Object.assign(stored, changedPageFields(laid, baseline));
      });
      baseline = laid;
      cacheSettingsRecord(saved);
      console.log('Config saved');
    } catch (error) {
      console.error('Failed to save config:', error);
      toast.error(t('settings.saveFailed'));
    }
  }

  function save(): Promise<void> {
    pendingSave = saveOnce();
    return pendingSave;
  }

  // Edits in one update of the page reach this watcher once, so they are saved together.
  watch(
    form,
    () => {
      if (loading.value || applying.value) return;
      autosaves += 1;
      void save();
    },
    { deep: true },
  );
  watch(() => form.lang, (lang) => setLanguage(lang));
  watch(() => form.theme, (theme) => applyTheme(theme));

  /**
   * Makes an edit and waits until it is saved: the autosave it causes, or an
   * explicit save when it changed nothing or the form is still loading.
   */
  async function edit(change: () => void): Promise<void> {
    const before = autosaves;
    change();
    await nextTick();
    if (autosaves === before) void save();
    await pendingSave;
  }

  return { form, loading, applying, load, save, edit };
}

export type SettingsFormController = ReturnType<typeof createSettingsForm>;
