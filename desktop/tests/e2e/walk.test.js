// The one-click setup walked in the real launcher, from an empty folder on a
// machine without Node.js: Node.js comes from a loopback mirror, the newest
// release from a loopback releases API and accelerator, its dependency from a
// loopback registry, and the server the walk starts serves the desktop
// window's page. Then the server is stopped, the launcher closed through its
// title bar, and started again on the same folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import {
  makeReleaseArchive, nodeArchive, nodeSources, release, serveArchives, serveRegistry, serveReleases, startNodeMirror,
} from './fixtures.js';
import {
  alive, answerDialog, attributeOf, chooseLaunchMode, chooseLook, click, endLauncher, exists, freePort, invoke,
  makeAppFolder, pidsOf, script, serveNoUpdate, startLauncher, textOf, waitFor, waitForBridge, waitForElement,
  windowsTitled,
} from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');

const TAG = '1.17.2';
const DEPENDENCY = 'walk-bell-dep';
const PAGE_TITLE = 'Walk Bell Page';
const RELEASES = [release(TAG, '2026-03-01T10:00:00Z'), release('1.16.0', '2026-02-14T15:47:53Z')];

// The release's server: it listens on the test's port, serves one page and
// notes every request in a file, then prints the lines a real server prints
// once it is ready.
const serverScript = (port, hitsFile) => `'use strict';
const fs = require('node:fs');
const http = require('node:http');
require('${DEPENDENCY}');
http.createServer((req, res) => {
  fs.appendFileSync(${JSON.stringify(hitsFile)}, req.url + '\\n');
  res.writeHead(200, { 'content-type': 'text/html' });
  res.end('<!doctype html><title>${PAGE_TITLE}</title><h1>${PAGE_TITLE}</h1>');
}).listen(${port}, '127.0.0.1', () => {
  console.log('MossBell is listening on IPv4: 127.0.0.1:${port}');
  console.log('Go to: http://127.0.0.1:${port}/ to open MossBell');
});
`;

// A search path with everything of this machine's but Node.js, so that the
// launcher finds no Node.js of the system and installs its own.
function pathWithoutNode(root) {
  const bin = path.join(root, 'bin');
  fs.mkdirSync(bin);
  const hidden = new Set(['node', 'nodejs', 'npm', 'npx', 'corepack']);
  for (const name of fs.readdirSync('/usr/bin')) {
    if (!hidden.has(name)) fs.symlinkSync(path.join('/usr/bin', name), path.join(bin, name));
  }
  return [bin, '/usr/sbin', '/sbin'].join(':');
}

// The processes running the installed release's server.js.
function serverPids(installDir) {
  const script = path.join(installDir, 'server.js');
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      const cwd = fs.readlinkSync(`/proc/${entry}/cwd`);
      if (alive(entry) && args.some((a) => a === script || (a === 'server.js' && cwd === installDir))) out.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return out;
}

// An empty application folder and every outside service on loopback. The
// system's language is of a Chinese region, whose fresh settings switch the
// accelerator and the domestic npm registry on.
async function prepareWalk() {
  const folder = makeAppFolder(binary);
  Object.assign(folder.env, {
    PATH: pathWithoutNode(folder.root),
    LANGUAGE: 'zh_CN',
    LC_ALL: '',
    LC_MESSAGES: '',
    GIT_CONFIG_GLOBAL: path.join(folder.root, 'gitconfig'),
    GIT_CONFIG_NOSYSTEM: '1',
  });
  const port = await freePort();
  const hitsFile = path.join(folder.root, 'page-hits');
  const archive = await makeReleaseArchive(folder.root, TAG, {
    'package.json': JSON.stringify({ name: 'mossbell', version: TAG, private: true, dependencies: { [DEPENDENCY]: '1.0.0' } }),
    'server.js': serverScript(port, hitsFile),
  });
  const services = {
    mirror: await startNodeMirror(nodeArchive(folder.root)),
    releases: await serveReleases(RELEASES),
    archives: await serveArchives({ [TAG]: archive }),
    registry: await serveRegistry(folder.root, DEPENDENCY, '1.0.0'),
  };
  const prefix = services.archives.prefix;
  services.manifests = await serveNoUpdate(folder, {
    ...nodeSources(services.mirror.base),
    mossbell_releases: services.releases.url,
    accelerator_default: prefix,
    accelerator_second: prefix,
    accelerator_fallback_3: prefix,
    accelerator_fallback_4: prefix,
    accelerator_fallback_5: prefix,
    accelerator_list: prefix.slice(0, -1),
    npm_registry_mirror: services.registry.url,
    npm_registry_official: services.registry.url,
  });
  const data = path.join(folder.appDir, 'data');
  return {
    folder,
    services,
    hitsFile,
    data,
    installDir: path.join(data, 'mossbell', TAG),
    settings: () => JSON.parse(fs.readFileSync(path.join(data, 'config.json'), 'utf8')),
  };
}

function closeAll(walk) {
  for (const service of Object.values(walk?.services ?? {})) (service.server ?? service).close();
}

