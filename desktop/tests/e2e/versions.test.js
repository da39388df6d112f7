// The versions page in the real launcher window: the releases a loopback
// releases API answers, the versions on disk, the disk scan, a folder
// linked, versions switched to and deleted, and a release installed,
// switched to and deleted again, all through the page's own controls, each
// checked in the settings file and on disk.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { makeReleaseArchive, release, serveArchives, serveRegistry, serveReleases } from './fixtures.js';
import {
  click, endLauncher, exists, invoke, makeAppFolder, script, serveNoUpdate, startLauncher, textOf, waitFor,
  waitForBridge, waitForElement,
} from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');
const run = promisify(execFile);

// The one dependency of the release installed through the page, from a
// loopback registry: the page offers to switch to an installed release only
// once its node_modules folder holds a package.
const PACKAGE = 'left-pad';
const PACKAGE_VERSION = '1.3.0';

const RELEASES = [
  release('1.16.0', '2026-02-14T15:47:53Z'),
  release('1.15.0', '2025-12-28T16:29:48Z'),
  release('1.14.0', '2025-11-22T15:28:06Z'),
];

// An installation as the launcher recognises one: a package.json naming the
// served application, and installed dependencies when asked for.
function makeInstallation(dir, version, { dependencies = true } = {}) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: 'mossbell', version }));
  fs.writeFileSync(path.join(dir, 'server.js'), '// the served application\n');
  if (dependencies) {
    fs.mkdirSync(path.join(dir, 'node_modules', 'express'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'node_modules', 'express', 'index.js'), '');
  }
}

// A scan may end by itself between a look at its cancel button and the click.
const clickIfThere = (driver, selector) =>
  script(driver, 'const el = document.querySelector(arguments[0]); if (el) el.click(); return !!el', selector);
const row = (tag) => `[data-testid="release"][data-tag="${tag}"]`;
const entry = (folder) => `[data-testid="local-entry"][data-path="${folder}"]`;

// The file chooser the page opens is a real GTK dialog: type the path into
// its location entry as a user would and press Enter, again while it stays
// open, since keys sent before the dialog is ready are lost.
async function pickFile(titlePart, file, limitMs = 30000) {
  const deadline = Date.now() + limitMs;
  const chooser = async () => {
    const found = await run('xdotool', ['search', '--onlyvisible', '--name', titlePart]).catch(() => ({ stdout: '' }));
    return found.stdout.trim().split('\n').filter(Boolean)[0];
  };
  await waitFor(chooser, limitMs, `a file chooser titled like "${titlePart}"`);
  for (let id = await chooser(); id; id = await chooser()) {
    if (Date.now() > deadline) throw new Error(`the file chooser "${titlePart}" stays open`);
    await run('xdotool', ['windowfocus', '--sync', id]).catch(() => {});
    await new Promise((r) => setTimeout(r, 500));
    for (const keys of [['key', '--clearmodifiers', 'ctrl+l'], ['key', 'ctrl+a'], ['type', '--delay', '20', file], ['key', 'Return']]) {
      await run('xdotool', keys).catch(() => {});
    }
    await new Promise((r) => setTimeout(r, 1000));
  }
}

