// The versions page in a browser on the fake bridge: the lists it draws from
// the stores, and every control with the commands and events behind it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { screenshot, startHarness } from './harness.mjs';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => harness?.stop());

const release = (tag, published, body) => ({
  tag_name: tag,
  name: tag,
  body,
  created_at: published,
  published_at: published,
  zipball_url: `https://github.com/MossBell/MossBell/archive/refs/tags/${tag}.zip`,
  assets: [],
});

const RELEASES = [
  release('1.17.0', '2026-04-02T08:10:00Z', '新增群聊记忆\n修复扩展加载顺序\n提升启动速度\n更多内容见更新日志'),
  release('1.16.0', '2026-02-14T15:47:53Z', 'MossBell 1.16.0 Release'),
  release('1.15.0', '2025-12-28T16:29:48Z', 'MossBell 1.15.0 Release'),
  release('1.14.0', '2025-11-22T15:28:06Z', 'MossBell 1.14.0 Release'),
];
const INSTALLED = [
  { version: '1.16.0', hasNodeModules: true, isLink: false },
  { version: '1.15.0', hasNodeModules: true, isLink: false },
  { version: '1.14.0', hasNodeModules: false, isLink: false },
];
// Too old for 1.17.0 and later: installing those asks first.
const OLD_NODE = { version: 'v18.20.4', path: '/usr/bin/node', source: 'system' };
const LOCAL = [
  { path: '/home/mei/MossBell', version: '1.13.5', hasNodeModules: true },
  { path: '/mnt/data/bell-old', version: 'unknown', hasNodeModules: false },
];

function settings({ lang = 'zh-CN', theme = 'light', selected = { version: '1.15.0', path: '' }, local = LOCAL } = {}) {
  return {
    lang,
    theme,
    mossbell: { version: { ...selected, hasNodeModules: true } },
    localMossbellList: local,
    hasScannedOnce: true,
    githubProxy: { enable: false, url: '' },
  };
}

// The fake's backend for this page: the installed list, switching and
// deleting change the world as the real commands do.
function backend({ config, installed, noDeps }) {
  window.__installed = installed;
  const fake = window.__fake;
  Object.assign(fake.world.config, config);
  fake.on('get_installed_versions_info', () => window.__installed);
  fake.on('check_local_bell_dependencies', (a) => !noDeps.includes(a.path));
  fake.on('switch_mossbell_version', (a) => {
    fake.world.config.mossbell.version = { hasNodeModules: false, ...a.version };
    return null;
  });
  // A deletion runs until the test calls window.__finishDelete().
  fake.on('delete_mossbell_version', (a) => {
    fake.emit('install-progress', { status: 'deleting', progress: 0.1, log: `开始删除版本 ${a.version}...` });
    return new Promise((resolve) => {
      window.__finishDelete = () => {
        window.__installed = window.__installed.filter((v) => v.version !== a.version);
        resolve(null);
      };
    });
  });
  fake.on('install_mossbell_version', () => null);
  fake.on('install_mossbell_dependencies', () => null);
}

/** The versions page after a start at the home page, with this page's backend in place. */
async function openVersions({ lang, theme, selected, local, installed = INSTALLED, noDeps = ['/mnt/data/bell-old'], releases = RELEASES } = {}) {
  const config = settings({ lang, theme, selected, local });
  const page = await harness.open('/', {
    world: { releases, node: OLD_NODE },
    storage: { app_settings_config_cache: JSON.stringify(config) },
  });
  // The home page caches the Node.js it found; the versions page warns by that copy.
  await page.waitForFunction(() => localStorage.getItem('app_settings_node_cache')?.includes('v18'));
  await page.evaluate(backend, { config, installed, noDeps });
  await page.click('[data-testid="nav-versions"]');
  await page.waitForSelector('[data-testid="local-list"]');
  await page.waitForFunction(() => window.__fake.names().includes('fetch_mossbell_releases'));
  return page;
}

