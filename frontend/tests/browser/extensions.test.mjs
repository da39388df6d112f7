// The Extensions page and its two dialogs on the fake bridge: an in-page
// extension world answers the extension commands and keeps what they change.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { allowPageErrors, screenshot, startHarness } from './harness.mjs';

const SELECTED = { path: '', version: '1.12.0', hasNodeModules: true };
let harness;

before(async () => {
  harness = await startHarness();
});
after(async () => harness?.stop());

function extension(id, fields = {}) {
  return {
    id,
    manifest: { display_name: `扩展 ${id}`, version: '1.0.0', author: 'MossBell' },
    dir_path: `/app/data/qv_data/default-user/extensions/${id}`,
    enabled: true,
    is_system: false,
    scope: 'user',
    has_git: true,
    ...fields,
  };
}

// Runs in the page: the extension commands over a list the test hands in.
function installExtensionWorld(list) {
  const fake = window.__fake;
  const world = (window.__ext = { list, opened: [] });
  const find = (dirPath) => {
    const found = world.list.find((e) => e.dir_path === dirPath);
    if (!found) throw '扩展目录不存在';
    return found;
  };
  fake.on('get_extensions', () => world.list);
  fake.on('get_installed_versions_info', () => []);
  fake.on('toggle_extension_enable', ({ dirPath, enable }) => void (find(dirPath).enabled = enable));
  fake.on('toggle_extension_auto_update', ({ dirPath, autoUpdate }) => void (find(dirPath).manifest.auto_update = autoUpdate));
  fake.on('delete_extension', ({ dirPath }) => {
    find(dirPath);
    world.list = world.list.filter((e) => e.dir_path !== dirPath);
  });
  fake.on('open_extension_folder', () => null);
  fake.on('open_specific_extension_folder', ({ dirPath }) => void find(dirPath));
  fake.on('plugin:opener|open_url', () => null);
  fake.on('plugin:clipboard|write_text', ({ text }) => void (world.clipboard = text));
}

async function openExtensions(list, { lang = 'zh-CN', theme = 'light', selection = SELECTED, storage = {} } = {}) {
  const config = { lang, theme, autoRepairGit: true, mossbell: { version: selection } };
  const page = await harness.open('/', {
    world: { config: { ...defaultConfigFields(), ...config } },
    storage: { app_settings_config_cache: JSON.stringify(config), ...storage },
  });
  await page.evaluate(installExtensionWorld, list);
  await page.click('[data-testid="nav-extensions"]');
  await page.waitForSelector('[data-testid="selection-card"]');
  if (selection.version) await page.waitForFunction(() => window.__fake.names().includes('get_extensions'));
  return page;
}

// The fields the fake's own settings record needs besides those a test sets.
function defaultConfigFields() {
  return {
    rememberWindowPosition: true, windowPosition: null, githubProxy: { enable: false, url: '' },
    npmRegistry: '', localMossbellList: [], scanCpuCores: null, initialSetupCompleted: true,
    enableAnimations: true, hasScannedOnce: true, setupCheckpoint: null, useSystemNode: true,
    useSystemGit: true, launchMode: 'normal', dataMode: 'global', networkProxy: { mode: 'none', host: '', port: 0 },
  };
}

const names = (page) => page.$$eval('[data-testid="extension-name"]', (els) => els.map((e) => e.textContent.trim()));
const callsOf = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c), cmd);
const toastShows = (page, text) => page.waitForSelector(`[data-sonner-toast]:has-text("${text}")`, { timeout: 5000 });
const row = (page, id) => page.locator(`[data-testid="extension-row"][data-id="${id}"]`);

// Eleven of the user's and the installation's own, and three built-in ones.
function elevenAndThreeSystem() {
  const list = [];
  for (let i = 1; i <= 3; i += 1) list.push(extension(`sys${i}`, { scope: 'global', is_system: true }));
  for (let i = 1; i <= 6; i += 1) list.push(extension(`g${i}`, { scope: 'global' }));
  for (let i = 1; i <= 5; i += 1) list.push(extension(`u${i}`));
  return list;
}

