import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MigrationSource } from '@/bridge/records';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { migrationPlan, progressPercent, useMigration } from './useMigration';

const source = (name: string, version = '1.0'): MigrationSource => ({
  bellPath: `/opt/${name}`,
  dataPath: `/opt/${name}/data`,
  version,
  display: `${version} (/opt/${name})`,
});
const sources = [source('a'), source('b'), source('c', '')];
const conflict = (relPath: string) => ({ relPath, sourceFullPath: '', destFullPath: '', sourceDisplay: 'x', size: 1, category: '角色卡' });
const flush = () => new Promise((r) => setTimeout(r, 0));

let fake: FakeBridge;
let notified: string[];

beforeEach(() => {
  fake = installFakeBridge();
  fake.on('list_resource_migration_sources', () => sources);
  fake.on('scan_migration_conflicts', () => [conflict('default-user/characters/a.png'), conflict('b.json'), conflict('default-user/characters/a.png')]);
  fake.on('execute_resource_migration', () => null);
  notified = [];
});
afterEach(() => vi.useRealTimers());

async function opened() {
  const m = useMigration({ migrated: () => notified.push('migrated'), close: () => notified.push('close') });
  m.reset();
  await flush();
  return m;
}

describe('the migration plan', () => {
  it('sends the selected sources in list order, exclusions in the order switched on, the priority even when unselected', () => {
    const plan = migrationPlan({
      sources,
      selected: new Set([sources[2].dataPath, sources[0].dataPath]),
      exclusions: new Map([[sources[0].dataPath, ['主题', '角色卡']]]),
      priority: sources[1].dataPath,
    });
    expect(plan).toEqual({
      sourcePaths: ['/opt/a/data', '/opt/c/data'],
      sourceDisplays: ['1.0 (/opt/a)', ' (/opt/c)'],
      excludeCategoriesPerSource: [['主题', '角色卡'], []],
      prioritySourcePath: '/opt/b/data',
    });
  });

  it.each([
    [{ done: 0, total: 0 }, 0],
    [{ done: 1, total: 3 }, 33],
    [{ done: 3, total: 3 }, 100],
  ])('percentage of %o is %i', (counts, percent) => {
    expect(progressPercent({ ...counts, current: '', finished: false, error: null })).toBe(percent);
  });
});

describe('the migration dialog steps', () => {
  it('scans with the choice, skips every conflict until told otherwise, and copies with the decisions', async () => {
    const m = await opened();
    m.toggleSelected(sources[0].dataPath);
    m.toggleSelected(sources[1].dataPath);
    m.togglePriority(sources[1].dataPath);
    m.toggleExclusion(sources[0].dataPath, '主题');
    m.toggleExclusion(sources[0].dataPath, '角色卡');
    m.toggleExclusion(sources[0].dataPath, '主题');
    await m.scan();
    expect(fake.callsOf('scan_migration_conflicts')).toEqual([
      {
        sourcePaths: ['/opt/a/data', '/opt/b/data'],
        sourceDisplays: ['1.0 (/opt/a)', '1.0 (/opt/b)'],
        excludeCategoriesPerSource: [['角色卡'], []],
        prioritySourcePath: '/opt/b/data',
      },
    ]);
    expect([m.step.value, m.summary.value]).toEqual([2, { overwrite: 0, skip: 2 }]);

    m.decideAll('overwrite');
    m.decide('b.json', 'skip');
    await m.execute();
    const [args] = fake.callsOf('execute_resource_migration') as Record<string, unknown>[];
    expect([args.overwriteRelPaths, args.skipRelPaths]).toEqual([['default-user/characters/a.png'], ['b.json']]);
  });

  it('follows the progress events, tells the page once finished and may then close', async () => {
    const m = await opened();
    m.toggleSelected(sources[0].dataPath);
    await m.scan();
    await m.execute();
    expect(m.running.value).toBe(true);
    fake.emit('resource-migration-progress', { done: 0, total: 2, current: 'a.png', finished: false, error: null });
    fake.emit('resource-migration-progress', { done: 1, total: 2, current: 'b.png', finished: false, error: '复制失败 b.png: denied' });
    m.requestClose();
    expect(notified).toEqual([]);
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    fake.emit('resource-migration-progress', { done: 2, total: 2, current: '', finished: true, error: null });
    expect([m.running.value, m.errors.value, m.migrated.value]).toEqual([false, ['复制失败 b.png: denied'], 1]);
    vi.advanceTimersByTime(1000);
    expect(notified).toEqual(['migrated']);
    m.requestClose();
    expect(notified).toEqual(['migrated', 'migrated', 'close']);
    expect(fake.listenerCount('resource-migration-progress')).toBe(0);
  });

  it('a failed scan is no "no conflicts": step 2 knows, step 1 keeps its sources', async () => {
    const m = await opened();
    fake.fail('scan_migration_conflicts', '无法读取来源');
    m.toggleSelected(sources[0].dataPath);
    await m.scan();
    expect([m.step.value, m.scanFailed.value, m.stepOneError.value, m.choice.sources.length]).toEqual([2, true, '无法读取来源', 3]);
  });

  it('a failing copy command ends the run with its message', async () => {
    const m = await opened();
    fake.fail('execute_resource_migration', '无法创建目标目录：denied');
    m.toggleSelected(sources[0].dataPath);
    await m.scan();
    await m.execute();
    expect([m.running.value, m.errors.value]).toEqual([false, ['无法创建目标目录：denied']]);
  });

  it('shows a failed source list as its error', async () => {
    fake.fail('list_resource_migration_sources', 'settings unreadable');
    const m = await opened();
    expect([m.stepOneError.value, m.choice.sources]).toEqual(['settings unreadable', []]);
  });
});