describe('the versions page in the real window', () => {
  let folder;
  let launcher;
  let manifests;
  let releases;
  let archives;
  let registry;
  let versionsDir;
  let configFile;
  let foundDir;
  let linkedDir;

  const settings = () => JSON.parse(fs.readFileSync(configFile, 'utf8'));

  before(async () => {
    folder = makeAppFolder(binary);
    versionsDir = path.join(folder.appDir, 'data', 'mossbell');
    configFile = path.join(folder.appDir, 'data', 'config.json');
    makeInstallation(path.join(versionsDir, '1.16.0'), '1.16.0');
    makeInstallation(path.join(versionsDir, '1.15.0'), '1.15.0', { dependencies: false });
    // The scan visits the home folder first; the linked folder lies outside it.
    foundDir = path.join(folder.env.HOME, 'bells', 'spring');
    makeInstallation(foundDir, '1.14.2');
    linkedDir = path.join(folder.root, 'elsewhere', 'MossBell');
    makeInstallation(linkedDir, '1.13.5');

    releases = await serveReleases(RELEASES);
    const packageFile = { name: 'mossbell', version: '1.14.0', private: true, dependencies: { [PACKAGE]: PACKAGE_VERSION } };
    archives = await serveArchives({
      '1.14.0': await makeReleaseArchive(folder.root, '1.14.0', { 'package.json': JSON.stringify(packageFile) }),
    });
    registry = await serveRegistry(path.join(folder.root, 'registry'), PACKAGE, PACKAGE_VERSION);
    folder.env.npm_config_update_notifier = 'false';
    manifests = await serveNoUpdate(folder, {
      mossbell_releases: releases.url, npm_registry_official: registry.url, npm_registry_mirror: registry.url,
    });
    launcher = await startLauncher(folder);
    await waitForBridge(launcher.driver);
    await waitForElement(launcher.driver, '[data-testid="nav-versions"]');
    await click(launcher.driver, '[data-testid="nav-versions"]');
    await waitForElement(launcher.driver, '[data-testid="local-list"]');
  });

  after(async () => {
    manifests?.close();
    releases?.server.close();
    archives?.server.close();
    registry?.server.close();
    await endLauncher(folder, launcher);
  });

  test('shows the releases of the loopback API with what each installed one offers', async () => {
    const { driver } = launcher;
    await click(driver, '#tab-online');
    await waitForElement(driver, row('1.14.0'));
    const tags = await script(driver, `return [...document.querySelectorAll('[data-testid="release"]')].map((e) => e.dataset.tag)`);
    assert.deepEqual(tags, ['1.16.0', '1.15.0', '1.14.0']);
    assert.equal(await textOf(driver, '[data-testid="latest-version"]'), '1.16.0');
    assert.ok(releases.hits.length >= 1);
    assert.equal(releases.hits[0].agent, 'mossBell-launcher');
    // From the versions folder: 1.16.0 is ready, 1.15.0 lacks its dependencies.
    await waitForElement(driver, '#btn-switch-1\\.16\\.0');
    assert.ok(await exists(driver, `${row('1.15.0')} [data-testid="btn-deps"]`));
    assert.ok(await exists(driver, `${row('1.15.0')} [data-testid="btn-delete"]`));
    assert.ok(await exists(driver, '#btn-install-1\\.14\\.0'));
  });

  test('the first scan starts by itself and finds the installation in the home folder', async () => {
    const { driver } = launcher;
    await click(driver, '[data-testid="tab-local"]');
    await waitForElement(driver, entry(foundDir), 60000);
    assert.match(await textOf(driver, entry(foundDir)), /v1\.14\.2/);
    await clickIfThere(driver, '[data-testid="btn-cancel-scan"]');
    await waitForElement(driver, '[data-testid="btn-scan"]', 30000);
    await waitFor(() => settings().localMossbellList?.some((item) => item.path === foundDir), 10000,
      'the found installation in the settings');
    await waitFor(() => settings().hasScannedOnce === true, 10000, 'the first scan remembered in the settings');
  });

  test('a scan started from the page runs until it is cancelled', async () => {
    const { driver } = launcher;
    await click(driver, '[data-testid="btn-scan"]');
    await waitForElement(driver, '[data-testid="global-dialog"].show-modal');
    await click(driver, '[data-testid="dialog-confirm"]');
    await waitForElement(driver, '[data-testid="btn-cancel-scan"]', 10000);
    await new Promise((r) => setTimeout(r, 1500));
    await clickIfThere(driver, '[data-testid="btn-cancel-scan"]');
    await waitForElement(driver, '[data-testid="btn-scan"]', 30000);
    // The scan's last report names how far it got: cancelled, or finished if it was quicker.
    const status = await textOf(driver, '[data-testid="scan-status"]');
    assert.match(status, /(Scan cancelled|Scan finished|扫描已取消|扫描完成)\D*[1-9]\d* /, status);
  });

  test('links a folder by its package.json and switches to it', async () => {
    const { driver } = launcher;
    await click(driver, '[data-testid="btn-import-local"]');
    await pickFile('package.json', path.join(linkedDir, 'package.json'));
    await waitForElement(driver, entry(linkedDir));
    await waitFor(() => settings().localMossbellList?.some((item) => item.path === linkedDir), 10000,
      'the linked folder in the settings');

    await click(driver, `${entry(linkedDir)} [data-testid="btn-switch-local"]`);
    await waitFor(() => settings().mossbell.version.path === linkedDir, 10000, 'the linked folder selected');
    assert.equal(settings().mossbell.version.version, '1.13.5');
    await waitFor(async () => (await textOf(driver, '[data-testid="current-path"]')) === linkedDir, 5000, 'the current card');
    assert.equal(await exists(driver, `${entry(linkedDir)} [data-testid="btn-remove-local"]`), false);
  });

  test('switches to a downloaded version and deletes another one after the confirmation', async () => {
    const { driver } = launcher;
    await click(driver, '#tab-online');
    await waitForElement(driver, '#btn-switch-1\\.16\\.0');
    await click(driver, '#btn-switch-1\\.16\\.0');
    await waitFor(() => settings().mossbell.version.version === '1.16.0' && settings().mossbell.version.path === '', 10000,
      'version 1.16.0 selected');
    await waitFor(async () => (await textOf(driver, '[data-testid="current-version"]')) === '1.16.0', 5000, 'the current card');

    await click(driver, `${row('1.15.0')} [data-testid="btn-delete"]`);
    await waitForElement(driver, '[data-testid="global-dialog"].show-modal');
    await click(driver, '[data-testid="dialog-confirm"]');
    await waitForElement(driver, '[data-testid="version-install-dialog"][data-status="done"]', 20000);
    assert.equal(fs.existsSync(path.join(versionsDir, '1.15.0')), false);
    assert.ok(fs.existsSync(path.join(versionsDir, '1.16.0')));
    const lines = await script(driver,
      `return [...document.querySelectorAll('[data-testid="install-log-line"]')].map((e) => e.textContent)`);
    assert.ok(lines.length >= 3, lines.join('\n'));
    // The installed list is read again: 1.15.0 can now only be installed.
    await waitForElement(driver, '#btn-install-1\\.15\\.0');
    await click(driver, '[data-testid="btn-dialog-close"]');
    await waitForElement(driver, '[data-testid="version-install-dialog"].hidden-modal');
  });

  test('installs a release through the dialog: download, unpacking and npm, then the dialog closes itself', async () => {
    const { driver } = launcher;
    const config = (await invoke(driver, 'get_app_config')).value;
    config.githubProxy = { enable: true, url: archives.prefix };
    assert.deepEqual(await invoke(driver, 'save_app_config', { config }), { ok: true, value: null });

    await click(driver, '#tab-online');
    await click(driver, '#btn-install-1\\.14\\.0');
    await waitForElement(driver, '[data-testid="version-install-dialog"].show-modal');
    await waitForElement(driver, '[data-testid="version-install-dialog"][data-status="done"]', 120000);
    const lines = await script(driver,
      `return [...document.querySelectorAll('[data-testid="install-log-line"]')].map((e) => e.textContent)`);
    const log = lines.join('\n');
    assert.ok(log.includes(archives.prefix), log);
    assert.ok(archives.hits.includes('/https://github.com/MossBell/MossBell/archive/refs/tags/1.14.0.zip'), archives.hits.join('\n'));
    const installed = path.join(versionsDir, '1.14.0');
    assert.equal(JSON.parse(fs.readFileSync(path.join(installed, 'package.json'), 'utf8')).version, '1.14.0');
    assert.ok(fs.existsSync(path.join(installed, 'server.js')));
    assert.ok(fs.existsSync(path.join(installed, 'node_modules', PACKAGE, 'index.js')), registry.hits.join('\n'));
    assert.equal(settings().setupCheckpoint, 'QV_INSTALLED:1.14.0');
    // A finished install closes the dialog by itself, and the release counts as installed.
    await waitForElement(driver, '[data-testid="version-install-dialog"].hidden-modal', 10000);
    await waitFor(async () => !(await exists(driver, '#btn-install-1\\.14\\.0')), 10000, 'the release installed');
  });

  test('switches to the installed release, and deletes it once another version is current', async () => {
    const { driver } = launcher;
    const installed = path.join(versionsDir, '1.14.0');
    await click(driver, '#tab-online');
    await waitForElement(driver, '#btn-switch-1\\.14\\.0:not([disabled])');
    await click(driver, '#btn-switch-1\\.14\\.0');
    await waitFor(() => settings().mossbell.version.version === '1.14.0' && settings().mossbell.version.path === '', 10000,
      'version 1.14.0 selected');
    await waitFor(async () => (await textOf(driver, '[data-testid="current-version"]')) === '1.14.0', 5000, 'the current card');
    assert.equal(await exists(driver, `${row('1.14.0')} [data-testid="btn-delete"]`), false, 'the current version offers no deletion');

    await waitForElement(driver, '#btn-switch-1\\.16\\.0:not([disabled])');
    await click(driver, '#btn-switch-1\\.16\\.0');
    await waitFor(() => settings().mossbell.version.version === '1.16.0', 10000, 'version 1.16.0 selected again');
    await waitForElement(driver, `${row('1.14.0')} [data-testid="btn-delete"]:not([disabled])`);
    await click(driver, `${row('1.14.0')} [data-testid="btn-delete"]`);
    await waitForElement(driver, '[data-testid="global-dialog"].show-modal');
    assert.ok(fs.existsSync(installed), 'nothing is removed before the confirmation');
    await click(driver, '[data-testid="dialog-confirm"]');
    await waitForElement(driver, '[data-testid="version-install-dialog"][data-status="done"]', 20000);
    assert.equal(fs.existsSync(installed), false);
    assert.equal(settings().mossbell.version.version, '1.16.0', 'the selection stays on the current version');
    assert.equal(settings().mossbell.version.path, '');
    await waitForElement(driver, '#btn-install-1\\.14\\.0');
    await click(driver, '[data-testid="btn-dialog-close"]');
    await waitForElement(driver, '[data-testid="version-install-dialog"].hidden-modal');
  });
});