describe('the extensions page', () => {
  test('lists the selected installation five at a time, the user ones first, built-in ones on request', async () => {
    const page = await openExtensions(elevenAndThreeSystem());
    assert.equal((await page.textContent('[data-testid="selection-version"]')).trim(), '当前版本: 1.12.0');
    assert.deepEqual(await callsOf(page, 'get_extensions'), [{ version: SELECTED }]);
    assert.deepEqual(await names(page), ['扩展 u1', '扩展 u2', '扩展 u3', '扩展 u4', '扩展 u5']);
    assert.match(await page.textContent('[data-testid="pager"]'), /共 11 个扩展/);
    assert.equal(await page.textContent('[data-testid="page-number"]'), '1 / 3');
    assert.equal(await page.isDisabled('[data-testid="btn-prev"]'), true);
    await page.click('[data-testid="btn-next"]');
    await page.click('[data-testid="btn-next"]');
    assert.deepEqual(await names(page), ['扩展 g6']);
    assert.equal(await page.isDisabled('[data-testid="btn-next"]'), true);

    await page.click('[data-testid="switch-show-system"]');
    assert.equal(await page.textContent('[data-testid="page-number"]'), '3 / 3');
    assert.deepEqual(await names(page), ['扩展 g6', '扩展 sys1', '扩展 sys2', '扩展 sys3']);
    // A built-in entry has no switch and no delete button.
    assert.equal(await row(page, 'sys1').locator('[data-testid="switch-enable"]').count(), 0);
    assert.equal(await row(page, 'sys1').locator('[data-testid="btn-delete"]').count(), 0);
    // A refresh with force starts again at the first page.
    await page.click('[data-testid="btn-refresh"]');
    await page.waitForFunction(() => window.__fake.callsOf('get_extensions').length === 2);
    assert.equal(await page.textContent('[data-testid="page-number"]'), '1 / 3');
    await page.close();
  });

  test('a revisit draws the cached list at once; a failed fetch keeps it and says why', async () => {
    allowPageErrors(/^Failed to fetch extensions: 读取扩展目录失败/);
    const cached = [extension('cached')];
    const page = await openExtensions([extension('fresh')], {
      storage: { extensions_cache_list: JSON.stringify({ '1.12.0': cached }) },
    });
    await page.waitForFunction(() => document.body.textContent.includes('扩展 fresh'));
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('extensions_cache_list')))['1.12.0'][0].id, 'fresh');
    await page.evaluate(() => window.__fake.fail('get_extensions', '读取扩展目录失败'));
    await page.click('[data-testid="btn-refresh"]');
    await toastShows(page, '获取扩展列表失败: 读取扩展目录失败');
    assert.deepEqual(await names(page), ['扩展 fresh']);
    await page.close();
  });

  test('badges: version, compatibility with the selected version, scope, disabled', async () => {
    const page = await openExtensions([
      extension('same', { manifest: { display_name: 'Same', version: '2.0.0', minimum_client_version: '1.12.0' } }),
      extension('newer', { scope: 'global', manifest: { display_name: 'Newer', minimum_client_version: '1.13.0' } }),
      extension('off', { enabled: false, manifest: { display_name: 'Off' } }),
    ]);
    const text = (id) => row(page, id).textContent();
    assert.match(await text('same'), /v2\.0\.0.*QV ≥ 1\.12\.0/s);
    assert.equal(await row(page, 'same').locator('[data-testid="badge-incompatible"]').count(), 0);
    assert.match(await text('newer'), /未设置.*QV ≥ 1\.13\.0.*可能不兼容.*全局/s);
    assert.match(await text('off'), /已禁用.*用户/s);
    assert.match(await row(page, 'off').locator('[data-testid="extension-name"]').getAttribute('class'), /line-through/);
    await page.close();
  });

  test('without a selected installation there is no list, and install and folders warn', async () => {
    const page = await openExtensions([], { selection: { path: '', version: '', hasNodeModules: false } });
    await page.waitForFunction(() => window.__fake.names().includes('get_installed_versions_info'));
    await page.waitForSelector('[data-testid="select-first"]');
    assert.equal((await page.textContent('[data-testid="selection-none"]')).trim(), '未设置');
    await page.click('[data-testid="btn-install"]');
    await toastShows(page, '请先选择一个铃苑版本');
    assert.equal(await page.isVisible('[data-testid="install-dialog"]'), false);
    assert.deepEqual(await callsOf(page, 'get_extensions'), []);
    await page.close();
  });

  test('the enable and auto-update switches go to the backend; a refusal puts the switch back', async () => {
    const page = await openExtensions([extension('a', { manifest: { display_name: 'Alpha', auto_update: false } })]);
    const enable = row(page, 'a').locator('[data-testid="switch-enable"]');
    await enable.click();
    await toastShows(page, '已禁用扩展：Alpha');
    assert.deepEqual(await callsOf(page, 'toggle_extension_enable'), [{ id: 'a', enable: false, dirPath: extension('a').dir_path }]);
    assert.equal(await enable.isChecked(), false);
    const cache = JSON.parse(await page.evaluate(() => localStorage.getItem('extensions_cache_list')));
    assert.equal(cache['1.12.0'][0].enabled, false);

    await page.evaluate(() => window.__fake.fail('toggle_extension_enable', '未找到清单文件'));
    await enable.click();
    await toastShows(page, '切换扩展状态失败: 未找到清单文件');
    assert.equal(await enable.isChecked(), false);

    await row(page, 'a').locator('[data-testid="switch-auto-update"]').click();
    await toastShows(page, '已开启自动更新');
    assert.deepEqual((await callsOf(page, 'toggle_extension_auto_update'))[0], { id: 'a', autoUpdate: true, dirPath: extension('a').dir_path });
    await page.close();
  });

  test('delete asks first; removing the only entry of the last page goes back a page', async () => {
    const list = Array.from({ length: 11 }, (_, i) => extension(`e${i + 1}`));
    const page = await openExtensions(list);
    await page.click('[data-testid="btn-next"]');
    await page.click('[data-testid="btn-next"]');
    await row(page, 'e11').locator('[data-testid="btn-delete"]').click();
    await page.waitForSelector('[data-testid="global-dialog"].show-modal');
    assert.equal(await page.textContent('[data-testid="dialog-title"]'), '删除扩展');
    assert.equal(await page.textContent('[data-testid="dialog-msg"]'), '确定要删除扩展 "扩展 e11" 吗？此操作将彻底删除该扩展文件夹。');
    await page.click('[data-testid="dialog-cancel"]');
    assert.deepEqual(await callsOf(page, 'delete_extension'), []);

    await row(page, 'e11').locator('[data-testid="btn-delete"]').click();
    await page.click('[data-testid="dialog-confirm"]');
    await toastShows(page, '已删除扩展：扩展 e11');
    assert.deepEqual(await callsOf(page, 'delete_extension'), [{ id: 'e11', dirPath: extension('e11').dir_path }]);
    assert.equal(await page.textContent('[data-testid="page-number"]'), '2 / 2');
    assert.deepEqual(await names(page), ['扩展 e6', '扩展 e7', '扩展 e8', '扩展 e9', '扩展 e10']);

    await page.evaluate(() => window.__fake.fail('delete_extension', 'Permission denied'));
    await row(page, 'e10').locator('[data-testid="btn-delete"]').click();
    await page.click('[data-testid="dialog-confirm"]');
    await toastShows(page, '删除失败: Permission denied');
    assert.equal((await names(page)).length, 5);
    await page.close();
  });

  test('folders and home pages open through the shell', async () => {
    const page = await openExtensions([
      extension('web', { manifest: { display_name: 'Web', homePage: 'https://example.org/web' } }),
      extension('none', { manifest: { display_name: 'None', homePage: 'None' } }),
    ]);
    assert.equal(await row(page, 'none').locator('[data-testid="btn-homepage"]').count(), 0);
    await row(page, 'web').locator('[data-testid="btn-homepage"]').click();
    await row(page, 'web').locator('[data-testid="btn-open-folder"]').click();
    await page.waitForFunction(() => window.__fake.names().includes('open_specific_extension_folder'));
    assert.deepEqual(await callsOf(page, 'plugin:opener|open_url'), [{ url: 'https://example.org/web' }]);
    assert.deepEqual(await callsOf(page, 'open_specific_extension_folder'), [{ dirPath: extension('web').dir_path }]);

    await page.click('[data-testid="btn-folders"]');
    assert.equal(await page.textContent('[data-testid="dialog-title"]'), '选择目录');
    assert.equal(await page.locator('[data-testid="dialog-cancel"]').count(), 0);
    await page.click('[data-testid="dialog-confirm"]');
    await page.click('[data-testid="btn-folders"]');
    await page.evaluate(() => window.__fake.fail('open_extension_folder', '未指定铃苑版本，无法打开全局扩展目录'));
    await page.click('[data-testid="dialog-third"]');
    await toastShows(page, '打开全局目录失败: 未指定铃苑版本，无法打开全局扩展目录');
    assert.deepEqual(await callsOf(page, 'open_extension_folder'), [
      { scope: 'user', version: SELECTED },
      { scope: 'global', version: SELECTED },
    ]);
    await page.close();
  });

  test('the auto-repair switch saves the setting, and returns when the save fails', async () => {
    allowPageErrors(/^Failed to save auto repair config: disk full/);
    const page = await openExtensions([]);
    const toggle = page.locator('[data-testid="switch-auto-repair"]');
    await page.waitForFunction(() => window.__fake.callsOf('get_app_config').length >= 2);
    assert.equal(await toggle.isChecked(), true);
    await toggle.click();
    await page.waitForFunction(() => window.__fake.names().includes('save_app_config'));
    assert.equal(await page.evaluate(() => window.__fake.world.config.autoRepairGit), false);
    assert.equal(await page.evaluate(() => localStorage.getItem('autoRepairGit')), 'false');

    await page.evaluate(() => window.__fake.fail('save_app_config', 'disk full'));
    await toggle.click();
    await page.waitForFunction(() => window.__fake.callsOf('save_app_config').length === 2);
    await page.waitForFunction(() => document.querySelector('[data-testid="switch-auto-repair"]').ariaChecked === 'false');
    assert.equal(await page.evaluate(() => localStorage.getItem('autoRepairGit')), 'true');
    await page.close();
  });
});

