import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { holdSettingsSaves, tick, type HeldSaves } from '@/test-support/heldSaves';
import { saveSettings } from './settingsSave';

let fake: FakeBridge;
let saves: HeldSaves;

beforeEach(() => {
  fake = installFakeBridge();
  saves = holdSettingsSaves(fake);
});

describe('settings saves', () => {
  it('run one at a time; requests meanwhile join one queued save that reads the record afresh', async () => {
    const first = saveSettings((c) => (c.lang = 'en-US'));
    await tick();
    const second = saveSettings((c) => (c.theme = 'dark'));
    const third = saveSettings((c) => (c.setupCheckpoint = 'GIT_DONE'));
    saves.afterWrite = () => (fake.world.config.localMossbellList = [{ path: '/found', version: '1.16.0', hasNodeModules: true }]);
    expect(fake.callsOf('save_app_config')).toHaveLength(1);

    await saves.releaseNext();
    await saves.releaseNext();
    const [saved1, saved2, saved3] = await Promise.all([first, second, third]);

    expect(fake.names().filter((n) => n.endsWith('app_config'))).toEqual([
      'get_app_config',
      'save_app_config',
      'get_app_config',
      'save_app_config',
    ]);
    expect(saved1.lang).toBe('en-US');
    expect(saved2).toBe(saved3);
    expect(fake.world.config).toMatchObject({
      lang: 'en-US',
      theme: 'dark',
      setupCheckpoint: 'GIT_DONE',
      localMossbellList: [{ path: '/found', version: '1.16.0', hasNodeModules: true }],
    });
  });

  it.each([
    ['the read', 'get_app_config', 0],
    ['the write', 'save_app_config', 1],
  ])('a failure of %s reaches every caller of that save; the next save still runs', async (_, cmd, writes) => {
    fake.fail(cmd, 'disk full');
    const a = saveSettings((c) => (c.lang = 'en-US'));
    const b = saveSettings((c) => (c.theme = 'dark'));
    await expect(a).rejects.toBe('disk full');
    await expect(b).rejects.toBe('disk full');
    expect(fake.world.config.lang).toBe('zh-CN');

    const c = saveSettings((config) => (config.dataMode = 'local'));
    await saves.releaseNext();
    await expect(c).resolves.toMatchObject({ dataMode: 'local', lang: 'zh-CN' });
    expect(fake.callsOf('save_app_config')).toHaveLength(writes + 1);
  });
});
