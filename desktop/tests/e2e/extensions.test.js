// The Extensions page in the real launcher: an installation folder of the
// application folder is the selected version, and extensions are installed
// through the page's dialog: by cloning a repository that a loopback server
// serves over Git's HTTP protocol, and from a ZIP archive dropped onto it.
// They are shown, disabled, repaired and deleted through the page as well.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, until } from 'selenium-webdriver';

import {
  attributeOf, dropFile, endLauncher, invoke, makeAppFolder, serveNoUpdate, startLauncher, textOf,
  transitionsOver, waitFor, waitForBridge,
} from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');
const screenshots = path.resolve('../../../frontend/test-output');

function git(args, cwd) {
  return execFileSync('git', ['-c', 'user.name=T', '-c', 'user.email=t@example.invalid', '-c', 'init.defaultBranch=main', ...args], {
    cwd,
    env: { ...process.env, GIT_CONFIG_NOSYSTEM: '1', GIT_CONFIG_GLOBAL: '/dev/null' },
  }).toString();
}

// A bare repository `<root>/repos/<name>.git` holding one extension; answers its folder.
function makeRepository(root, name, manifest) {
  const work = path.join(root, 'work', name);
  fs.mkdirSync(work, { recursive: true });
  git(['init', '-q', work]);
  fs.writeFileSync(path.join(work, 'manifest.json'), JSON.stringify(manifest));
  fs.writeFileSync(path.join(work, 'index.js'), 'export {};\n');
  git(['add', '.'], work);
  git(['commit', '-qm', 'first'], work);
  const bare = path.join(root, 'repos', `${name}.git`);
  git(['clone', '-q', '--bare', work, bare]);
  return bare;
}

// An extension archive as one is downloaded: its files under one top folder `name`.
function makeExtensionArchive(root, name, manifest) {
  const top = path.join(root, 'zip-stage', name);
  fs.mkdirSync(top, { recursive: true });
  fs.writeFileSync(path.join(top, 'manifest.json'), JSON.stringify(manifest));
  fs.writeFileSync(path.join(top, 'index.js'), 'export {};\n');
  const file = path.join(root, `${name}.zip`);
  execFileSync('bsdtar', ['--format', 'zip', '-cf', file, '-C', path.dirname(top), name]);
  return fs.readFileSync(file);
}