describe('the install dialog', () => {
  test('by Git: the clone\'s lines fill the log panel, then the list refreshes and the dialog closes', async () => {
    const page = await openExtensions([extension('old')]);
    await page.click('[data-testid="btn-install"]');
    await page.waitForSelector('[data-testid="install-dialog"].show-modal [data-testid="input-url"]');
    assert.equal(await page.isDisabled('[data-testid="install-start"]'), true);
    await page.fill('[data-testid="input-url"]', '  https://github.com/o/weather.git ');
    await page.fill('[data-testid="input-branch"]', ' dev ');
    await page.evaluate(() => {
      window.__fake.on('install_extension_git', () => new Promise((resolve) => {
        window.__fake.emit('git-install-log', '[12:00:00] > 初始化安装环境...');
        window.__fake.emit('git-install-log', "Cloning into 'weather'...");
        window.__finishClone = () => {
          window.__ext.list.push({ ...window.__ext.list[0], id: 'weather', dir_path: '/w', manifest: { display_name: 'Weather' } });
          window.__fake.emit('git-install-log', '[12:00:01] √ 克隆并安装成功！');
          resolve(null);
        };
      }));
    });
    await page.click('[data-testid="install-start"]');
    await page.waitForSelector('[data-testid="install-log-panel"]');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="install-log-panel"] [data-testid="git-log-line"]').length === 2);
    assert.equal(await page.isVisible('[data-testid="install-log-close"]'), false);
    // While the clone runs the backdrop does not close the dialog.
    await page.mouse.click(5, 400);
    assert.equal(await page.isVisible('[data-testid="install-log-panel"]'), true);
    await screenshot(page, 'extensions-install-log-light-zh');
    await page.evaluate(() => window.__finishClone());
    await toastShows(page, '成功');
    const lines = await page.$$eval('[data-testid="install-log-panel"] [data-testid="git-log-line"]', (els) => els.map((e) => e.textContent.trim()));
    assert.deepEqual(lines, ['[1] [12:00:00] > 初始化安装环境...', "[2] Cloning into 'weather'...", '[3] [12:00:01] √ 克隆并安装成功！']);
    assert.deepEqual(await callsOf(page, 'install_extension_git'), [
      { url: 'https://github.com/o/weather.git', branchOpt: 'dev', scope: 'user', version: SELECTED },
    ]);
    await page.waitForFunction(() => document.body.textContent.includes('Weather'));
    await page.waitForSelector('[data-testid="install-dialog"].hidden-modal', { state: 'attached', timeout: 4000 });
    await page.close();
  });

  test('by Git: a failed clone keeps the log; without Git the start stays off', async () => {
    const page = await openExtensions([]);
    await page.click('[data-testid="btn-install"]');
    await page.fill('[data-testid="input-url"]', 'https://github.com/o/taken');
    await page.evaluate(() => window.__fake.fail('install_extension_git', '目录 taken 已存在，请先删除旧扩展或更换仓库名称'));
    await page.click('[data-testid="install-start"]');
    await toastShows(page, '目录 taken 已存在');
    assert.equal(await page.isVisible('[data-testid="install-log-panel"]'), true);
    await page.click('[data-testid="install-log-close"]');
    await page.waitForSelector('[data-testid="install-dialog"].hidden-modal', { state: 'attached' });

    await page.evaluate(() => (window.__fake.world.git = { version: null, path: null, source: 'none' }));
    await page.click('[data-testid="btn-install"]');
    await page.waitForSelector('[data-testid="git-missing"]');
    assert.equal(await page.isDisabled('[data-testid="install-start"]'), true);
    await page.click('[data-testid="btn-go-settings"]');
    await page.waitForURL(harness.base + '/settings');
    await page.close();
  });

  test('by ZIP: a picked archive is verified by the backend and installed by path', async () => {
    const page = await openExtensions([]);
    await page.evaluate(() => {
      window.__fake.queue('plugin:dialog|open', ['/home/me/weather.zip']);
      window.__fake.on('verify_extension_zip', () => ({ display_name: 'Weather', version: '2.1.0', author: 'bell' }));
      window.__fake.on('install_extension_zip', () => null);
    });
    await page.click('[data-testid="btn-install"]');
    await page.click('[data-testid="mode-offline"]');
    await page.click('[data-testid="drop-zone"]');
    await page.waitForSelector('[data-testid="single-status"][data-status="valid"]');
    const status = await page.textContent('[data-testid="single-status"]');
    assert.match(status, /有效的扩展包.*扩展名称：Weather.*版本：2\.1\.0.*作者：bell/s);
    assert.deepEqual(await callsOf(page, 'verify_extension_zip'), [{ zipPath: '/home/me/weather.zip' }]);
    await page.click('[data-testid="install-start"]');
    await toastShows(page, '成功安装 1 个扩展');
    assert.deepEqual(await callsOf(page, 'install_extension_zip'), [{ zipPath: '/home/me/weather.zip', scope: 'user', version: SELECTED }]);
    await page.waitForSelector('[data-testid="install-dialog"].hidden-modal', { state: 'attached', timeout: 3000 });
    await page.close();
  });

  test('by ZIP: dropped archives are read in the page and sent as bytes; the repair dialog follows the install', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ext-zip-'));
    fs.mkdirSync(path.join(dir, 'weather'));
    fs.writeFileSync(path.join(dir, 'weather/manifest.json'), JSON.stringify({ display_name: 'Weather', homePage: 'https://github.com/o/weather' }));
    fs.writeFileSync(path.join(dir, 'weather/index.js'), 'export {};\n');
    execFileSync('bsdtar', ['--format=zip', '-cf', path.join(dir, 'w.zip'), '-C', dir, 'weather']);
    const good = [...fs.readFileSync(path.join(dir, 'w.zip'))];
    fs.rmSync(dir, { recursive: true, force: true });

    const page = await openExtensions([], { storage: { autoRepairGit: 'true' } });
    await page.evaluate(() => {
      window.__fake.on('install_extension_zip_from_bytes', () => new Promise((resolve) => {
        window.__fake.emit('git-install-log', '[12:00:00] > 正在修复扩展 Git 环境: weather');
        setTimeout(() => resolve(null), 300);
      }));
    });
    await page.click('[data-testid="btn-install"]');
    await page.click('[data-testid="mode-offline"]');
    const drop = (files) =>
      page.evaluate((dropped) => {
        const transfer = new DataTransfer();
        for (const [name, bytes] of dropped) transfer.items.add(new File([new Uint8Array(bytes)], name));
        const zone = document.querySelector('[data-testid="drop-zone"]');
        zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, files);
    await drop([['card.png', [1, 2]]]);
    await toastShows(page, '请上传 .zip 格式的角色卡图片');
    assert.equal(await page.isVisible('[data-testid="drop-zone"]'), true);

    await drop([['Weather.ZIP', good], ['broken.zip', [80, 75, 1, 2]]]);
    await page.waitForSelector('[data-testid="archive-entry"][data-status="invalid"]');
    assert.match(await page.textContent('[data-testid="archive-entry"][data-status="invalid"]'), /压缩包中未找到 manifest\.json/);
    assert.match(await page.textContent('[data-testid="archive-entry"][data-status="valid"]'), /Weather.*待导入/s);
    await screenshot(page, 'extensions-install-zip-light-zh');
    assert.deepEqual(await callsOf(page, 'verify_extension_zip'), []);

    await page.click('[data-testid="install-start"]');
    await page.waitForSelector('[data-testid="repair-dialog"].show-modal');
    assert.equal(await page.textContent('[data-testid="repair-title"]'), '修复自动更新 · Weather');
    await toastShows(page, '成功安装 1 个扩展');
    await page.waitForSelector('[data-testid="repair-dialog"][data-result="success"]');
    assert.deepEqual(await page.$$eval('[data-testid="repair-dialog"] [data-testid="git-log-line"]', (els) => els.map((e) => e.textContent.trim())), [
      '[1] [12:00:00] > 正在修复扩展 Git 环境: weather',
    ]);
    const sent = await callsOf(page, 'install_extension_zip_from_bytes');
    assert.equal(sent.length, 1);
    assert.deepEqual(sent[0].bytes, good);
    assert.deepEqual({ ...sent[0], bytes: undefined }, { bytes: undefined, filename: 'Weather.ZIP', scope: 'user', version: SELECTED });
    await page.waitForSelector('[data-testid="install-dialog"].hidden-modal', { state: 'attached' });
    await page.close();
  });
});

