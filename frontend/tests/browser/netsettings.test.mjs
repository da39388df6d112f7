import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { screenshot, startHarness } from './harness.mjs';

let harness;

before(async () => {
  harness = await startHarness();
});
after(async () => harness?.stop());

const item = (url, latency) => ({ url, server: '', ip: '', location: '', latency, speed: 0, tag: '' });
const PROXIES = [item('https://fast.example/', 60), item('https://mid.example/', 320), item('https://slow.example/', 900)];

// A fresh accelerator cache, so the page shows it without measuring again.
function storageFor(config) {
  return {
    app_settings_config_cache: JSON.stringify(config),
    app_settings_proxies_cache: JSON.stringify(PROXIES),
    app_settings_proxies_last_fetch: String(Date.now()),
  };
}

// The facts the Settings page asks for besides these sections are scripted on
// the home page, then the page is entered the way the router enters it.
async function openSettings({ config = {}, colorScheme, script } = {}) {
  const full = { lang: 'zh-CN', theme: colorScheme ?? 'light', ...config };
  const page = await harness.open('/', { storage: storageFor(full), colorScheme });
  await page.evaluate((config) => {
    const f = window.__fake;
    Object.assign(f.world.config, config);
    f.on('get_system_cpu_cores', () => 8);
    f.on('is_elevated', () => false);
    f.on('check_npm', () => ({ version: '10.9.0', path: '/usr/bin/npm', source: 'system' }));
    f.on('check_nodejs_both', () => ({ system: f.world.node, local: null }));
    f.on('check_git_both', () => ({ system: f.world.git, local: null }));
    f.on('get_system_proxy_info', () => ({ enabled: true, server: 'http=10.1.1.1:3128;https=10.1.1.2:3129' }));
  }, full);
  if (script) await page.evaluate(script);
  await goTo(page, '/settings');
  await page.waitForSelector('[data-testid="settings-general"]');
  await page.waitForFunction(() => !document.querySelector('[data-testid="settings-loading"]'));
  return page;
}

async function goTo(page, to) {
  await page.evaluate((to) => {
    history.pushState(null, '', to);
    dispatchEvent(new PopStateEvent('popstate'));
  }, to);
}

async function lastSave(page, check) {
  await page.waitForFunction(
    (check) => window.__fake.callsOf('save_app_config').some((a) => new Function('c', `return ${check}`)(a.config)),
    check,
    { timeout: 5000 },
  );
  return page.evaluate(() => window.__fake.callsOf('save_app_config').at(-1).config);
}

const text = (page, id) => page.textContent(`[data-testid="${id}"]`);
const toastTexts = (page) => page.$$eval('[data-sonner-toast]', (list) => list.map((t) => t.textContent.trim()));

const RESULTS = [
  { key: 'raw', name: '', url: '', success: true, latency: 120, error: null, warning: null },
  { key: 'repo', name: '', url: '', success: true, latency: 800, error: null, warning: '响应较慢' },
  { key: 'homepage', name: '', url: '', success: false, latency: null, error: 'timeout', warning: null },
  { key: 'speed', name: '', url: '', success: true, latency: 50, error: null, warning: '速度极快 (12.5 MB/s)' },
];