// Records, from the first moment, every route the page shows and every
// message of the automation indicator, each once, in order.
const RECORDER = `
  window.__walk = { routes: [], messages: [] };
  const note = (list, value) => { if (value && list[list.length - 1] !== value) list.push(value); };
  const look = () => {
    note(window.__walk.routes, location.pathname + location.search);
    const capsule = document.querySelector('[data-testid="one-click-capsule"]');
    note(window.__walk.messages, capsule ? capsule.textContent.replace(/\\s+/g, ' ').trim() : '(none)');
  };
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  look();`;

async function openHome(driver) {
  await click(driver, '[data-testid="nav-home"]');
  await waitForElement(driver, '[data-testid="main-action"]:not([disabled])');
}

const SHOTS = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'test-output');

// The viewport as it is now, after two frames have been drawn.
async function shoot(driver, name) {
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
  fs.mkdirSync(SHOTS, { recursive: true });
  fs.writeFileSync(path.join(SHOTS, `${name}.png`), await driver.takeScreenshot(), 'base64');
}

// Home in both themes and both languages, each picked on the Settings page;
// the light Chinese look, which the checks read, is picked again at the end.
async function shootHomeLooks(driver, state) {
  for (const theme of ['light', 'dark']) {
    for (const lang of ['zh-CN', 'en-US']) {
      await chooseLook(driver, theme, lang);
      await openHome(driver);
      // The main button is the state shown; it lies below the fold of the window.
      await script(driver, 'document.querySelector(\'[data-testid="main-action"]\').scrollIntoView({ block: "end" })');
      await shoot(driver, `window-home-${state}-${theme}-${lang}`);
    }
  }
  await chooseLook(driver, 'light', 'zh-CN');
  await openHome(driver);
}

async function openLauncher(walk) {
  const launcher = await startLauncher(walk.folder);
  await waitForBridge(launcher.driver);
  // The walk's pauses are there for a watching user, not for a test.
  await script(launcher.driver, 'window.__MOSSBELL_PAUSE_SCALE__ = 0;');
  return launcher;
}

// Follows the walk from the Settings step until the console shows the server
// running and the indicator has gone, and checks what each step left on disk.
async function followWalkToRunning(driver, walk) {
  try {
    await waitForElement(driver, '[data-testid="one-click-capsule"]', 20000);
    await waitFor(async () => (await attributeOf(driver, '[data-testid="console-state"]', 'data-state')) === '2', 120000,
      'the console to show the server running');
  } catch (error) {
    // Where the walk stopped says more than the time-out.
    const seen = await script(driver, 'return window.__walk').catch(() => null);
    const log = fs.existsSync(walk.folder.logFile) ? fs.readFileSync(walk.folder.logFile, 'utf8').split('\n').slice(-30) : [];
    error.message += `\nroutes: ${seen?.routes.join(' → ')}\nmessages:\n${seen?.messages.join('\n')}\nlog:\n${log.join('\n')}`;
    throw error;
  }
  await waitFor(async () => !(await exists(driver, '[data-testid="one-click-capsule"]')), 20000, 'the indicator to end');
  const seen = await script(driver, 'return window.__walk');

  const steps = ['/settings?action=one_click_setup', '/versions?action=one_click_setup_qv', '/console?action=one_click_start'];
  const order = steps.map((step) => seen.routes.indexOf(step));
  assert.ok(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1])), `the steps in order: ${seen.routes.join(' → ')}`);
  await waitFor(async () => (await driver.getCurrentUrl()) === 'app://localhost/console', 10000,
    'the console step to clear its query');

  assert.ok(fs.existsSync(path.join(walk.data, 'node', 'bin', 'node')), 'Node.js installed into data/node');
  assert.ok(walk.services.mirror.hits.some((hit) => hit.endsWith('.tar.xz')), 'Node.js came from the mirror');
  assert.ok(walk.services.archives.hits.includes(`/https://github.com/MossBell/MossBell/archive/refs/tags/${TAG}.zip`),
    walk.services.archives.hits.join('\n'));
  assert.ok(fs.existsSync(path.join(walk.installDir, 'node_modules', DEPENDENCY, 'index.js')), 'the dependency installed');
  assert.ok(walk.services.registry.hits.some((hit) => hit.endsWith('.tgz')), 'the dependency came from the registry');
  const settings = walk.settings();
  assert.equal(settings.setupCheckpoint, 'DONE');
  assert.equal(settings.initialSetupCompleted, true);
  assert.equal(settings.mossbell.version.version, TAG);
  assert.ok(serverPids(walk.installDir).length > 0, 'the server runs');
  return seen;
}