describe('the repair dialog', () => {
  const repairable = () => [
    extension('zipped', { has_git: false, manifest: { display_name: 'Zipped', homePage: 'https://example.org/o/zipped.git' } }),
  ];

  async function startRepair(page) {
    await page.evaluate(() => {
      window.__fake.on('repair_extension_git', () => new Promise((resolve) => (window.__finishRepair = resolve)));
    });
    await row(page, 'zipped').locator('[data-testid="btn-repair"]').click();
    await page.waitForSelector('[data-testid="repair-dialog"].show-modal');
  }

  test('shows the lines, cannot be closed while it runs, and closes 3 s after an online repair', async () => {
    const page = await openExtensions(repairable());
    await startRepair(page);
    assert.deepEqual(await callsOf(page, 'repair_extension_git'), [{ id: 'zipped', scope: 'user', dirPath: extension('zipped').dir_path }]);
    await page.evaluate(() => {
      window.__fake.emit('git-install-log', '[12:00:00] > 正在修复扩展 Git 环境: zipped');
      window.__fake.emit('git-install-log', '[12:00:00] > 远程仓库: https://example.org/o/zipped.git');
    });
    assert.match(await page.textContent('[data-testid="repair-status"]'), /正在修复/);
    assert.equal(await page.isDisabled('[data-testid="repair-close"]'), true);
    await page.mouse.click(5, 400);
    assert.equal(await page.isVisible('[data-testid="repair-close"]'), true);
    // A second repair is ignored while one runs.
    await row(page, 'zipped').locator('[data-testid="btn-repair"]').click({ force: true }).catch(() => {});
    assert.equal((await callsOf(page, 'repair_extension_git')).length, 1);

    await page.click('[data-testid="repair-copy"]');
    await toastShows(page, '已复制到剪贴板');
    assert.equal(await page.evaluate(() => window.__ext.clipboard), '[12:00:00] > 正在修复扩展 Git 环境: zipped\n[12:00:00] > 远程仓库: https://example.org/o/zipped.git');
    await page.evaluate(() => window.__finishRepair(true));
    await page.waitForSelector('[data-testid="repair-dialog"][data-result="success"]');
    await toastShows(page, 'Git 修复成功，可正常自动更新');
    const shownAt = Date.now();
    await page.waitForSelector('[data-testid="repair-dialog"].hidden-modal', { state: 'attached', timeout: 5000 });
    assert.ok(Date.now() - shownAt > 2000, 'closed about 3 s after the answer');
    // The answer refreshes the list with force.
    assert.ok((await callsOf(page, 'get_extensions')).length >= 2);
    await page.close();
  });

  test('an offline fallback stays on screen until closed; a failure says why', async () => {
    const page = await openExtensions(repairable());
    await startRepair(page);
    await page.evaluate(() => window.__finishRepair(false));
    await page.waitForSelector('[data-testid="repair-dialog"][data-result="offline"]');
    await toastShows(page, '离线保底完成，联网后可正常更新');
    await page.waitForTimeout(3300);
    assert.equal(await page.isVisible('[data-testid="repair-close"]'), true);
    assert.match(await page.getAttribute('[data-testid="repair-close"]', 'class'), /amber/);
    await page.click('[data-testid="repair-close"]');
    await page.waitForSelector('[data-testid="repair-dialog"].hidden-modal', { state: 'attached' });

    await page.evaluate(() => window.__fake.fail('repair_extension_git', '该扩展 manifest.json 中未定义 homePage，无法定位远程仓库。'));
    await row(page, 'zipped').locator('[data-testid="btn-repair"]').click();
    await page.waitForSelector('[data-testid="repair-dialog"][data-result="error"]');
    await toastShows(page, 'Git 修复失败: 该扩展 manifest.json 中未定义 homePage');
    assert.equal(await page.textContent('[data-testid="repair-title"]'), '修复自动更新 · Zipped');
    await page.close();
  });
});