describe('GitHub acceleration and the network proxy', () => {
  test('the list is shown from the cache and the chosen prefix and the switch are saved', async () => {
    const page = await openSettings();
    assert.equal(await page.locator('[data-testid="github-list"] > button').count(), 3);
    assert.equal(await page.evaluate(() => window.__fake.names().includes('fetch_github_proxies')), false);
    await page.click('[data-testid="github-item-https://mid.example/"]');
    let saved = await lastSave(page, "c.githubProxy.url === 'https://mid.example/'");
    assert.equal(saved.githubProxy.enable, false);
    assert.match(await text(page, 'github-current'), /https:\/\/mid\.example\//);
    await page.click('[data-testid="github-toggle"]');
    saved = await lastSave(page, 'c.githubProxy.enable === true');
    assert.equal(saved.githubProxy.url, 'https://mid.example/');
    await page.close();
  });

  test('the proxy dialog saves only on Save, and its test reports both outcomes', async () => {
    const page = await openSettings();
    await page.click('[data-testid="proxy-open"]');
    await page.click('[data-testid="proxy-mode-system"]');
    assert.equal(await page.inputValue('[data-testid="proxy-host"]'), '10.1.1.1');
    assert.equal(await page.inputValue('[data-testid="proxy-port"]'), '3128');
    assert.equal(await page.isEnabled('[data-testid="proxy-test"]'), true);
    await page.click('[data-testid="proxy-mode-custom"]');
    await page.fill('[data-testid="proxy-host"]', '');
    assert.equal(await page.isEnabled('[data-testid="proxy-test"]'), false);
    await page.fill('[data-testid="proxy-host"]', '192.0.2.7');
    await page.fill('[data-testid="proxy-port"]', '8118');

    await page.evaluate(() => window.__fake.queue('test_network_proxy', 87));
    await page.click('[data-testid="proxy-test"]');
    await page.waitForSelector('[data-testid="proxy-test-result"]');
    assert.match(await text(page, 'proxy-test-result'), /连接成功 · 延迟 87ms/);
    assert.deepEqual(await page.evaluate(() => window.__fake.callsOf('test_network_proxy')), [{ mode: 'custom', host: '192.0.2.7', port: 8118 }]);
    await page.evaluate(() => window.__fake.fail('test_network_proxy', 'Connection failed: refused'));
    await page.click('[data-testid="proxy-test"]');
    await page.waitForFunction(() => document.querySelector('[data-testid="proxy-test-result"]')?.textContent.includes('refused'));
    assert.match(await text(page, 'proxy-test-result'), /连接失败\s*Connection failed: refused/);

    await page.click('[data-testid="proxy-cancel"]');
    assert.equal(await text(page, 'proxy-status'), '直连');
    await page.click('[data-testid="proxy-open"]');
    assert.equal(await page.$('[data-testid="proxy-test-result"]'), null);
    await page.click('[data-testid="proxy-mode-custom"]');
    await page.fill('[data-testid="proxy-host"]', '192.0.2.7');
    await page.fill('[data-testid="proxy-port"]', '8118');
    await page.click('[data-testid="proxy-save"]');
    const saved = await lastSave(page, "c.networkProxy.mode === 'custom'");
    assert.deepEqual(saved.networkProxy, { mode: 'custom', host: '192.0.2.7', port: 8118 });
    assert.equal(await text(page, 'proxy-status'), '自定义代理: 192.0.2.7:8118');
    await page.close();
  });

  test('the accelerated test runs against the default prefix and shows each result', async () => {
    const page = await openSettings({ config: { githubProxy: { enable: false, url: '' } } });
    await page.evaluate((results) => window.__fake.queue('test_github_multi', results), RESULTS);
    await page.click('[data-testid="github-accel-test"]');
    await page.waitForSelector('[data-testid="github-accel-test"][data-state="success"]');
    assert.deepEqual(await page.evaluate(() => window.__fake.callsOf('test_github_multi')), [
      { mode: 'accelerate', host: 'https://ghfast.top/', port: 0, includeApi: false },
    ]);
    assert.equal((await text(page, 'github-accel-test')).trim(), '3/4');
    assert.match(await text(page, 'github-result-raw'), /文件访问\s*120ms/);
    assert.match(await text(page, 'github-result-repo'), /仓库访问\s*800ms/);
    assert.match(await text(page, 'github-result-homepage'), /首页访问\s*测试失败/);
    assert.match(await text(page, 'github-result-speed'), /下载速度\s*速度极快 \(12\.5 MB\/s\)/);

    await page.evaluate(() => window.__fake.fail('test_github_multi', 'Git not found in PATH'));
    await page.click('[data-testid="github-accel-test"]');
    await page.waitForSelector('[data-testid="github-accel-test"][data-state="failed"]');
    await page.waitForSelector('[data-sonner-toast]');
    assert.deepEqual(await toastTexts(page), ['未检测到 Git 环境，请先安装 MinGit 后再测试']);
    await page.close();
  });

  test('the direct test goes through the configured proxy and orders its rows its own way', async () => {
    const page = await openSettings({ config: { networkProxy: { mode: 'system', host: '', port: 0 } } });
    await page.evaluate((results) => window.__fake.queue('test_github_multi', results), RESULTS);
    await page.click('[data-testid="github-direct-test"]');
    await page.waitForSelector('[data-testid="github-direct-test"][data-state="success"]');
    assert.deepEqual(await page.evaluate(() => window.__fake.callsOf('test_github_multi')), [{ mode: 'system', host: '', port: 0, includeApi: true }]);
    // A success with a warning counts as a plain success here.
    assert.match(await text(page, 'github-result-repo'), /仓库访问\s*800ms/);
    await page.close();
  });
});

describe('About, Credits and Tools', () => {
  test('About shows the launcher in the interface language and opens its repository in the browser', async () => {
    const page = await openSettings({ config: { lang: 'en-US' }, script: () => (window.__fake.world.appVersion = '9.9.9') });
    await page.click('[data-testid="tab-about"]');
    assert.equal((await text(page, 'about-name')).trim(), 'MossBell Launcher GUI');
    assert.equal((await text(page, 'about-version')).trim(), 'Version 1.0.8');
    await page.click('[data-testid="about-github"]');
    await page.waitForFunction(() => window.__fake.callsOf('plugin:opener|open_url').length === 1);
    assert.match((await page.evaluate(() => window.__fake.callsOf('plugin:opener|open_url')))[0].url, /^https:\/\/github\.com\//);

    await page.click('[data-testid="tab-credits"]');
    assert.equal(await page.locator('[data-testid="settings-credits"] section').count(), 5);
    assert.equal((await text(page, 'credit-mossbellCommunity')).includes('v'), false);
    assert.match(await text(page, 'credit-ghproxyList'), /Provides the list of GitHub accelerator nodes/);
    // A credit's link goes to the browser through the opener, never into the window.
    const shown = page.url();
    await page.click('[data-testid="credit-ghfast"] button');
    await page.waitForFunction(() => window.__fake.callsOf('plugin:opener|open_url').length === 2);
    assert.deepEqual((await page.evaluate(() => window.__fake.callsOf('plugin:opener|open_url')))[1], { url: 'https://ghfast.top/' });
    assert.equal(page.url(), shown);
    await page.close();
  });

  test('a Tools icon shows from its fetched copy; one that cannot be fetched keeps its fallback', async () => {
    const page = await harness.open('/');
    await page.evaluate(() => {
      const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#3b82f6"/></svg>';
      window.__fake.on('plugin:http|fetch', ({ url, responseType }) => {
        if (url !== 'https://claude.ai/favicon.ico') throw `error sending request for url (${url})`;
        if (responseType !== 'binary') throw 'an icon is fetched as bytes';
        return { status: 200, statusText: 'OK', headers: { 'content-type': 'image/svg+xml' }, body: btoa(svg) };
      });
    });
    await goTo(page, '/tools');
    const claude = page.locator('[data-testid="tool-Claude"] img');
    await claude.waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid="tool-Claude"] img')?.naturalWidth === 16);
    assert.match(await claude.getAttribute('src'), /^blob:/);
    assert.equal(await page.locator('[data-testid="tools-page"] img').count(), 1);
    assert.equal(await page.locator('[data-testid="tool-Gemini"] svg').count() > 0, true);
    await page.close();
  });

  test('a Tools card opens its address through the opener', async () => {
    const page = await harness.open('/tools');
    await page.waitForSelector('[data-testid="tools-page"]');
    assert.equal(await page.locator('[data-testid="tools-page"] h2').count(), 5);
    await page.click('[data-testid="tool-Claude"]');
    await page.waitForFunction(() => window.__fake.callsOf('plugin:opener|open_url').length === 1);
    assert.deepEqual(await page.evaluate(() => window.__fake.callsOf('plugin:opener|open_url')), [{ url: 'https://claude.ai/' }]);
    await page.close();
  });

  for (const colorScheme of ['light', 'dark']) {
    for (const lang of ['zh-CN', 'en-US']) {
      test(`looks right: ${colorScheme}, ${lang}`, async () => {
        const tag = `${colorScheme}-${lang === 'zh-CN' ? 'zh' : 'en'}`;
        const page = await openSettings({ config: { lang, theme: colorScheme }, colorScheme });
        await page.waitForFunction((t) => document.documentElement.dataset.theme === t, colorScheme);
        await page.evaluate((results) => window.__fake.queue('test_github_multi', results, results), RESULTS);
        await page.click('[data-testid="github-accel-test"]');
        await page.click('[data-testid="github-direct-test"]');
        await page.waitForSelector('[data-testid="github-direct-test"][data-state="success"]');
        await page.evaluate(() => document.getElementById('settings-github').scrollIntoView());
        await screenshot(page, `netsettings-github-${tag}`);
        await page.evaluate(() => document.getElementById('settings-network').scrollIntoView());
        await screenshot(page, `netsettings-network-${tag}`);
        await page.click('[data-testid="proxy-open"]');
        await page.click('[data-testid="proxy-mode-system"]');
        await screenshot(page, `netsettings-proxy-dialog-${tag}`);
        await page.click('[data-testid="proxy-cancel"]');
        await page.click('[data-testid="tab-about"]');
        await screenshot(page, `netsettings-about-${tag}`);
        await page.click('[data-testid="tab-credits"]');
        await screenshot(page, `netsettings-credits-${tag}`);
        await goTo(page, '/tools');
        await page.waitForSelector('[data-testid="tools-page"]');
        await screenshot(page, `netsettings-tools-${tag}`);
        await page.close();
      });
    }
  }
});
