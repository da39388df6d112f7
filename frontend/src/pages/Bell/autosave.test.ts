import { describe, expect, it, vi } from 'vitest';
import { createAutosave } from './autosave';

// A backend whose saves end only when the test says so, counting how many
// run at once.
function slowBackend() {
  const sent: number[] = [];
  const pending: { resolve: () => void; reject: (error: string) => void }[] = [];
  let running = 0;
  let mostAtOnce = 0;
  const save = (record: { port: number }) => {
    sent.push(record.port);
    running += 1;
    mostAtOnce = Math.max(mostAtOnce, running);
    return new Promise<void>((resolve, reject) => pending.push({ resolve, reject })).finally(() => (running -= 1));
  };
  return {
    sent,
    save,
    mostAtOnce: () => mostAtOnce,
    finish: async (error?: string) => {
      const next = pending.shift()!;
      if (error) next.reject(error);
      else next.resolve();
      await vi.advanceTimersByTimeAsync(0);
    },
  };
}

function setUp(allowed = () => true) {
  vi.useFakeTimers();
  const record = { port: 8000 };
  const backend = slowBackend();
  const failures: string[] = [];
  const autosave = createAutosave({
    canSave: allowed,
    current: () => ({ ...record }),
    save: backend.save,
    onFailure: (error) => failures.push(error),
  });
  const edit = (port: number) => {
    record.port = port;
    autosave.changed();
  };
  return { autosave, backend, failures, edit };
}

describe('the autosave', () => {
  it('sends one save 500 ms after the last of quick edits, with the last value', async () => {
    const { backend, edit } = setUp();
    for (const port of [8, 80, 808, 8080]) {
      edit(port);
      await vi.advanceTimersByTimeAsync(100);
    }
    await vi.advanceTimersByTimeAsync(399);
    expect(backend.sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(backend.sent).toEqual([8080]);
  });

  it('queues exactly one save behind the one in flight; it carries the record of the moment it starts', async () => {
    const { autosave, backend, edit } = setUp();
    edit(1);
    await vi.advanceTimersByTimeAsync(500);
    expect(autosave.state.saving).toBe(true);

    edit(2);
    await vi.advanceTimersByTimeAsync(500);
    edit(3);
    await vi.advanceTimersByTimeAsync(500);
    expect(autosave.state.queued).toBe(true);
    expect(backend.sent).toEqual([1]);

    edit(4);
    await backend.finish();
    expect(backend.sent).toEqual([1, 4]);
    expect(autosave.state).toEqual({ saving: true, queued: false });
    await backend.finish();
    await vi.advanceTimersByTimeAsync(500);
    await backend.finish();

    // The last edit's own timer saved it once more: never two saves at once, nothing lost.
    expect(backend.sent).toEqual([1, 4, 4]);
    expect(backend.mostAtOnce()).toBe(1);
    expect(autosave.state).toEqual({ saving: false, queued: false });
  });

  it('reports a failed save, still runs the queued one, and tries again on the next edit', async () => {
    const { autosave, backend, failures, edit } = setUp();
    edit(1);
    await vi.advanceTimersByTimeAsync(500);
    edit(2);
    await vi.advanceTimersByTimeAsync(500);
    await backend.finish('invalid args `config`: port must be an integer');
    expect(failures).toEqual(['invalid args `config`: port must be an integer']);
    expect(backend.sent).toEqual([1, 2]);
    await backend.finish();
    expect(autosave.state.saving).toBe(false);

    edit(3);
    await vi.advanceTimersByTimeAsync(500);
    expect(backend.sent).toEqual([1, 2, 3]);
  });

  it('sends nothing while saving is not allowed', async () => {
    let allowed = false;
    const { backend, edit } = setUp(() => allowed);
    edit(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(backend.sent).toEqual([]);
    allowed = true;
    edit(2);
    await vi.advanceTimersByTimeAsync(500);
    expect(backend.sent).toEqual([2]);
  });
});