// Git's own HTTP backend behind a loopback server. The launcher clones with
// --depth 1, which Git's plain file-serving ("dumb") protocol cannot answer.
function serveRepositories(projectRoot) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const backend = spawn('git', ['http-backend'], {
      env: {
        ...process.env,
        GIT_PROJECT_ROOT: projectRoot,
        GIT_HTTP_EXPORT_ALL: '1',
        GIT_CONFIG_NOSYSTEM: '1',
        GIT_CONFIG_GLOBAL: '/dev/null',
        PATH_INFO: decodeURIComponent(url.pathname),
        QUERY_STRING: url.search.slice(1),
        REQUEST_METHOD: req.method,
        CONTENT_TYPE: req.headers['content-type'] ?? '',
        HTTP_CONTENT_ENCODING: req.headers['content-encoding'] ?? '',
        HTTP_GIT_PROTOCOL: req.headers['git-protocol'] ?? '',
        REMOTE_ADDR: '127.0.0.1',
      },
    });
    req.pipe(backend.stdin);
    const chunks = [];
    backend.stdout.on('data', (d) => chunks.push(d));
    backend.on('close', () => {
      const out = Buffer.concat(chunks);
      const split = out.indexOf('\r\n\r\n');
      const headers = {};
      let status = 200;
      for (const line of out.subarray(0, split).toString().split('\r\n')) {
        const [name, ...value] = line.split(': ');
        if (name.toLowerCase() === 'status') status = Number.parseInt(value.join(': '), 10);
        else headers[name] = value.join(': ');
      }
      res.writeHead(status, headers);
      res.end(out.subarray(split + 4));
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A downloaded installation with one built-in extension.
function makeVersionFolder(appDir, version) {
  const dir = path.join(appDir, 'data', 'mossbell', version);
  fs.mkdirSync(path.join(dir, 'public/scripts/extensions/gallery'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: 'mossbell', version }));
  fs.writeFileSync(path.join(dir, 'public/scripts/extensions/gallery/manifest.json'), JSON.stringify({ display_name: 'Gallery' }));
  return dir;
}

describe('the extensions page in the window', () => {
  let folder;
  let launcher;
  let repositories;
  let gitRoot;
  let manifests;
  let driver;

  const find = (css) => driver.wait(until.elementLocated(By.css(css)), 20000, `no ${css}`);
  const click = async (css) => {
    const element = await find(css);
    await driver.wait(until.elementIsVisible(element), 10000, `${css} stays hidden`);
    await element.click();
  };
  const row = (id) => `[data-testid="extension-row"][data-id="${id}"]`;
  const rowIds = () => driver.executeScript(
    'return [...document.querySelectorAll(\'[data-testid="extension-row"]\')].map((r) => r.dataset.id)');
  const userExtension = (id) => path.join(folder.appDir, 'data/qv_data/default-user/extensions/third-party', id);
  const settings = () => JSON.parse(fs.readFileSync(path.join(folder.appDir, 'data', 'config.json'), 'utf8'));
  const repositoryAddress = (name) => `http://127.0.0.1:${repositories.address().port}/${name}.git`;

  before(async () => {
    folder = makeAppFolder(binary);
    makeVersionFolder(folder.appDir, '1.12.0');
    gitRoot = path.join(folder.root, 'git');
    makeRepository(gitRoot, 'weather', {
      display_name: 'Weather Widget', version: '1.4.0', author: 'bell', homePage: 'https://example.org/weather',
    });
    repositories = await serveRepositories(path.join(gitRoot, 'repos'));
    manifests = await serveNoUpdate(folder);
    launcher = await startLauncher(folder);
    driver = launcher.driver;
    await waitForBridge(driver);
    const config = await invoke(driver, 'get_app_config');
    assert.equal(config.ok, true, JSON.stringify(config));
    config.value.mossbell.version = { path: '', version: '1.12.0', hasNodeModules: false };
    assert.deepEqual(await invoke(driver, 'save_app_config', { config: config.value }), { ok: true, value: null });
  });

  after(async () => {
    repositories?.close();
    manifests?.close();
    await endLauncher(folder, launcher);
  });

  test('installs by Git through the dialog, lists, disables and deletes the extension', async () => {
    await click('[data-testid="nav-extensions"]');
    await waitFor(async () => (await (await find('[data-testid="selection-version"]')).getText()).includes('1.12.0'), 10000,
      'the selected version');
    await click('[data-testid="switch-show-system"]');
    await waitFor(async () => (await rowIds()).includes('gallery'), 10000, 'the built-in extension');

    await driver.executeScript(
      "window.__gitLines = []; window.__MOSSBELL__.listen('git-install-log', (e) => window.__gitLines.push(e.payload));");
    await click('[data-testid="btn-install"]');
    const url = await find('[data-testid="input-url"]');
    await driver.wait(until.elementIsVisible(url), 10000, 'the Git check never ends');
    await url.sendKeys(repositoryAddress('weather'));
    await click('[data-testid="install-start"]');

    const extensionDir = userExtension('weather');
    await waitFor(async () => (await rowIds()).includes('weather'), 30000, 'the cloned extension in the list');
    await waitFor(async () => !(await (await find('[data-testid="install-dialog"]')).getAttribute('class')).includes('show-modal'),
      5000, 'the install dialog to close');
    await driver.executeScript('return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
    fs.mkdirSync(screenshots, { recursive: true });
    fs.writeFileSync(path.join(screenshots, 'window-extensions.png'), await driver.takeScreenshot(), 'base64');
    const lines = await driver.executeScript('return window.__gitLines');
    assert.ok(lines.some((l) => l.endsWith('√ 克隆并安装成功！')), lines.join('\n'));
    assert.ok(fs.existsSync(path.join(extensionDir, '.git')), 'a clone, not a copy');
    assert.deepEqual((await rowIds()).slice(0, 1), ['weather'], 'the user extension heads the list');
    assert.match(await driver.executeScript(`return document.querySelector('${row('weather')}').textContent`), /Weather Widget[\s\S]*v1\.4\.0[\s\S]*bell/);

    await click(`${row('weather')} [data-testid="switch-enable"]`);
    await waitFor(() => fs.existsSync(path.join(extensionDir, 'manifest.json.disable')), 10000, 'the disabled manifest');
    assert.equal(fs.existsSync(path.join(extensionDir, 'manifest.json')), false);
    assert.equal(await (await find(`${row('weather')} [data-testid="switch-enable"]`)).getAttribute('aria-checked'), 'false');

    await click(`${row('weather')} [data-testid="btn-delete"]`);
    await click('[data-testid="global-dialog"].show-modal [data-testid="dialog-confirm"]');
    await waitFor(() => !fs.existsSync(extensionDir), 10000, 'the extension folder to go');
    await waitFor(async () => !(await rowIds()).includes('weather'), 10000, 'the row to go');
    assert.ok((await rowIds()).includes('gallery'));
  });

  test('installs a dropped ZIP archive, then repairs its Git data through the row\'s repair dialog', async () => {
    // The automatic repair after an install would leave nothing to repair by hand.
    await click('[data-testid="switch-auto-repair"]');
    await waitFor(() => settings().autoRepairGit === false, 10000, 'the automatic repair switched off');

    // The archive names the repository it came from; the repair fetches from there.
    const manifest = { display_name: 'Forecast', version: '0.3.0', author: 'moss', homePage: repositoryAddress('forecast') };
    const bare = makeRepository(gitRoot, 'forecast', manifest);
    const archive = makeExtensionArchive(folder.root, 'forecast', manifest);
    await click('[data-testid="btn-install"]');
    // A pointer click lands where the button is: not while the dialog still grows into place.
    await find('[data-testid="install-dialog"].show-modal');
    await waitFor(() => transitionsOver(driver), 5000, 'the install dialog in place');
    await click('[data-testid="mode-offline"]');
    await find('[data-testid="install-dialog"] [data-testid="drop-zone"]');
    await dropFile(driver, '[data-testid="install-dialog"] [data-testid="drop-zone"]', 'forecast-0.3.0.zip', archive);
    await waitFor(async () => (await attributeOf(driver, '[data-testid="single-status"]', 'data-status')) === 'valid',
      10000, 'the dropped archive verified');
    assert.match(await textOf(driver, '[data-testid="single-status"]'), /Forecast.*0\.3\.0.*moss/);
    await click('[data-testid="install-start"]');

    const extensionDir = userExtension('forecast');
    await waitFor(async () => (await rowIds()).includes('forecast'), 30000, 'the installed archive in the list');
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(extensionDir, 'manifest.json'), 'utf8')), manifest);
    assert.equal(fs.readFileSync(path.join(extensionDir, 'index.js'), 'utf8'), 'export {};\n');
    assert.equal(fs.existsSync(path.join(extensionDir, '.git')), false, 'no repair ran with the switch off');
    assert.match(await textOf(driver, row('forecast')), /Forecast.*v0\.3\.0.*moss/);
    await waitFor(async () => !(await (await find('[data-testid="install-dialog"]')).getAttribute('class')).includes('show-modal'),
      5000, 'the install dialog to close');

    await click(`${row('forecast')} [data-testid="btn-repair"]`);
    await find('[data-testid="repair-dialog"].show-modal');
    await waitFor(async () => (await attributeOf(driver, '[data-testid="repair-dialog"]', 'data-result')) === 'success',
      30000, 'the repair to end');
    assert.equal(await textOf(driver, '[data-testid="repair-title"]'), '修复自动更新 · Forecast');
    const origin = git(['config', '--get', 'remote.origin.url'], extensionDir).trim();
    assert.equal(origin, manifest.homePage);
    assert.equal(git(['rev-parse', 'refs/remotes/origin/main'], extensionDir), git(['rev-parse', 'main'], bare),
      'the repository\'s commit fetched');
    // A successful repair closes its dialog by itself; the folder now has its Git data.
    await waitFor(async () => (await attributeOf(driver, '[data-testid="repair-dialog"]', 'class')).includes('hidden-modal'),
      10000, 'the repair dialog to close');
    await waitFor(async () => !(await driver.executeScript(
      `return !!document.querySelector('${row('forecast')} [data-testid="btn-repair"]')`)), 10000, 'the repair button to go');
  });
});
