// The resource migration dialog's three steps: choose the sources (with
// their exclusions and one priority source), decide on each conflicting
// file, then follow the copy through its progress events.
import { computed, reactive, ref } from 'vue';
import { errorText, type UnlistenFn } from '@/bridge/core';
import {
  executeResourceMigration,
  listResourceMigrationSources,
  scanMigrationConflicts,
  type MigrationPlan,
} from '@/bridge/commands';
import { onEvent } from '@/bridge/events';
import type { MigrationConflict, MigrationProgress, MigrationSource } from '@/bridge/records';

export type Decision = 'overwrite' | 'skip';

/** The categories a source may leave out: the key is what the backend matches. */
export const CATEGORIES = [
  { key: '角色卡', label: 'resources.migrate.catCharacters' },
  { key: '扩展', label: 'resources.migrate.catExtensions' },
  { key: '历史聊天记录', label: 'resources.migrate.catChats' },
  { key: '世界书', label: 'resources.migrate.catWorlds' },
  { key: '主题', label: 'resources.migrate.catThemes' },
  { key: '备份', label: 'resources.migrate.catBackups' },
];

const FINISHED_NOTICE_MS = 1000;

const freshProgress = (): MigrationProgress => ({ done: 0, total: 0, current: '', finished: false, error: null });

export interface SourceChoice {
  sources: MigrationSource[];
  selected: Set<string>;
  exclusions: Map<string, string[]>;
  priority: string | null;
}

/** The command arguments of a choice: the selected sources in list order. */
export function migrationPlan(choice: SourceChoice): MigrationPlan {
  const chosen = choice.sources.filter((s) => choice.selected.has(s.dataPath));
  return {
    sourcePaths: chosen.map((s) => s.dataPath),
    sourceDisplays: chosen.map((s) => s.display),
    excludeCategoriesPerSource: chosen.map((s) => [...(choice.exclusions.get(s.dataPath) ?? [])]),
    prioritySourcePath: choice.priority,
  };
}

export function decidedPaths(decisions: Map<string, Decision>, wanted: Decision): string[] {
  return [...decisions].filter(([, d]) => d === wanted).map(([relPath]) => relPath);
}

export function progressPercent(progress: MigrationProgress): number {
  return progress.total === 0 ? 0 : Math.round((progress.done / progress.total) * 100);
}

export function useMigration(notify: { migrated: () => void; close: () => void }) {
  const step = ref<1 | 2 | 3>(1);
  const choice = reactive<SourceChoice>({ sources: [], selected: new Set(), exclusions: new Map(), priority: null });
  const expanded = reactive(new Set<string>());
  const loadingSources = ref(false);
  const stepOneError = ref('');
  const conflicts = ref<MigrationConflict[]>([]);
  const scanning = ref(false);
  const scanFailed = ref(false);
  const decisions = reactive(new Map<string, Decision>());
  const progress = ref<MigrationProgress>(freshProgress());
  const running = ref(false);
  const errors = ref<string[]>([]);
  const failedFiles = ref(0);
  let unlisten: UnlistenFn | null = null;

  function stopListening(): void {
    unlisten?.();
    unlisten = null;
  }

  async function loadSources(): Promise<void> {
    loadingSources.value = true;
    stepOneError.value = '';
    try {
      choice.sources = await listResourceMigrationSources();
    } catch (error) {
      stepOneError.value = errorText(error);
    }
    loadingSources.value = false;
  }

  function reset(): void {
    step.value = 1;
    choice.selected.clear();
    choice.exclusions.clear();
    choice.priority = null;
    expanded.clear();
    decisions.clear();
    conflicts.value = [];
    errors.value = [];
    progress.value = freshProgress();
    void loadSources();
  }

  const toggle = <T>(set: Set<T>, value: T) => (set.has(value) ? set.delete(value) : set.add(value));

  function toggleSelected(dataPath: string): void {
    toggle(choice.selected, dataPath);
  }

  function togglePanel(dataPath: string): void {
    toggle(expanded, dataPath);
  }

  function togglePriority(dataPath: string): void {
    choice.priority = choice.priority === dataPath ? null : dataPath;
  }

  /** Keeps the order in which categories were switched on: the backend gets them so. */
  function toggleExclusion(dataPath: string, category: string): void {
    const list = choice.exclusions.get(dataPath) ?? [];
    choice.exclusions.set(dataPath, list.includes(category) ? list.filter((c) => c !== category) : [...list, category]);
  }

  const excluded = (dataPath: string) => choice.exclusions.get(dataPath) ?? [];

  async function scan(): Promise<void> {
    if (choice.selected.size === 0 || scanning.value) return;
    scanning.value = true;
    scanFailed.value = false;
    stepOneError.value = '';
    conflicts.value = [];
    decisions.clear();
    try {
      conflicts.value = await scanMigrationConflicts(migrationPlan(choice));
      for (const c of conflicts.value) decisions.set(c.relPath, 'skip');
    } catch (error) {
      // Step 2 must not read "no conflicts" after a scan that did not run.
      stepOneError.value = errorText(error);
      scanFailed.value = true;
    }
    scanning.value = false;
    step.value = 2;
  }

  function decide(relPath: string, decision: Decision): void {
    decisions.set(relPath, decision);
  }

  function decideAll(decision: Decision): void {
    for (const relPath of decisions.keys()) decisions.set(relPath, decision);
  }

  const summary = computed(() => ({
    overwrite: decidedPaths(decisions, 'overwrite').length,
    skip: decidedPaths(decisions, 'skip').length,
  }));

  function onProgress(payload: MigrationProgress): void {
    progress.value = payload;
    if (payload.error) {
      errors.value.push(payload.error);
      failedFiles.value += 1;
    }
    if (!payload.finished) return;
    running.value = false;
    setTimeout(() => {
      if (step.value === 3) notify.migrated();
    }, FINISHED_NOTICE_MS);
  }

  async function execute(): Promise<void> {
    running.value = true;
    errors.value = [];
    failedFiles.value = 0;
    progress.value = freshProgress();
    step.value = 3;
    stopListening();
    try {
      // Listening first: the first progress event may come before the command answers.
      unlisten = await onEvent('resource-migration-progress', onProgress);
      await executeResourceMigration({
        ...migrationPlan(choice),
        overwriteRelPaths: decidedPaths(decisions, 'overwrite'),
        skipRelPaths: decidedPaths(decisions, 'skip'),
      });
    } catch (error) {
      errors.value.push(errorText(error));
      running.value = false;
    }
  }

  // `done` counts the files that failed too; the success line names only those copied.
  const migrated = computed(() => Math.max(0, progress.value.done - failedFiles.value));

  function requestClose(): void {
    if (running.value) return;
    stopListening();
    if (step.value === 3 && progress.value.finished) notify.migrated();
    notify.close();
  }

  return {
    step,
    choice,
    expanded,
    loadingSources,
    stepOneError,
    conflicts,
    scanning,
    scanFailed,
    decisions,
    summary,
    progress,
    running,
    errors,
    migrated,
    reset,
    stopListening,
    toggleSelected,
    togglePanel,
    togglePriority,
    toggleExclusion,
    excluded,
    scan,
    decide,
    decideAll,
    execute,
    requestClose,
    back: () => (step.value = 1),
  };
}
