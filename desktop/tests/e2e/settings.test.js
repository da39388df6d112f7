// The Settings page in the real launcher: options chosen on the page land in
// the settings file, the runtime section shows this machine's node and git,
// and a Node.js install runs from a loopback mirror with its progress shown.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Select } from 'selenium-webdriver';

import { NODE_ARCHIVE, nodeArchive, nodeSources, startNodeMirror } from './fixtures.js';
import { endLauncher, makeAppFolder, serveNoUpdate, startLauncher, waitFor, waitForBridge } from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');

const machine = (program) => execFileSync('sh', ['-c', `command -v ${program}`]).toString().trim();
const firstLine = (program, arg) => execFileSync(program, [arg]).toString().split('\n')[0].trim();

describe('the Settings page in the launcher', () => {
  let folder;
  let mirror;
  let manifests;
  let launcher;
  let driver;

  const byTestId = (id) => driver.findElement(By.css(`[data-testid="${id}"]`));
  const textOf = (id) => driver.executeScript(
    `const e = document.querySelector('[data-testid="${id}"]'); return e ? e.textContent.replace(/\\s+/g, ' ').trim() : null;`,
  );
  const settingsFile = () => {
    try {
      return JSON.parse(fs.readFileSync(path.join(folder.appDir, 'data', 'config.json'), 'utf8'));
    } catch {
      return null;
    }
  };

  before(async () => {
    folder = makeAppFolder(binary);
    // Slow enough for the install's progress to be seen.
    mirror = await startNodeMirror(nodeArchive(folder.root), { pieceDelayMs: 400 });
    manifests = await serveNoUpdate(folder, nodeSources(mirror.base));
    launcher = await startLauncher(folder);
    driver = launcher.driver;
    await waitForBridge(driver);
    await driver.executeScript("location.href = 'app://localhost/settings'");
    await waitFor(async () => (await driver.getCurrentUrl()) === 'app://localhost/settings', 10000, 'the Settings page');
    await waitForBridge(driver);
    await waitFor(
      () => driver.executeScript(
        `return !!document.querySelector('[data-testid="settings-general"]')
           && !document.querySelector('[data-testid="settings-loading"]')`,
      ),
      20000,
      'the settings to load',
    );
  });

  after(async () => {
    mirror?.server.close();
    manifests?.close();
    await endLauncher(folder, launcher);
  });

  test('the language and the theme chosen on the page are in the settings file', async () => {
    await new Select(await byTestId('language')).selectByValue('en-US');
    await new Select(await byTestId('theme')).selectByValue('dark');
    const saved = await waitFor(() => {
      const config = settingsFile();
      return config?.lang === 'en-US' && config.theme === 'dark' ? config : null;
    }, 10000, 'lang and theme in data/config.json');
    assert.equal(saved.launchMode, 'normal', 'the rest of the record is as it was');
    assert.equal(await textOf('page-title'), 'Settings');
    assert.equal(await driver.executeScript('return document.documentElement.dataset.theme'), 'dark');
  });

  test("the runtime section shows this machine's node and git", async () => {
    const nodeVersion = firstLine(machine('node'), '--version');
    const gitVersion = firstLine('git', '--version').replace(/^git version /, '');
    await waitFor(async () => (await textOf('node-version'))?.includes(nodeVersion), 15000, 'the node version');
    assert.equal(await textOf('node-version'), `Current Version: ${nodeVersion} (System)`);
    assert.match(await textOf('node-path'), new RegExp(`^Path: .*/node$`));
    await waitFor(async () => (await textOf('git-version'))?.includes(gitVersion), 15000, 'the git version');
    assert.equal(await textOf('git-version'), `Current Version: ${gitVersion} (System)`);
    assert.match(await textOf('git-path'), /^Path: .*\/git$/);
  });

  test('a Node.js install from the mirror shows its progress, then the own copy is in use', async () => {
    await driver.executeScript("document.getElementById('node-settings').scrollIntoView()");
    await byTestId('btn-install-node').click();
    const seen = new Set();
    const logs = new Set();
    await waitFor(async () => {
      const [percent, log] = await Promise.all([textOf('install-progress-percent'), textOf('install-progress-log')]);
      if (percent) seen.add(percent);
      if (log) logs.add(log);
      return (await textOf('node-version'))?.includes('(Built-in)');
    }, 60000, 'the install to end with the own copy in use');

    const partial = [...seen].filter((p) => p !== '0%' && p !== '100%');
    assert.ok(partial.length > 0, `a percentage between 0 and 100 was shown: ${[...seen]}`);
    assert.ok([...logs].some((l) => l.startsWith('Downloaded:')), `the download lines were shown: ${[...logs]}`);
    assert.equal(await textOf('node-version'), `Current Version: ${firstLine(machine('node'), '--version')} (Built-in)`);
    await waitFor(async () => (await textOf('npm-version'))?.endsWith('(Built-in)'), 15000, "the own copy's npm");
    assert.ok(mirror.hits.some((hit) => hit.endsWith(NODE_ARCHIVE)), 'the archive came from the loopback mirror');
    assert.ok(fs.existsSync(path.join(folder.appDir, 'data', 'node', 'bin', 'node')));
    await waitFor(() => settingsFile()?.useSystemNode === false, 10000, 'useSystemNode false in the settings file');
    assert.equal(settingsFile().lang, 'en-US', 'the earlier choice is kept');
  });
});
