// The real launcher asked to quit by a signal while it runs a server: the
// exit clean-up runs first, so the server, the child the server started and
// the global Git mirror of its start are all gone with the launcher.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  alive, endLauncher, invoke, makeAppFolder, pidsOf, seedServerVersion, serveNoUpdate, startLauncher, waitFor,
  waitForBridge,
} from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');
const mirrorKey = 'url.https://ghfast.top/https://github.com/.insteadOf';

function mirrorValues(folder) {
  try {
    return execFileSync('git', ['config', '--global', '--get-all', mirrorKey], { env: folder.env, encoding: 'utf8' });
  } catch {
    return '';
  }
}

describe('a quit signal', () => {
  let folder;
  let launcher;
  let manifests;

  before(async () => {
    folder = makeAppFolder(binary);
    // The accelerator on and an own Node.js too old for the import hook:
    // the start sets the global Git mirror.
    seedServerVersion(folder, {
      actions: 'ready,grandchild',
      nodeVersion: 'v18.18.2',
      settings: { githubProxy: { enable: true, url: 'https://ghfast.top/' } },
    });
    manifests = await serveNoUpdate(folder);
    launcher = await startLauncher(folder);
    await waitForBridge(launcher.driver);
  });

  after(async () => {
    manifests?.close();
    await endLauncher(folder, launcher, { quit: false });
  });

  test('runs the exit clean-up: the server tree and the Git mirror go with the launcher', async () => {
    await launcher.driver.executeScript(`window.__lines = [];
      window.__MOSSBELL__.listen('process-log', (e) => window.__lines.push(e.payload));`);
    assert.deepEqual(await invoke(launcher.driver, 'start_mossbell', {}), { ok: true, value: null });
    const lines = await waitFor(async () => {
      const seen = await launcher.driver.executeScript('return window.__lines');
      return seen.some((l) => l.startsWith('INFO: GRANDCHILD ')) ? seen : null;
    }, 30000, 'the server and its child');
    const server = Number(lines.find((l) => l.includes('Process PID: ')).split('Process PID: ')[1]);
    const grandchild = Number(lines.find((l) => l.startsWith('INFO: GRANDCHILD ')).split(' ')[2]);
    assert.ok(alive(server) && alive(grandchild));
    assert.equal(mirrorValues(folder), 'https://github.com/\n');

    const [pid] = pidsOf(folder.exe);
    process.kill(pid, 'SIGTERM');
    await waitFor(() => pidsOf(folder.exe).length === 0, 30000, 'the launcher to end');
    assert.ok(!alive(server), 'the server is gone');
    assert.ok(!alive(grandchild), "the server's child is gone");
    assert.equal(mirrorValues(folder), '', 'the mirror is undone');
    assert.ok(!fs.existsSync(path.join(folder.appDir, 'data', 'github-mirror.json')));
    const log = fs.readFileSync(folder.logFile, 'utf8');
    let from = 0;
    for (const step of [
      'signal 15 asks the launcher to quit',
      'exit requested (code 143): running the clean-up',
      '尝试停止铃苑...',
      '已还原全局 git proxy 设置',
      'clean-up finished',
    ]) {
      const at = log.indexOf(step, from);
      assert.ok(at >= 0, `log shows "${step}" in order:\n${log}`);
      from = at;
    }
  });
});
