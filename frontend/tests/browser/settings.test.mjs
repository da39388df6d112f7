import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { allowPageErrors, screenshot, startHarness } from './harness.mjs';

let harness;

before(async () => {
  harness = await startHarness();
});
after(async () => harness?.stop());

const cache = (config) => ({ app_settings_config_cache: JSON.stringify(config) });

// The page asks the backend for a few facts the shared fake does not know;
// they are scripted on the home page first, then the page is entered the way
// the router enters it (with the query the other pages send).
async function openSettings({ world = {}, config = {}, storage = {}, colorScheme, query = '', pauseScale, script } = {}) {
  const page = await harness.open('/', { world, storage, colorScheme });
  await page.evaluate(({ scale, config }) => {
    const f = window.__fake;
    Object.assign(f.world.config, config);
    f.on('get_system_cpu_cores', () => 8);
    f.on('is_elevated', () => false);
    f.on('check_npm', () => ({ version: '10.9.0', path: '/usr/lib/node_modules/npm/bin/npm-cli.js', source: 'system' }));
    f.on('check_nodejs_both', () => ({ system: f.world.node, local: null }));
    f.on('check_git_both', () => ({ system: f.world.git, local: null }));
    if (scale !== undefined) window.__MOSSBELL_PAUSE_SCALE__ = scale;
  }, { scale: pauseScale, config });
  if (script) await page.evaluate(script);
  await page.evaluate((to) => {
    history.pushState(null, '', to);
    dispatchEvent(new PopStateEvent('popstate'));
  }, `/settings${query}`);
  await page.waitForSelector('[data-testid="settings-general"]');
  await page.waitForFunction(() => !document.querySelector('[data-testid="settings-loading"]'));
  await page.waitForFunction(() => window.__fake.names().includes('check_git_both'));
  return page;
}

const saves = (page) => page.evaluate(() => window.__fake.callsOf('save_app_config').map((a) => a.config));
const stored = (page) => page.evaluate(() => window.__fake.world.config);

async function waitForSaves(page, count) {
  await page.waitForFunction((n) => window.__fake.callsOf('save_app_config').length >= n, count, { timeout: 5000 });
  await page.waitForTimeout(300); // a second save would have started by now
  return saves(page);
}

const toastTexts = (page) => page.$$eval('[data-sonner-toast]', (list) => list.map((t) => t.textContent.trim()));

