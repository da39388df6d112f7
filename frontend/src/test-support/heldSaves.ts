// Settings saves that wait for the test: each save_app_config lands only when
// the test releases it, so a test can make other writers act while one save
// is in flight.
import type { AppConfig } from '@/bridge/records';
import type { FakeBridge } from './fakeBridge';

export const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

export interface HeldSaves {
  /** Lets the oldest waiting save land (waiting for one to arrive first). */
  releaseNext(): Promise<void>;
  /** Runs once, right after the next save has landed: a change another writer makes between two saves. */
  afterWrite: (() => void) | null;
}

export function holdSettingsSaves(fake: FakeBridge): HeldSaves {
  const releases: (() => void)[] = [];
  const held: HeldSaves = {
    afterWrite: null,
    async releaseNext() {
      while (releases.length === 0) await tick();
      releases.shift()!();
      await tick();
    },
  };
  fake.on('save_app_config', async (args) => {
    await new Promise<void>((resolve) => releases.push(resolve));
    fake.world.config = JSON.parse(JSON.stringify(args.config)) as AppConfig;
    const after = held.afterWrite;
    held.afterWrite = null;
    after?.();
    return null;
  });
  return held;
}