describe('how it looks', () => {
  const looks = [
    ['light', 'zh-CN', 'zh'],
    ['dark', 'zh-CN', 'zh'],
    ['light', 'en-US', 'en'],
    ['dark', 'en-US', 'en'],
  ];
  for (const [theme, lang, short] of looks) {
    test(`page and both dialogs, ${theme} ${lang}`, async () => {
      const list = [
        extension('weather', { manifest: { display_name: 'Weather', version: '2.1.0', author: 'bell', homePage: 'https://github.com/o/weather', auto_update: true, minimum_client_version: '1.13.0' } }),
        extension('zipped', { has_git: false, manifest: { display_name: 'Zipped', version: '0.3.0', homePage: 'https://gitee.com/o/zipped.git' } }),
        extension('off', { enabled: false, manifest: { display_name: 'Quiet Mode', author: 'someone' } }),
        ...Array.from({ length: 3 }, (_, i) => extension(`more${i}`)),
        extension('sys', { scope: 'global', is_system: true, manifest: { display_name: 'Gallery' } }),
      ];
      const page = await openExtensions(list, { lang, theme });
      await page.waitForSelector('[data-testid="pager"]');
      await screenshot(page, `extensions-page-${theme}-${short}`);

      await page.click('[data-testid="btn-install"]');
      await page.waitForSelector('[data-testid="install-dialog"].show-modal [data-testid="input-url"]');
      await page.fill('[data-testid="input-url"]', 'https://github.com/o/weather');
      await screenshot(page, `extensions-install-${theme}-${short}`);
      await page.click('[data-testid="install-cancel"]');
      await page.waitForSelector('[data-testid="install-dialog"].hidden-modal', { state: 'attached' });

      await page.evaluate(() => window.__fake.on('repair_extension_git', () => new Promise(() => {})));
      await row(page, 'zipped').locator('[data-testid="btn-repair"]').click();
      await page.evaluate(() => {
        for (const line of [
          '[12:00:00] > 正在修复扩展 Git 环境: zipped',
          '[12:00:00] > 远程仓库: https://gitee.com/o/zipped.git',
          '[12:00:01] > 正在从远程拉取数据...',
        ]) window.__fake.emit('git-install-log', line);
      });
      // Away from the button, whose hover title would show over the dialog.
      await page.mouse.move(600, 780);
      await screenshot(page, `extensions-repair-${theme}-${short}`);
      await page.close();
    });
  }
});