describe('the one-click setup from the Home page', () => {
  let walk;
  let launcher;

  before(async () => {
    walk = await prepareWalk();
  });

  after(async () => {
    closeAll(walk);
    await endLauncher(walk.folder, launcher, { quit: false });
  });

  test('walks Settings, Versions and Console by itself, opens the desktop window, then stops and closes', async () => {
    launcher = await openLauncher(walk);
    const { driver } = launcher;
    assert.equal((await invoke(driver, 'get_app_config')).value.githubProxy.enable, true,
      'a Chinese region switches the accelerator on');
    // The one choice made before: the server's page opens in a window of the launcher.
    await chooseLaunchMode(driver, 'desktop');
    await openHome(driver);
    assert.equal(await attributeOf(driver, '[data-testid="main-action"]', 'data-action'), 'oneClickSetup');
    assert.equal(await textOf(driver, '[data-testid="main-action-label"]'), '一键安装并启动');
    assert.equal(await textOf(driver, '[data-testid="node-version"]'), '未安装');
    await shootHomeLooks(driver, 'fresh');
    await script(driver, RECORDER);
    await click(driver, '[data-testid="main-action"]');
    await waitForElement(driver, '[data-testid="one-click-capsule"]');
    await shoot(driver, 'window-walk-in-progress');

    const seen = await followWalkToRunning(driver, walk);
    const messages = seen.messages.join('\n');
    for (const text of ['正在检测并安装 Node.js 环境...', 'Node.js 安装成功，即将下载铃苑本体...', `准备下载铃苑 ${TAG}...`,
      '下载成功，准备启动...', `已切换到版本 ${TAG}`, '正在启动铃苑...', '铃苑已启动！享受你的旅程吧。']) {
      assert.ok(messages.includes(text), `the indicator said "${text}":\n${messages}`);
    }

    // The desktop window is a real window of its own, showing the server's page.
    await waitFor(async () => (await windowsTitled('MossBell Desktop')).length > 0, 20000, 'the desktop window');
    await waitFor(() => fs.existsSync(walk.hitsFile) && fs.readFileSync(walk.hitsFile, 'utf8').split('\n').includes('/'),
      20000, 'the desktop window to load the page');

    await click(driver, '[data-testid="console-stop"]');
    await waitFor(async () => (await attributeOf(driver, '[data-testid="console-state"]', 'data-state')) === '3', 20000,
      'the console to show the server stopped');
    await waitFor(() => serverPids(walk.installDir).length === 0, 20000, 'no server process left');

    // Nothing runs any more: the close guard asks nothing and the launcher ends.
    await click(driver, '[data-testid="btn-close"]').catch(() => {});
    await waitFor(() => pidsOf(walk.folder.exe).length === 0, 20000, 'the launcher to end');
    launcher.driverProcess.kill('SIGKILL');
  });

  test('started again on the same folder: nothing running, the installed state on Home', async () => {
    assert.deepEqual(pidsOf(walk.folder.exe), [], 'the first run has ended');
    launcher = await openLauncher(walk);
    const { driver } = launcher;
    await waitForElement(driver, '[data-testid="main-action"]:not([disabled])');
    assert.equal(await attributeOf(driver, '[data-testid="main-action"]', 'data-action'), 'start');
    assert.equal(await exists(driver, '[data-testid="resume-banner"]'), false);
    await waitFor(async () => (await textOf(driver, '[data-testid="bell-version"]')) === TAG, 10000, 'the version on Home');
    const node = await textOf(driver, '[data-testid="node-version"]');
    assert.equal(node, process.version);
    assert.equal(await exists(driver, '[data-testid="one-click-capsule"]'), false);
    await shootHomeLooks(driver, 'installed');

    await click(driver, '[data-testid="nav-console"]');
    await waitForElement(driver, '[data-testid="console-state"]');
    assert.equal(await attributeOf(driver, '[data-testid="console-state"]', 'data-state'), '0');
    assert.deepEqual(await invoke(driver, 'check_mossbell_status'), { ok: true, value: false });
    assert.deepEqual(serverPids(walk.installDir), []);
  });
});

describe('the one-click setup entered at the Settings page', () => {
  let walk;
  let launcher;

  before(async () => {
    walk = await prepareWalk();
  });

  after(async () => {
    closeAll(walk);
    await endLauncher(walk.folder, launcher);
  });

  test('runs to a ready server; closing the launcher then asks, stops the server and ends', async () => {
    launcher = await openLauncher(walk);
    const { driver } = launcher;
    await waitForElement(driver, '[data-testid="main-action"]:not([disabled])');
    await script(driver, RECORDER);
    // As a link to the step would: the router takes the new address.
    await script(driver, `history.pushState({}, '', '/settings?action=one_click_setup');
                          window.dispatchEvent(new PopStateEvent('popstate'));`);

    const seen = await followWalkToRunning(driver, walk);
    assert.ok(seen.messages.join('\n').includes('铃苑已启动！享受你的旅程吧。'), seen.messages.join('\n'));

    // The server runs: the close guard's question, answered as a user would.
    const ended = waitFor(() => pidsOf(walk.folder.exe).length === 0, 30000, 'the launcher to end');
    await click(driver, '[data-testid="btn-close"]');
    await answerDialog('确认退出', 'Return', ended);
    assert.deepEqual(serverPids(walk.installDir), [], 'the server went with the launcher');
  });
});