const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.innerText.trim().replace(/\s+/g, ' ')));
/** Waits until the install dialog is open (or closed), optionally in this status. */
const installDialog = (page, open, status) =>
  page.waitForFunction(
    ([open, status]) => {
      const el = document.querySelector('[data-testid="version-install-dialog"]');
      // The class comes first; the fade settles the visibility a frame later.
      const shown = el.classList.contains('show-modal') && getComputedStyle(el).visibility === 'visible';
      return shown === open && (!status || el.dataset.status === status);
    },
    [open, status],
  );
const dialogIsOpen = (page) =>
  page.$eval('[data-testid="version-install-dialog"]', (el) => el.classList.contains('show-modal'));
const callsOf = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c), cmd);
const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__fake.emit(e, p), [event, payload]);
const toastShown = (page, text) =>
  page.waitForFunction((t) => [...document.querySelectorAll('[data-sonner-toast]')].some((e) => e.textContent.includes(t)), text);
const row = (tag) => `[data-testid="release"][data-tag="${tag}"]`;

describe('the versions page', () => {
  test('shows the selection, the local list and the releases from the stores', async () => {
    const page = await openVersions();
    assert.equal(await page.textContent('[data-testid="page-title"]'), '版本管理');
    assert.equal(await page.textContent('[data-testid="current-version"]'), '1.15.0');
    assert.equal((await page.textContent('[data-testid="current-source"]')).trim(), '在线下载');
    const entries = await texts(page, '[data-testid="local-entry"]');
    assert.equal(entries.length, 2);
    assert.match(entries[0], /v1\.13\.5.*\/home\/mei\/MossBell.*切换版本.*从列表移除/);
    assert.match(entries[1], /未知版本.*安装依赖/);
    await screenshot(page, 'versions-local-light-zh');

    await page.click('#tab-online');
    await page.waitForSelector(row('1.14.0'));
    assert.equal(await page.textContent('[data-testid="latest-version"]'), '1.17.0');
    assert.match(await page.textContent('[data-testid="last-sync"]'), /^上次同步: \d{4}\/\d\d\/\d\d \d\d:\d\d$/);
    const rows = await texts(page, '[data-testid="release"]');
    assert.deepEqual(rows.map((r) => r.split(' ')[0]), ['1.17.0', '1.16.0', '1.15.0', '1.14.0']);
    assert.match(rows[0], /^1\.17\.0 Latest 发布于：2026\/04\/02/);
    assert.match(rows[0], /下载安装$/);
    assert.match(rows[1], /Installed.*切换版本 删除版本$/);
    assert.match(rows[2], /Installed Current.*当前使用$/);
    assert.equal(await page.isDisabled('#btn-switch-1\\.15\\.0'), true);
    assert.equal(await page.$(`${row('1.15.0')} [data-testid="btn-delete"]`), null);
    assert.match(rows[3], /安装依赖 删除版本$/);
    assert.equal(await page.$('#btn-switch-1\\.14\\.0'), null);
    await screenshot(page, 'versions-online-light-zh');
    await page.close();
  });

  for (const [lang, theme] of [['en-US', 'dark'], ['zh-CN', 'dark'], ['en-US', 'light']]) {
    test(`draws both tabs and the install dialog in ${lang}, ${theme}`, async () => {
      const page = await openVersions({ lang, theme, selected: { version: '1.13.5', path: '/home/mei/MossBell' } });
      const suffix = `${theme}-${lang === 'zh-CN' ? 'zh' : 'en'}`;
      await screenshot(page, `versions-local-${suffix}`);
      await page.click('#tab-online');
      await page.waitForSelector(row('1.14.0'));
      await screenshot(page, `versions-online-${suffix}`);
      await page.click('#btn-install-1\\.17\\.0');
      await page.click('[data-testid="dialog-cancel"]');
      await installDialog(page, true);
      for (let mb = 1; mb <= 4; mb++) {
        await emit(page, 'install-progress', { status: 'downloading', progress: mb / 10, log: `Downloaded: ${mb}.00 MB / 10.00 MB` });
      }
      await emit(page, 'install-progress', { status: 'extracting', progress: 1, log: 'Download complete, extracting...' });
      await screenshot(page, `install-dialog-${suffix}`);
      await page.close();
    });
  }

  test('installs a release with scripted progress; cancel ends it', async () => {
    const page = await openVersions({ local: [] });
    await page.click('#tab-online');
    await page.click('#btn-install-1\\.17\\.0');
    // The cached Node.js is too old: the Node.js warning comes first.
    assert.match(await page.textContent('[data-testid="dialog-msg"]'), /需要 Node\.js v20\+，当前版本为 v18\.20\.4/);
    await page.click('[data-testid="dialog-cancel"]');
    await installDialog(page, true, 'downloading');
    assert.deepEqual(await callsOf(page, 'install_mossbell_version'), [
      { version: '1.17.0', url: 'https://github.com/MossBell/MossBell/archive/refs/tags/1.17.0.zip' },
    ]);
    assert.equal(await page.textContent('[data-testid="install-title"]'), '安装铃苑版本 1.17.0');

    for (const log of ['已下载: 1.00 MB', '已下载: 1.00 MB', '已下载: 2.00 MB']) {
      await emit(page, 'install-progress', { status: 'downloading', progress: 0.2, log });
    }
    const lines = await texts(page, '[data-testid="install-log-line"]');
    assert.equal(lines.length, 3);
    assert.match(lines[0], /^\[\d\d:\d\d:\d\d\] 开始安装版本 1\.17\.0\.\.\.$/);
    assert.match(lines[2], /已下载: 2\.00 MB$/);
    assert.equal(await page.$('[data-testid="version-install-dialog"] progress, [role="progressbar"]'), null);

    // A click on the backdrop while downloading does nothing.
    await page.mouse.click(20, 780);
    assert.equal(await dialogIsOpen(page), true);
    assert.equal(await page.isDisabled('[data-testid="btn-dialog-close"]'), true);

    await emit(page, 'install-progress', { status: 'installing', progress: 0.5, log: '正在安装依赖 (npm install)... 这可能需要几分钟' });
    assert.equal(await page.isDisabled('[data-testid="btn-dialog-cancel"]'), true);
    await emit(page, 'install-progress', { status: 'extracting', progress: 1, log: '下载完成，准备解压...' });
    await page.click('[data-testid="btn-dialog-cancel"]');
    await installDialog(page, false);
    assert.equal((await callsOf(page, 'cancel_install')).length, 1);
    await page.close();
  });

  test('a finished install closes by itself; an error waits for the user', async () => {
    const page = await openVersions();
    await page.click('#tab-online');
    await page.click(`${row('1.14.0')} [data-testid="btn-deps"]`);
    await installDialog(page, true);
    assert.deepEqual(await callsOf(page, 'install_mossbell_dependencies'), [{ version: '1.14.0' }]);
    await emit(page, 'install-progress', { status: 'installing', progress: 0.5, log: 'added 212 packages' });
    await page.evaluate(() => (window.__installed[2].hasNodeModules = true));
    await emit(page, 'install-progress', { status: 'done', progress: 1, log: '依赖安装完成！' });
    assert.equal(await page.textContent('[data-testid="btn-dialog-close"]').then((t) => t.trim()), '完成');
    await page.waitForSelector('#btn-switch-1\\.14\\.0');
    await installDialog(page, false);

    await page.click(`${row('1.17.0')} [data-testid="btn-install"]`);
    await page.click('[data-testid="dialog-cancel"]');
    await emit(page, 'install-progress', { status: 'error', progress: 0, log: 'Failed to install dependencies: npm error code ELIFECYCLE' });
    assert.equal(await page.textContent('[data-testid="install-subtitle"]'), '发生错误');
    const red = await page.$eval('[data-testid="install-log-line"]:last-of-type', (e) => e.className.includes('text-red'));
    assert.equal(red, true);
    await page.waitForTimeout(3500);
    assert.equal(await dialogIsOpen(page), true);
    await page.mouse.click(20, 780);
    await installDialog(page, false);
    await page.close();
  });

  test('switches to a release and to a local installation', async () => {
    const page = await openVersions();
    await page.click('#tab-online');
    await page.click('#btn-switch-1\\.16\\.0');
    await toastShown(page, '已切换到版本 1.16.0');
    assert.deepEqual(await callsOf(page, 'switch_mossbell_version'), [{ version: { version: '1.16.0', path: '' } }]);
    await page.waitForFunction(() => document.querySelector('#btn-switch-1\\.16\\.0').textContent.includes('当前使用'));
    assert.equal(await page.textContent('[data-testid="current-version"]'), '1.16.0');
    const cached = await page.evaluate(() => JSON.parse(localStorage.getItem('app_settings_config_cache')).mossbell.version);
    assert.equal(cached.version, '1.16.0');

    await page.click('[data-testid="tab-local"]');
    await page.click('[data-testid="local-entry"][data-path="/home/mei/MossBell"] [data-testid="btn-switch-local"]');
    await toastShown(page, '已切换到版本 Local v1.13.5');
    assert.equal((await page.textContent('[data-testid="current-source"]')).trim(), '本地铃苑');
    assert.equal(await page.textContent('[data-testid="current-path"]').then((t) => t.trim()), '/home/mei/MossBell');
    // The current entry offers no removal.
    assert.equal(await page.$('[data-path="/home/mei/MossBell"] [data-testid="btn-remove-local"]'), null);
    await page.close();
  });

  test('deletes a version after the confirmation; the dialog stays until closed', async () => {
    const page = await openVersions();
    await page.click('#tab-online');
    await page.click(`${row('1.16.0')} [data-testid="btn-delete"]`);
    assert.equal(await page.textContent('[data-testid="dialog-title"]'), '确认删除');
    assert.equal(await page.textContent('[data-testid="dialog-msg"]'), '确定要删除版本 1.16.0 吗？此操作不可恢复。');
    await page.click('[data-testid="dialog-confirm"]');
    await installDialog(page, true, 'deleting');
    assert.equal(await page.textContent('[data-testid="install-title"]'), '删除铃苑版本 1.16.0');
    assert.equal(await page.$('[data-testid="btn-dialog-cancel"]'), null);
    // While the deletion runs no release can be switched to.
    assert.equal(await page.isDisabled('#btn-switch-1\\.17\\.0, #btn-switch-1\\.16\\.0'), true);
    assert.match(await page.textContent(`${row('1.16.0')} [data-testid="btn-delete"]`), /删除中/);
    await page.evaluate(() => window.__finishDelete());
    await installDialog(page, true, 'done');
    assert.equal(await page.textContent('[data-testid="install-subtitle"]'), '删除完成');
    await page.waitForSelector(`${row('1.16.0')} [data-testid="btn-install"]`);
    await page.waitForTimeout(3500);
    assert.equal(await dialogIsOpen(page), true);
    await page.click('[data-testid="btn-dialog-close"]');
    await installDialog(page, false);
    assert.deepEqual(await callsOf(page, 'delete_mossbell_version'), [{ version: '1.16.0' }]);
    await page.close();
  });

  test('links an installation by its package.json and removes it from the list', async () => {
    const page = await openVersions();
    await page.evaluate(() => {
      window.__fake.queue('plugin:dialog|open', '/opt/bells/spring/package.json', '/opt/bells/spring/package.json');
      const text = JSON.stringify({ name: 'mossbell', version: '1.12.0' });
      window.__fake.on('read_local_file', () => [...new TextEncoder().encode(text)]);
    });
    await page.click('[data-testid="btn-import-local"]');
    await page.waitForSelector('[data-path="/opt/bells/spring"]');
    await toastShown(page, '已添加到本地版本列表');
    const saved = await page.evaluate(() => window.__fake.world.config.localMossbellList.map((e) => e.path));
    assert.deepEqual(saved, ['/home/mei/MossBell', '/mnt/data/bell-old', '/opt/bells/spring']);
    await page.click('[data-testid="btn-import-local"]');
    await toastShown(page, '该目录已在本地版本列表中');
    assert.equal((await callsOf(page, 'read_local_file')).length, 1);

    await page.click('[data-path="/opt/bells/spring"] [data-testid="btn-remove-local"]');
    await page.waitForFunction(() => !document.querySelector('[data-path="/opt/bells/spring"]'));
    const kept = await page.evaluate(() => window.__fake.world.config.localMossbellList.map((e) => e.path));
    assert.deepEqual(kept, ['/home/mei/MossBell', '/mnt/data/bell-old']);
    await page.close();
  });

  test('installs a local installation\'s dependencies after the warning', async () => {
    const page = await openVersions();
    await page.click('[data-path="/mnt/data/bell-old"] [data-testid="btn-deps-local"]');
    assert.match(await page.textContent('[data-testid="dialog-msg"]'), /settings\.json/);
    await page.click('[data-testid="dialog-confirm"]');
    await installDialog(page, true);
    assert.deepEqual(await callsOf(page, 'install_mossbell_dependencies'), [{ version: '/mnt/data/bell-old' }]);
    await emit(page, 'install-progress', { status: 'done', progress: 1, log: '依赖安装完成！' });
    await page.waitForSelector('[data-path="/mnt/data/bell-old"] [data-testid="btn-switch-local"]');
    await page.close();
  });

  test('scans with progress, shows what it found and keeps a log', async () => {
    const page = await openVersions({ local: [] });
    await page.click('[data-testid="btn-scan-empty"]');
    assert.equal(await page.textContent('[data-testid="dialog-title"]'), '扫描本地铃苑');
    await page.click('[data-testid="dialog-confirm"]');
    await page.waitForFunction(() => window.__fake.names().includes('scan_local_mossbell'));
    await page.waitForSelector('[data-testid="btn-cancel-scan"]');
    for (let i = 1; i <= 30; i++) {
      await emit(page, 'scan-local-mossbell-progress', {
        key: 'versions.scanProgress', count: i * 1000, found: 0, is_done: false, current_path: `/home/mei/projects/p${i}`,
      });
    }
    await emit(page, 'scan-local-mossbell-timer', '00:07');
    await emit(page, 'scan-local-mossbell-found', { path: '/home/mei/projects/p12/MossBell', version: '1.16.0', hasNodeModules: true });
    assert.equal((await page.textContent('[data-testid="scan-status"]')).trim().replace(/\s+/g, ' '), '扫描中... 00:07');
    await page.waitForSelector('[data-path="/home/mei/projects/p12/MossBell"]');

    await page.click('[data-testid="btn-scan-log"]');
    await page.waitForSelector('[data-testid="scan-log-line"]');
    const lines = await page.$$eval('[data-testid="scan-log-line"]', (els) => els.map((e) => e.textContent));
    assert.equal(lines.length, 30);
    assert.equal(lines[0], '   1 正在扫描 /home/mei/projects/p1');
    await screenshot(page, 'versions-scan-log-light-zh');
    await page.click('[data-testid="scan-log-close"]');

    await page.click('[data-testid="btn-cancel-scan"]');
    assert.equal((await callsOf(page, 'cancel_scan_local_mossbell')).length, 1);
    await emit(page, 'scan-local-mossbell-progress', { key: 'versions.scanCancelled', count: 30500, found: 1, is_done: true });
    await page.waitForSelector('[data-testid="btn-scan"]');
    assert.equal(await page.textContent('[data-testid="scan-status"]').then((t) => t.trim()), '扫描已取消：已扫描 30500 个目录，发现 1 个铃苑');
    await page.close();
  });

  test('a scan that cannot start and an installed list that cannot be read are shown', async () => {
    const page = await harness.open('/', { storage: { app_settings_config_cache: JSON.stringify({ lang: 'en-US' }) } });
    await page.evaluate(() => {
      window.__fake.fail('scan_local_mossbell', 'Scan already running');
      window.__fake.fail('get_installed_versions_info', 'permission denied');
    });
    await page.click('[data-testid="nav-versions"]');
    await toastShown(page, 'Failed to fetch data: permission denied');
    await toastShown(page, 'Failed to start scan: Scan already running');
    await page.close();
  });
});
