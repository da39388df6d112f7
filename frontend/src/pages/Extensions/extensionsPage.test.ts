import { beforeEach, describe, expect, it } from 'vitest';
import type { AppConfig } from '@/bridge/records';
import { saveSettings } from '@/stores/settingsSave';
import { installFakeBridge, type FakeBridge } from '@/test-support/fakeBridge';
import { useExtensionsPage } from './extensionsPage';

let fake: FakeBridge;
// Each save_app_config waits for its own release, so the test decides when a save lands.
let releases: (() => void)[];

beforeEach(() => {
  fake = installFakeBridge();
  releases = [];
  fake.on('save_app_config', async (args) => {
    await new Promise<void>((resolve) => releases.push(resolve));
    fake.world.config = JSON.parse(JSON.stringify(args.config)) as AppConfig;
    return null;
  });
});

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

async function releaseNext(): Promise<void> {
  while (releases.length === 0) await tick();
  releases.shift()!();
  await tick();
}

describe('the Git auto-repair switch', () => {
  it('saves over the record another writer is saving meanwhile, so neither change is lost', async () => {
    const page = useExtensionsPage();
    const elsewhere = saveSettings((c) => (c.theme = 'dark'));
    await tick();
    const toggled = page.toggleAutoRepair();
    await tick();

    await releaseNext();
    await releaseNext();
    await Promise.all([elsewhere, toggled]);

    expect(page.state.autoRepair).toBe(false);
    expect(fake.world.config).toMatchObject({ theme: 'dark', autoRepairGit: false });
  });
});
