import { beforeEach, describe, expect, it } from 'vitest';
import { saveSettings } from '@/stores/settingsSave';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { holdSettingsSaves, tick, type HeldSaves } from '@/test-support/heldSaves';
import { useExtensionsPage } from './extensionsPage';

let fake: FakeBridge;
let saves: HeldSaves;

beforeEach(() => {
  fake = installFakeBridge();
  saves = holdSettingsSaves(fake);
});

describe('the Git auto-repair switch', () => {
  it('saves over the record another writer is saving meanwhile, so neither change is lost', async () => {
    const page = useExtensionsPage();
    const elsewhere = saveSettings((c) => (c.theme = 'dark'));
    await tick();
    const toggled = page.toggleAutoRepair();
    await tick();

    await saves.releaseNext();
    await saves.releaseNext();
    await Promise.all([elsewhere, toggled]);

    expect(page.state.autoRepair).toBe(false);
    expect(fake.world.config).toMatchObject({ theme: 'dark', autoRepairGit: false });
  });
});
