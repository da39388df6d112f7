// The frontend's frame in the real launcher window: it boots on the real
// backend, every entry of the navigation rail leads to its route, the
// language and theme stored in the settings are what the page shows, and a
// close request of the window reaches the page's close guard, which ends the
// launcher when nothing runs. Viewport screenshots go to frontend/test-output/.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import {
  endLauncher, invoke, makeAppFolder, pidsOf, serveNoUpdate, startLauncher, transitionsOver, waitFor, waitForBridge,
} from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');
const outputDir = fileURLToPath(new URL('../../../frontend/test-output/', import.meta.url));

const ROUTES = [
  ['nav-bell', '/bell'],
  ['nav-versions', '/versions'],
  ['nav-extensions', '/extensions'],
  ['nav-resources', '/resources'],
  ['nav-tools', '/tools'],
  ['nav-console', '/console'],
  ['nav-settings', '/settings'],
  ['nav-home', '/'],
];

async function waitForFrame(driver) {
  await waitForBridge(driver);
  await waitFor(() => driver.executeScript('return !!document.querySelector(\'[data-testid="nav-rail"]\')'), 20000,
    'the navigation rail');
}

async function click(driver, testId) {
  await driver.executeScript(`document.querySelector('[data-testid="${testId}"]').click()`);
}

describe('the frame in the real window', () => {
  let folder;
  let launcher;
  let manifests;

  before(async () => {
    folder = makeAppFolder(binary);
    manifests = await serveNoUpdate(folder);
    launcher = await startLauncher(folder);
    await waitForFrame(launcher.driver);
  });

  after(async () => {
    manifests?.close();
    await endLauncher(folder, launcher);
  });

  test('boots on the real backend: settings and both runtime tools answer', async () => {
    const { driver } = launcher;
    assert.equal(await driver.getTitle(), '铃苑启动器');
    const config = await invoke(driver, 'get_app_config');
    assert.equal(config.ok, true, JSON.stringify(config));
    assert.equal(typeof config.value.lang, 'string');
    assert.ok(['light', 'dark', 'auto'].includes(config.value.theme), config.value.theme);

    // This machine's node and git: the answers name a version and a path that exist.
    for (const cmd of ['check_nodejs', 'check_git']) {
      const tool = await invoke(driver, cmd);
      assert.equal(tool.ok, true, `${cmd}: ${JSON.stringify(tool)}`);
      assert.match(tool.value.version, /\d+\.\d+/, cmd);
      assert.ok(fs.existsSync(tool.value.path), `${cmd}: ${tool.value.path}`);
    }
  });

  test('every entry of the navigation rail leads to its route and marks itself', async () => {
    const { driver } = launcher;
    for (const [testId, route] of ROUTES) {
      await click(driver, testId);
      await waitFor(async () => (await driver.executeScript('return location.pathname')) === route, 5000, route);
      const current = await driver.executeScript(
        `return document.querySelector('[data-testid="${testId}"]').getAttribute('aria-current')`);
      assert.equal(current, 'page', route);
    }
  });

  test('the saved language and theme are what the page shows after a reload, in each pairing', async () => {
    const { driver } = launcher;
    fs.mkdirSync(outputDir, { recursive: true });
    const pairs = [
      ['light', 'zh-CN', '铃苑启动器GUI'],
      ['dark', 'zh-CN', '铃苑启动器GUI'],
      ['light', 'en-US', 'MossBell Launcher GUI'],
      ['dark', 'en-US', 'MossBell Launcher GUI'],
    ];
    for (const [theme, lang, appName] of pairs) {
      const config = (await invoke(driver, 'get_app_config')).value;
      const chosen = { ...config, theme, lang };
      assert.deepEqual(await invoke(driver, 'save_app_config', { config: chosen }), { ok: true, value: null });
      // The page starts in the language and theme of its cached copy of the
      // settings, which the Settings page writes after each save.
      await driver.executeScript(
        `localStorage.setItem('app_settings_config_cache', arguments[0]); location.reload()`, JSON.stringify(chosen));
      await waitForFrame(driver);
      const shown = await driver.executeScript(
        `return { name: document.querySelector('[data-testid="app-name"]').textContent,
                  theme: document.documentElement.getAttribute('data-theme'),
                  dark: document.documentElement.classList.contains('dark') }`);
      assert.deepEqual(shown, { name: appName, theme, dark: theme === 'dark' }, `${theme} ${lang}`);
      await waitFor(() => transitionsOver(driver), 5000,
        'the page transition to end');
      const png = await driver.takeScreenshot();
      fs.writeFileSync(path.join(outputDir, `window-frame-${theme}-${lang}.png`), png, 'base64');
    }
  });

  test('a close request reaches the close guard, which ends the launcher when nothing runs', async () => {
    // The window and the driver's session may end before the answer comes back.
    await launcher.driver.executeScript("window.__MOSSBELL__.invoke('plugin:window|close', {})").catch(() => {});
    await waitFor(() => pidsOf(folder.exe).length === 0, 20000, 'the launcher to end');
    const log = fs.readFileSync(folder.logFile, 'utf8');
    let from = 0;
    for (const step of [
      'close request of window main held for the page',
      'exit requested (code 0): running the clean-up',
      'clean-up finished',
    ]) {
      const at = log.indexOf(step, from);
      assert.ok(at >= 0, `log shows "${step}" in order:\n${log}`);
      from = at;
    }
  });
});