describe('the Settings page in a browser', () => {
  test('each option is saved once per change and reads back on the next visit', async () => {
    const page = await openSettings();
    const changes = [
      ['scanCpuCores', 4, () => page.selectOption('[data-testid="scan-cpu-cores"]', { label: '4' })],
      ['launchMode', 'desktop', () => page.click('[data-testid="launch-mode-desktop"]')],
      ['launchMode', 'debug', () => page.click('[data-testid="launch-mode-debug"]')],
      ['dataMode', 'local', () => page.selectOption('[data-testid="data-mode"]', 'local')],
      ['theme', 'dark', () => page.selectOption('[data-testid="theme"]', 'dark')],
      ['rememberWindowPosition', false, () => page.click('[data-testid="remember-window"]')],
      ['enableAnimations', false, () => page.click('[data-testid="animations"]')],
      ['npmRegistry', 'https://repo.huaweicloud.com/repository/npm/', () =>
        page.selectOption('[data-testid="npm-registry"]', { label: '华为源' })],
      ['lang', 'en-US', () => page.selectOption('[data-testid="language"]', 'en-US')],
    ];
    for (const [index, [field, value, change]] of changes.entries()) {
      await change();
      const all = await waitForSaves(page, index + 1);
      assert.equal(all.length, index + 1, `one save for ${field}`);
      assert.deepEqual(all.at(-1)[field], value, field);
    }
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    assert.equal(await page.textContent('[data-testid="page-title"]'), 'Settings');

    await page.click('[data-testid="nav-home"]');
    await page.click('[data-testid="nav-settings"]');
    await page.waitForSelector('[data-testid="settings-general"]');
    await page.waitForFunction(() => window.__fake.callsOf('get_app_config').length >= 2);
    const shown = await page.evaluate(() => ({
      scanCpuCores: document.querySelector('[data-testid="scan-cpu-cores"]').selectedOptions[0].text,
      dataMode: document.querySelector('[data-testid="data-mode"]').value,
      theme: document.querySelector('[data-testid="theme"]').value,
      lang: document.querySelector('[data-testid="language"]').value,
      remember: document.querySelector('[data-testid="remember-window"]').checked,
      animations: document.querySelector('[data-testid="animations"]').checked,
      registry: document.querySelector('[data-testid="npm-current"]').textContent.trim(),
      launchMode: document.querySelector('[data-testid="launch-mode-desc"]').textContent.trim(),
    }));
    assert.deepEqual(shown, {
      scanCpuCores: '4',
      dataMode: 'local',
      theme: 'dark',
      lang: 'en-US',
      remember: false,
      animations: false,
      registry: 'Current Address: https://repo.huaweicloud.com/repository/npm/',
      launchMode: 'Start with node --inspect for DevTools debugging',
    });
    assert.equal((await saves(page)).length, changes.length, 'opening the page saved nothing');
    await page.close();
  });

  test('two quick changes and a change made elsewhere while the page is open all survive', async () => {
    const page = await openSettings();
    await page.evaluate(() => {
      const f = window.__fake;
      // Each save takes a while, so the second change comes while the first is under way.
      f.on('save_app_config', async (args) => {
        await new Promise((r) => setTimeout(r, 400));
        f.world.config = JSON.parse(JSON.stringify(args.config));
        return null;
      });
      // A scan, a version switch and a checkpoint written after the page loaded its copy.
      Object.assign(f.world.config, {
        localMossbellList: [{ path: '/srv/mossbell', version: '1.16.0', hasNodeModules: true }],
        mossbell: { version: { path: '/srv/mossbell', version: '1.16.0', hasNodeModules: true } },
        setupCheckpoint: 'GIT_DONE',
      });
    });
    await page.selectOption('[data-testid="data-mode"]', 'local');
    await page.click('[data-testid="launch-mode-lan"]');
    await page.waitForFunction(() => window.__fake.callsOf('save_app_config').length === 2, null, { timeout: 5000 });
    await page.waitForFunction(() => window.__fake.world.config.launchMode === 'lan', null, { timeout: 5000 });
    assert.deepEqual(
      await page.evaluate(() => window.__fake.names().filter((n) => n.endsWith('app_config')).slice(-4)),
      ['get_app_config', 'save_app_config', 'get_app_config', 'save_app_config'],
      'the second save waited for the first and read the record again',
    );
    const config = await stored(page);
    assert.equal(config.dataMode, 'local');
    assert.equal(config.launchMode, 'lan');
    assert.equal(config.setupCheckpoint, 'GIT_DONE');
    assert.deepEqual(config.localMossbellList, [{ path: '/srv/mossbell', version: '1.16.0', hasNodeModules: true }]);
    assert.equal(config.mossbell.version.version, '1.16.0');
    await page.close();
  });

  test('"public" warns first; cancel keeps the mode, "don\'t ask again" sets it from then on', async () => {
    const page = await openSettings();
    await page.click('[data-testid="launch-mode-public"]');
    await page.waitForSelector('[data-testid="public-mode-warning"].show-modal');
    await screenshot(page, 'settings-public-warning-light-zh');
    await page.click('[data-testid="public-cancel"]');
    await page.waitForSelector('[data-testid="public-mode-warning"].hidden-modal');
    await page.waitForTimeout(300);
    assert.equal((await saves(page)).length, 0);

    await page.click('[data-testid="launch-mode-public"]');
    await page.click('[data-testid="public-never-ask"]');
    assert.equal((await waitForSaves(page, 1)).at(-1).launchMode, 'public');
    await page.click('[data-testid="launch-mode-normal"]');
    await page.click('[data-testid="launch-mode-public"]');
    const all = await waitForSaves(page, 3);
    assert.deepEqual(all.map((c) => c.launchMode), ['public', 'normal', 'public']);
    assert.match(await page.textContent('[data-testid="launch-mode-desc"]'), /^⚠ 允许公网访问铃苑/);
    await page.close();
  });

  test('a Node.js install shows its progress and log, a cancel is information, a second install succeeds', async () => {
    allowPageErrors(/^Failed to install nodejs: 下载已取消/);
    const page = await openSettings();
    await page.evaluate(() => {
      const f = window.__fake;
      f.on('install_nodejs', () => new Promise((resolve, reject) => (window.__nodeInstall = { resolve, reject })));
      // As the backend does: the flag ends the download with its cancelled text.
      f.on('cancel_git_node_install', () => {
        setTimeout(() => {
          f.emit('download-progress', { status: 'cancelled', progress: 0, log: '下载已取消' });
          window.__nodeInstall.reject('下载已取消');
        }, 50);
        return null;
      });
    });
    await page.click('[data-testid="btn-install-node"]');
    await page.waitForSelector('[data-testid="install-progress"]');
    assert.equal(await page.textContent('[data-testid="install-progress-log"]'), '处理中');
    await page.evaluate(() => {
      window.__fake.emit('download-progress', { status: 'downloading', progress: 0.2, log: 'Downloaded: 2.00 MB / 10.00 MB' });
      window.__fake.emit('download-progress', { status: 'downloading', progress: 0.456, log: 'Downloaded: 4.56 MB / 10.00 MB' });
    });
    await page.waitForFunction(() => document.querySelector('[data-testid="install-progress-percent"]').textContent === '46%');
    assert.equal(await page.getAttribute('[data-testid="install-progress-bar"]', 'style'), 'width: 45.6%;');
    assert.equal(await page.textContent('[data-testid="install-progress-log"]'), 'Downloaded: 4.56 MB / 10.00 MB');
    await page.evaluate(() => document.getElementById('node-settings').scrollIntoView());
    await screenshot(page, 'settings-node-installing-light-zh');

    await page.click('#node-settings [data-testid="install-logs"]');
    await page.waitForSelector('[data-testid="node-log-dialog"].show-modal');
    const lines = await page.$$eval('[data-testid="node-log-dialog"] .font-mono > div', (l) => l.map((d) => d.textContent));
    assert.deepEqual(lines, ['> 处理中', '> Downloaded: 2.00 MB / 10.00 MB', '> Downloaded: 4.56 MB / 10.00 MB']);
    await screenshot(page, 'settings-node-log-light-zh');
    await page.click('[data-testid="node-log-dialog"] [data-testid="install-log-close"]');
    await page.waitForSelector('[data-testid="node-log-dialog"].hidden-modal');

    await page.click('#node-settings [data-testid="install-cancel"]');
    await page.waitForSelector('[data-testid="btn-install-node"]');
    await page.waitForFunction(() => document.querySelector('[data-sonner-toast]'));
    assert.deepEqual(await toastTexts(page), ['安装已取消']);
    assert.equal(await page.$('[data-sonner-toast][data-type="error"]'), null);
    assert.equal(await page.$('[data-testid="install-progress"]'), null);
    assert.equal((await saves(page)).length, 0);

    await page.click('[data-testid="btn-install-node"]');
    await page.waitForSelector('[data-testid="install-progress"]');
    await page.evaluate(() => {
      window.__fake.world.node = { version: 'v22.12.0', path: '/app/data/node/bin/node', source: 'local' };
      window.__nodeInstall.resolve(null);
    });
    await page.waitForFunction(() => document.querySelector('[data-testid="node-version"]').textContent.includes('内置'));
    assert.equal((await waitForSaves(page, 1)).at(-1).useSystemNode, false);
    await page.waitForFunction(() => [...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes('立即安装 成功')));
    assert.equal(await page.textContent('[data-testid="btn-install-node"]').then((t) => t.trim()), '重新安装');
    await page.close();
  });

  test('the one-click setup: the Git answer in the indicator, Node.js installed, then the Versions step', async () => {
    allowPageErrors(/^Failed to install git: 当前系统无法安装内置 Git/);
    const none = { version: null, path: null, source: 'none' };
    const script = () => {
      // The Versions page takes the walk over at once and rewrites the
      // indicator, so every text it showed is kept for the check below.
      window.__capsuleTexts = [];
      new MutationObserver(() => {
        const text = document.querySelector('[data-testid="one-click-capsule"]')?.textContent;
        if (text && window.__capsuleTexts.at(-1) !== text) window.__capsuleTexts.push(text);
      }).observe(document, { subtree: true, childList: true, characterData: true });
      const f = window.__fake;
      f.fail('install_git', '当前系统无法安装内置 Git，请使用系统的包管理器安装 git（例如 sudo apt install git）。');
      f.on('install_nodejs', async () => {
        f.emit('download-progress', { status: 'downloading', progress: 0.5, log: 'Downloaded: 5 MB / 10 MB' });
        await new Promise((r) => setTimeout(r, 300));
        f.world.node = { version: 'v22.12.0', path: '/app/data/node/bin/node', source: 'local' };
        return null;
      });
    };
    const page = await openSettings({
      world: { git: none, node: none },
      query: '?action=one_click_setup',
      pauseScale: 0,
      script,
    });
    await page.waitForSelector('[data-testid="one-click-capsule"]');
    await page.waitForURL(harness.base + '/versions?action=one_click_setup_qv', { timeout: 10000 });
    const config = await stored(page);
    assert.equal(config.setupCheckpoint, 'NODE_DONE');
    assert.equal(config.useSystemNode, false);
    const checkpoints = (await saves(page)).map((c) => c.setupCheckpoint);
    assert.deepEqual([...new Set(checkpoints)], ['START', 'NODE_DONE']);
    const shown = await page.evaluate(() => window.__capsuleTexts);
    const firstWith = (part) => shown.findIndex((t) => t.includes(part));
    const steps = [
      firstWith('正在检测并安装 MinGit 环境'),
      firstWith('失败: 当前系统无法安装内置 Git，请使用系统的包管理器安装 git'),
      firstWith('Node.js 安装成功'),
    ];
    assert.ok(steps.every((at, i) => at >= 0 && (i === 0 || at > steps[i - 1])), shown.join(' | '));
    await page.close();
  });

  for (const colorScheme of ['light', 'dark']) {
    for (const lang of ['zh-CN', 'en-US']) {
      test(`looks right: ${colorScheme}, ${lang}`, async () => {
        const config = { lang, theme: colorScheme };
        const page = await openSettings({ config, storage: cache(config), colorScheme });
        await page.waitForFunction((t) => document.documentElement.dataset.theme === t, colorScheme);
        const tag = `${colorScheme}-${lang === 'zh-CN' ? 'zh' : 'en'}`;
        await screenshot(page, `settings-general-${tag}`);
        await page.evaluate(() => document.getElementById('git-settings').scrollIntoView());
        await screenshot(page, `settings-tools-${tag}`);
        await page.close();
      });
    }
  }
});
