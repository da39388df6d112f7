// The Settings page in the real launcher: options chosen on the page land in
// the settings file, the runtime section shows this machine's node and git,
// and a Node.js install runs from a loopback mirror with its progress shown.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Select } from 'selenium-webdriver';

import { makeAppFolder, pidsOf, serveNoUpdate, startLauncher, waitFor, waitForBridge } from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');

const NODE_FOLDER = 'node-v22.12.0-linux-x64';
const ARCHIVE = `${NODE_FOLDER}.tar.xz`;

const machine = (program) => execFileSync('sh', ['-c', `command -v ${program}`]).toString().trim();
const firstLine = (program, arg) => execFileSync(program, [arg]).toString().split('\n')[0].trim();

// A Node.js archive of the official layout whose node is this machine's.
function nodeArchive(root) {
  const stage = path.join(root, 'stage');
  const top = path.join(stage, NODE_FOLDER);
  const npmRoot = path.dirname(path.dirname(fs.realpathSync(machine('npm'))));
  fs.mkdirSync(path.join(top, 'bin'), { recursive: true });
  fs.mkdirSync(path.join(top, 'lib/node_modules/npm/bin'), { recursive: true });
  fs.writeFileSync(path.join(top, 'bin/node'), `#!/bin/sh\nexec '${machine('node')}' "$@"\n`, { mode: 0o755 });
  fs.writeFileSync(
    path.join(top, 'lib/node_modules/npm/bin/npm-cli.js'),
    `#!/usr/bin/env node\nrequire('${npmRoot}/lib/cli.js')(process)\n`,
    { mode: 0o755 },
  );
  fs.symlinkSync('../lib/node_modules/npm/bin/npm-cli.js', path.join(top, 'bin/npm'));
  const archive = path.join(root, ARCHIVE);
  execFileSync('tar', ['-cJf', archive, '-C', stage, NODE_FOLDER]);
  return fs.readFileSync(archive);
}

// A loopback Node.js mirror that hands out the archive slowly enough for its
// progress to be seen.
async function startMirror(archive) {
  const sha = crypto.createHash('sha256').update(archive).digest('hex');
  const hits = [];
  const server = http.createServer(async (req, res) => {
    hits.push(req.url);
    if (req.url.endsWith('/v22.12.0/SHASUMS256.txt')) {
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end(`${'0'.repeat(64)}  node-v22.12.0-win-x64.zip\n${sha}  ${ARCHIVE}\n`);
    } else if (req.url.endsWith(`/v22.12.0/${ARCHIVE}`)) {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': archive.length });
      const pieces = 10;
      const size = Math.ceil(archive.length / pieces);
      for (let at = 0; at < archive.length; at += size) {
        res.write(archive.subarray(at, at + size));
        await new Promise((r) => setTimeout(r, 400));
      }
      res.end();
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, hits, base: `http://127.0.0.1:${server.address().port}` };
}

// Every source of the Node.js download is the loopback mirror.
const nodeSources = (base) => Object.fromEntries(
  ['node_mirror_npmmirror', 'node_mirror_aliyun', 'node_mirror_tsinghua', 'node_mirror_huawei', 'node_official']
    .map((key) => [key, base]),
);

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
    mirror = await startMirror(nodeArchive(folder.root));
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
    try {
      await driver?.quit();
    } catch {
      // the application has already ended
    }
    launcher?.driverProcess.kill('SIGKILL');
    for (const pid of pidsOf(folder.exe)) process.kill(pid, 'SIGKILL');
    fs.rmSync(folder.root, { recursive: true, force: true });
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
    assert.ok(mirror.hits.some((hit) => hit.endsWith(ARCHIVE)), 'the archive came from the loopback mirror');
    assert.ok(fs.existsSync(path.join(folder.appDir, 'data', 'node', 'bin', 'node')));
    await waitFor(() => settingsFile()?.useSystemNode === false, 10000, 'useSystemNode false in the settings file');
    assert.equal(settingsFile().lang, 'en-US', 'the earlier choice is kept');
  });
});
