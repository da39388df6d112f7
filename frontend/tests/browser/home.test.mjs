// The Home page in each of its states, on the fake bridge.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { screenshot, startHarness } from './harness.mjs';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => harness?.stop());

const baseConfig = {
  lang: 'zh-CN', theme: 'light', rememberWindowPosition: true, windowPosition: null,
  githubProxy: { enable: false, url: 'https://gh-proxy.example/' },
  mossbell: { version: { path: '', version: '', hasNodeModules: false } },
  npmRegistry: 'https://registry.npmjs.org/', localMossbellList: [], scanCpuCores: null,
  initialSetupCompleted: false, enableAnimations: true, hasScannedOnce: false, autoRepairGit: true,
  setupCheckpoint: null, useSystemNode: true, useSystemGit: true, launchMode: 'normal', dataMode: 'global',
  networkProxy: { mode: 'none', host: '127.0.0.1', port: 7890 },
};
const installed = { path: '/opt/mossbell/1.2.0', version: '1.2.0', hasNodeModules: true };
const noNode = { version: '', path: '', source: 'none' };

function world(config, extra = {}) {
  return { config: { ...baseConfig, ...config }, ...extra };
}

// No cached settings unless a test gives them: the language is the browser's.
async function openHome(w, storage = {}) {
  const page = await harness.open('/', { world: w, storage, locale: 'zh-CN' });
  await page.waitForSelector('[data-testid="main-action"]:not([disabled])');
  return page;
}

const calls = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c), cmd);

describe('the Home page', () => {
  test('first start: no banner, the one-click button leads to the Settings step', async () => {
    const page = await openHome(world({}, { node: noNode }));
    assert.equal(await page.getAttribute('[data-testid="main-action"]', 'data-action'), 'oneClickSetup');
    assert.equal(await page.textContent('[data-testid="main-action-label"]'), '一键安装并启动');
    assert.equal(await page.isVisible('[data-testid="resume-banner"]'), false);
    assert.equal(await page.textContent('[data-testid="node-version"]'), '未安装');
    assert.equal(await page.textContent('[data-testid="launcher-version"]'), '1.0.8');
    await screenshot(page, 'home-first-start-light-zh');
    await page.click('[data-testid="main-action"]');
    await page.waitForURL(/\/settings\?action=one_click_setup$/);
    await page.close();
  });

  test('Node.js missing with a version known: the install button leads to the Node.js install', async () => {
    const page = await openHome(world({ mossbell: { version: installed } }, {
      node: noNode, installedVersions: [{ version: '1.2.0', hasNodeModules: true, isLink: false }],
    }));
    assert.equal(await page.getAttribute('[data-testid="main-action"]', 'data-action'), 'installNode');
    assert.equal(await page.textContent('[data-testid="bell-version"]'), '1.2.0');
    // The install stays underway: the test ends once it has started.
    await page.evaluate(() => window.__fake.on('install_nodejs', () => new Promise(() => {})));
    await page.click('[data-testid="main-action"]');
    // The Settings page takes the request and starts the Node.js install.
    await page.waitForFunction(() => window.__fake.names().includes('install_nodejs'));
    assert.equal(new URL(page.url()).pathname, '/settings');
    await page.close();
  });

  test('an interrupted setup: the banner names the step, resumes there, and ignoring clears it', async () => {
    const page = await openHome(world({ setupCheckpoint: 'GIT_DONE' }, { node: noNode }));
    assert.equal(await page.textContent('[data-testid="resume-step"]'),
      '检测到上次自动化安装未完成，当前进度: 正在检测并安装 Node.js 环境...');
    await screenshot(page, 'home-resume-light-zh');
    await page.click('[data-testid="resume-go"]');
    await page.waitForURL(/\/settings\?action=one_click_setup$/);
    await page.close();

    const later = await openHome(world({ setupCheckpoint: 'QV_INSTALLED:v1.2.0', lang: 'zh-CN' }, { node: noNode }));
    // A background change made while the page is open survives the ignore.
    await later.evaluate(() => (window.__fake.world.config.theme = 'dark'));
    await later.click('[data-testid="resume-ignore"]');
    await later.waitForSelector('[data-testid="resume-banner"]', { state: 'detached' });
    const [saved] = (await calls(later, 'save_app_config')).slice(-1);
    assert.equal(saved.config.setupCheckpoint, null);
    assert.equal(saved.config.theme, 'dark');
    await later.close();
  });

  test('a leftover checkpoint with an installation is cleared and the setup marked done', async () => {
    const page = await openHome(world({ setupCheckpoint: 'NODE_DONE', mossbell: { version: installed } }, {
      installedVersions: [{ version: '1.2.0', hasNodeModules: true, isLink: false }],
    }));
    assert.equal(await page.isVisible('[data-testid="resume-banner"]'), false);
    const saves = await calls(page, 'save_app_config');
    assert.equal(saves.length, 1);
    assert.equal(saves[0].config.setupCheckpoint, null);
    assert.equal(saves[0].config.initialSetupCompleted, true);
    assert.equal(await page.getAttribute('[data-testid="main-action"]', 'data-action'), 'start');
    await page.close();
  });

  test('start goes to the console and starts; the server then offers its address and a stop', async () => {
    const page = await openHome(world({ initialSetupCompleted: true, mossbell: { version: installed } }, {
      installedVersions: [{ version: '1.2.0', hasNodeModules: true, isLink: false }],
    }));
    await page.click('[data-testid="main-action"]');
    await page.waitForURL(/\/console$/);
    await page.waitForFunction(() => window.__fake.names().includes('start_mossbell'));
    await page.evaluate(() => window.__fake.emit('process-log', 'MossBell is listening on: http://127.0.0.1:8000/'));
    await page.click('[data-testid="nav-home"]');
    await page.waitForSelector('[data-testid="main-action"][data-action="stop"]');
    await page.click('[data-testid="visit-bell"]');
    assert.deepEqual((await calls(page, 'plugin:opener|open_url')).at(-1), { url: 'http://127.0.0.1:8000' });
    await page.close();
  });

  test('the version "unknown" reads as the unknown-version text; folder buttons ask the backend', async () => {
    const page = await openHome(world({ mossbell: { version: { ...installed, version: 'unknown' } } }));
    assert.equal(await page.textContent('[data-testid="bell-version"]'), '未知版本');
    await page.click('[data-testid="folder-node"]');
    await page.click('[data-testid="folder-logs"]');
    assert.deepEqual(await calls(page, 'open_directory'), [
      { dirType: 'node', customPath: '/usr/bin/node' },
      { dirType: 'logs', customPath: null },
    ]);
    // The global extension folder needs an installation; the user folder is opened.
    await page.click('[data-testid="folder-extension"]');
    await page.click('[data-testid="dialog-confirm"]');
    await page.waitForFunction(() => window.__fake.names().includes('open_extension_folder'));
    assert.equal((await calls(page, 'open_extension_folder'))[0].scope, 'user');
    await page.close();
  });

  test('screenshots in both themes and both languages', async () => {
    for (const theme of ['light', 'dark']) {
      for (const lang of ['zh-CN', 'en-US']) {
        const w = world({ theme, lang, initialSetupCompleted: true, mossbell: { version: installed } });
        const page = await openHome(w, { app_settings_config_cache: JSON.stringify(w.config) });
        await page.waitForFunction(() => document.getAnimations().length === 0);
        await screenshot(page, `home-${theme}-${lang}`);
        await page.close();
      }
    }
  });
});
