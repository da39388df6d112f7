import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { commandNames, screenshot, startHarness } from './harness.mjs';

const settings = (fields) => ({ app_settings_config_cache: JSON.stringify(fields) });
let harness;

before(async () => {
  harness = await startHarness();
});
after(async () => harness?.stop());

async function waitForCommand(page, name) {
  await page.waitForFunction((n) => window.__fake.names().includes(n), name, { timeout: 5000 });
}

describe('the frontend in a browser', () => {
  test('boots: the frame, its title, the close guard and the status query', async () => {
    const page = await harness.open('/', { storage: settings({ lang: 'zh-CN', theme: 'light' }) });
    assert.equal(await page.title(), '铃苑启动器');
    assert.equal(await page.textContent('[data-testid="main-action-label"]'), '一键启动');
    assert.equal(await page.textContent('[data-testid="app-name"]'), '铃苑启动器GUI');
    await waitForCommand(page, 'check_mossbell_status');
    const calls = await page.evaluate(() => window.__fake.calls.map((c) => c.cmd));
    assert.ok(calls.indexOf('plugin:window|guard_close') < calls.indexOf('check_mossbell_status'));
    assert.equal(await page.evaluate(() => window.__fake.world.closeGuarded), true);
    await screenshot(page, 'home-light-zh');
    await page.close();
  });

  test('every route has its page; a reload stays on the route', async () => {
    const page = await harness.open('/', { storage: settings({ lang: 'zh-CN' }) });
    const titles = [
      ['nav-bell', '/bell', '铃苑配置'],
      ['nav-versions', '/versions', '版本管理'],
      ['nav-extensions', '/extensions', '扩展管理'],
      ['nav-resources', '/resources', '资源管理'],
      ['nav-tools', '/tools', '小工具'],
      ['nav-console', '/console', '控制台'],
      ['nav-settings', '/settings', '设置'],
    ];
    for (const [id, route, title] of titles) {
      await page.click(`[data-testid="${id}"]`);
      await page.waitForURL(harness.base + route);
      assert.equal(await page.textContent('[data-testid="page-title"]'), title);
    }
    await page.goto(harness.base + '/versions');
    await page.reload();
    await page.waitForSelector('[data-testid="page-title"]');
    assert.equal(new URL(page.url()).pathname, '/versions');
    assert.equal(await page.textContent('[data-testid="page-title"]'), '版本管理');
    await page.close();
  });

  test('the context menu and the developer keys do nothing; typing still works', async () => {
    const page = await harness.open('/');
    await page.evaluate(() => {
      window.__prevented = [];
      for (const type of ['contextmenu', 'keydown']) {
        window.addEventListener(type, (e) => window.__prevented.push(`${e.type}:${e.key ?? ''}:${e.defaultPrevented}`));
      }
      const input = document.createElement('input');
      input.id = 'probe';
      document.body.append(input);
    });
    await page.click('[data-testid="nav-rail"]', { button: 'right' });
    for (const key of ['F12', 'Control+Shift+I', 'Control+Shift+J', 'Control+U']) await page.keyboard.press(key);
    await page.focus('#probe');
    await page.keyboard.type('ab');
    const seen = await page.evaluate(() => window.__prevented);
    assert.ok(seen.includes('contextmenu::true'));
    for (const key of ['F12', 'I', 'J', 'U']) assert.ok(seen.includes(`keydown:${key}:true`), `${key} in ${seen}`);
    assert.ok(seen.includes('keydown:a:false'));
    assert.equal(await page.inputValue('#probe'), 'ab');
    await page.close();
  });

  test('English from the settings; the theme "auto" follows the system at once', async () => {
    const page = await harness.open('/', { storage: settings({ lang: 'en-US', theme: 'auto' }) });
    assert.equal(await page.textContent('[data-testid="app-name"]'), 'MossBell Launcher GUI');
    assert.equal(await page.textContent('[data-testid="main-action-label"]'), 'Quick Start');
    // The system's switch reaches the page as an event: no reload, no navigation.
    const shows = (theme) =>
      page.waitForFunction(
        (t) => document.documentElement.dataset.theme === t && document.documentElement.classList.contains('dark') === (t === 'dark'),
        theme,
        { timeout: 3000 },
      );
    await shows('light');
    await screenshot(page, 'home-light-en');
    await page.emulateMedia({ colorScheme: 'dark' });
    await shows('dark');
    await screenshot(page, 'home-dark-en');
    await page.emulateMedia({ colorScheme: 'light' });
    await shows('light');
    await page.close();
  });

  test('a chosen dark theme stays dark on a light system', async () => {
    const page = await harness.open('/console', { storage: settings({ lang: 'zh-CN', theme: 'dark' }) });
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    await screenshot(page, 'console-dark-zh');
    await page.close();
  });

  test('closing with a running server asks, then stops the server before the window ends', async () => {
    const page = await harness.open('/', { world: { serverRunning: true }, storage: settings({ lang: 'zh-CN' }) });
    await waitForCommand(page, 'check_mossbell_status');
    await page.waitForFunction(() =>
      document.querySelector('[data-testid="nav-console"]').className.includes('emerald'),
    );
    await screenshot(page, 'server-running-light-zh');
    await page.evaluate(() => window.__fake.queue('plugin:dialog|confirm', false));
    await page.click('[data-testid="btn-close"]');
    await waitForCommand(page, 'plugin:dialog|confirm');
    assert.equal(await page.evaluate(() => window.__fake.world.destroyed), false);

    await page.evaluate(() => {
      window.__fake.queue('plugin:dialog|confirm', true);
      window.__fake.emit('window-close-requested');
    });
    await waitForCommand(page, 'plugin:window|destroy');
    const names = (await commandNames(page)).filter((n) => /confirm|stop_mossbell|destroy/.test(n));
    assert.deepEqual(names, ['plugin:dialog|confirm', 'plugin:dialog|confirm', 'stop_mossbell', 'plugin:window|destroy']);
    const question = await page.evaluate(() => window.__fake.callsOf('plugin:dialog|confirm')[1]);
    assert.equal(question.title, '确认退出');
    await page.close();
  });

  test('closing with nothing running stops the server and closes without a question', async () => {
    const page = await harness.open('/');
    await waitForCommand(page, 'check_mossbell_status');
    await page.click('[data-testid="btn-close"]');
    await waitForCommand(page, 'plugin:window|destroy');
    const names = (await commandNames(page)).filter((n) => /dialog|stop_mossbell|destroy/.test(n));
    assert.deepEqual(names, ['stop_mossbell', 'plugin:window|destroy']);
    await page.close();
  });

  test('a scripted update is offered 1.5 s after start', async () => {
    // The update is in the world before the page starts: the check may come
    // before the test could script it afterwards.
    const update = { version: '1.1.0', currentVersion: '1.0.8', notes: '修复若干问题', date: null };
    const page = await harness.open('/', { world: { update } });
    await waitForCommand(page, 'plugin:dialog|ask');
    const ask = await page.evaluate(() => window.__fake.callsOf('plugin:dialog|ask')[0]);
    assert.equal(ask.message, '发现新版本：1.1.0\n\n更新说明:\n修复若干问题\n\n是否立即更新？');
    assert.equal(ask.title, '有新版本可用');
    await page.close();
  });
});
