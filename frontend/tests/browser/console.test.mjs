// The Console page and the network link dialog on the fake bridge: the
// server's output is scripted through the fake's events.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { screenshot, startHarness } from './harness.mjs';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => harness?.stop());

function storage({ lang = 'zh-CN', theme = 'light', launchMode = 'normal' } = {}) {
  return {
    app_settings_config_cache: JSON.stringify({ lang, theme, launchMode, mossbell: { version: { version: '1.2.0', path: '' } } }),
    app_settings_node_cache: JSON.stringify({ version: 'v20.11.0', path: '/usr/bin/node', source: 'system' }),
  };
}

const sel = (id) => `[data-testid="${id}"]`;
const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__fake.emit(e, p), [event, payload]);
const calls = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c), cmd);
const state = (page) => page.getAttribute(sel('console-state'), 'data-state');

async function openConsole(options) {
  const page = await harness.open('/console', { storage: storage(options) });
  await page.waitForSelector(sel('console-page'));
  return page;
}

/** Starts the fake server and lets it announce itself on the loopback address. */
async function startRunning(page, network) {
  await page.click(sel('console-start'));
  await page.waitForSelector(sel('console-pid'));
  if (network) await emit(page, 'bell-network-ready', network);
  await emit(page, 'process-log', 'MossBell is listening on http://127.0.0.1:8000.');
  await page.waitForFunction(() => document.querySelector('[data-testid="console-state"]').dataset.state === '2');
}

async function darkPixels(page, testid) {
  return page.$eval(sel(testid), (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let dark = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] < 100) dark++;
    return dark;
  });
}

describe('the Console page', () => {
  test('start, output, readiness, links and stop', async () => {
    const page = await openConsole();
    assert.ok(await page.isVisible(sel('console-empty')));
    assert.equal(await state(page), '0');
    assert.equal(await page.isDisabled(sel('console-stop')), true);

    await page.click(sel('console-start'));
    await page.waitForSelector(sel('console-pid'));
    assert.equal((await page.textContent(sel('console-pid'))).trim(), 'PID: 4242');
    assert.equal(await state(page), '1');
    assert.equal(await page.isDisabled(sel('console-start')), true);
    assert.equal(await page.isVisible(sel('console-visit')), false);

    await emit(page, 'process-log', 'ERROR: <img src=x onerror="window.__owned=1"> see "https://docs.example/help"<end>');
    await emit(page, 'process-log', 'MossBell is listening on http://127.0.0.1:8000.');
    await page.waitForSelector(sel('console-visit'));
    assert.equal(await state(page), '2');
    assert.match(await page.textContent(sel('console-visit')), /访问铃苑: http:\/\/127\.0\.0\.1:8000/);

    // Output is text: the markup shows as written and nothing runs.
    assert.equal(await page.$$eval(`${sel('console-lines')} img`, (n) => n.length), 0);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    const errorLine = page.locator(`${sel('console-line')}[data-type="error"]`);
    assert.match(await errorLine.textContent(), /error<img src=x onerror=/);

    // The link leaves the trailing punctuation and quotes to the text around it.
    const links = await page.$$eval(sel('console-link'), (a) => a.map((l) => [l.textContent, l.parentElement.textContent]));
    assert.deepEqual(links, [
      ['https://docs.example/help', '<img src=x onerror="window.__owned=1"> see "https://docs.example/help"<end>'],
      ['http://127.0.0.1:8000', 'MossBell is listening on http://127.0.0.1:8000.'],
    ]);
    await page.locator(sel('console-link')).first().click();
    await page.click(sel('console-visit'));
    assert.deepEqual(await calls(page, 'plugin:opener|open_url'), [
      { url: 'https://docs.example/help' },
      { url: 'http://127.0.0.1:8000' },
    ]);

    await page.click(sel('console-stop'));
    await page.waitForFunction(() => document.querySelector('[data-testid="console-state"]').dataset.state === '3');
    assert.equal(await page.isDisabled(sel('console-stop')), true);
    assert.equal(await page.isDisabled(sel('console-start')), false);
    assert.equal(await page.isVisible(sel('console-pid')), false);
    await page.close();
  });

  test('a failed start leaves stop disabled and start enabled', async () => {
    const page = await openConsole();
    await page.evaluate(() => window.__fake.fail('start_mossbell', 'node missing'));
    await page.click(sel('console-start'));
    await page.waitForFunction(() => document.querySelector('[data-testid="console-state"]').dataset.state === '4');
    assert.equal(await page.isDisabled(sel('console-stop')), true);
    assert.equal(await page.isDisabled(sel('console-start')), false);
    assert.match(await page.textContent(sel('console-lines')), /node missing/);
    await page.close();
  });

  test('desktop launch mode shows no visit button', async () => {
    const page = await openConsole({ launchMode: 'desktop' });
    await startRunning(page);
    assert.equal(await page.isVisible(sel('console-visit')), false);
    assert.equal(await page.isVisible(sel('console-network-link')), false);
    await page.close();
  });

  test('follows the newest line until scrolled up, and the follow button returns', async () => {
    const page = await openConsole();
    await startRunning(page);
    for (let i = 0; i < 120; i++) await emit(page, 'process-log', `line ${i}`);
    const area = sel('console-lines');
    const gap = () => page.$eval(area, (el) => el.scrollHeight - el.clientHeight - el.scrollTop);
    await page.waitForFunction((s) => {
      const el = document.querySelector(s);
      return el.scrollHeight - el.clientHeight - el.scrollTop < 2;
    }, area);
    assert.equal(await page.isVisible(sel('console-follow')), false);

    await page.$eval(area, (el) => {
      el.scrollTop = 0;
      el.dispatchEvent(new Event('scroll'));
    });
    await page.waitForSelector(sel('console-follow'));
    await emit(page, 'process-log', 'one more');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await page.$eval(area, (el) => el.scrollTop), 0);

    await page.click(sel('console-follow'));
    await page.waitForFunction((s) => {
      const el = document.querySelector(s);
      return el.scrollHeight - el.clientHeight - el.scrollTop < 2;
    }, area);
    await page.waitForSelector(sel('console-follow'), { state: 'detached' });

    // Back to within 32 px of the end counts as the end.
    await page.$eval(area, (el) => {
      el.scrollTop = 0;
      el.dispatchEvent(new Event('scroll'));
    });
    await page.waitForSelector(sel('console-follow'));
    await page.$eval(area, (el) => {
      el.scrollTop = el.scrollHeight - el.clientHeight - 20;
      el.dispatchEvent(new Event('scroll'));
    });
    await page.waitForSelector(sel('console-follow'), { state: 'detached' });
    assert.ok((await gap()) >= 0);

    await page.click(sel('console-clear'));
    await page.waitForSelector(sel('console-empty'));
    await emit(page, 'process-log', 'after clear');
    await page.waitForSelector(sel('console-line'));
    assert.equal(await page.$$eval(sel('console-line'), (l) => l.length), 1);
    await page.close();
  });

  for (const [lang, theme] of [['zh-CN', 'light'], ['en-US', 'dark']]) {
    test(`screenshot with output, ${theme} ${lang}`, async () => {
      const page = await openConsole({ lang, theme });
      await startRunning(page);
      await emit(page, 'process-log', 'INFO: Loaded 3 extensions, docs at https://docs.example/start.');
      await emit(page, 'process-log', 'ERROR: Failed to fetch plugin list (timeout)');
      await screenshot(page, `console-output-${theme}-${lang}`);
      await page.close();
    });
  }
});

const adapters = {
  ipv4: [],
  ipv6: [],
  interfaces: [
    { name: 'docker0', desc: null, alias: null, is_up: true, is_virtual: true, ipv4: ['172.17.0.1'], ipv6: [] },
    { name: 'eth0', desc: null, alias: null, is_up: true, is_virtual: false, ipv4: ['192.0.2.5'], ipv6: ['fe80::5'] },
    { name: 'wlan0', desc: null, alias: null, is_up: false, is_virtual: false, ipv4: [], ipv6: [] },
  ],
};

describe('the network link dialog', () => {
  test('LAN: the physical adapter is chosen, its links get QR codes and copy', async () => {
    const page = await openConsole();
    await page.evaluate((a) => {
      window.__fake.on('get_local_ip_addresses', () => a);
      window.__fake.on('plugin:clipboard|write_text', () => null);
    }, adapters);
    await startRunning(page, { mode: 'lan', port: 8123 });
    assert.equal(await page.isVisible(sel('console-visit')), false);
    assert.match(await page.textContent(sel('console-network-link')), /局域网连接/);

    await page.click(sel('console-network-link'));
    await page.waitForSelector(sel('network-link-text-ipv4'));
    assert.equal(await page.inputValue(sel('network-link-adapter')), '1');
    assert.equal(await page.$$eval(`${sel('network-link-adapter')} option`, (o) => o.length), 2);
    assert.equal((await page.textContent(sel('network-link-text-ipv4'))).trim(), 'http://192.0.2.5:8123');
    assert.equal((await page.textContent(sel('network-link-text-ipv6'))).trim(), 'http://[fe80::5]:8123');
    await page.waitForFunction(() => document.querySelector('[data-testid="network-link-qr-ipv4"]').width >= 150);
    assert.ok((await darkPixels(page, 'network-link-qr-ipv4')) > 1000);

    await page.click(sel('network-link-copy-ipv4'));
    await page.waitForSelector('text=已复制到剪贴板');
    assert.deepEqual(await calls(page, 'plugin:clipboard|write_text'), [{ text: 'http://192.0.2.5:8123' }]);
    await page.evaluate(() => window.__fake.fail('plugin:clipboard|write_text', 'denied'));
    await page.click(sel('network-link-copy-ipv6'));
    await page.waitForSelector('text=复制失败，请手动复制');

    // The virtual adapter can still be picked: no IPv6 there, so that column shows the placeholder.
    await page.selectOption(sel('network-link-adapter'), '0');
    await page.waitForFunction(() => !document.querySelector('[data-testid="network-link-text-ipv6"]'));
    assert.equal((await page.textContent(sel('network-link-text-ipv4'))).trim(), 'http://172.17.0.1:8123');

    await page.click(sel('network-link-close'));
    await page.waitForSelector(sel('network-link-dialog'), { state: 'detached' });
    await page.close();
  });

  test('LAN: adapters without addresses leave the list empty', async () => {
    const page = await openConsole();
    await page.evaluate(() => {
      window.__fake.on('get_local_ip_addresses', () => ({
        ipv4: ['198.51.100.9'],
        ipv6: [],
        interfaces: [{ name: 'eth0', desc: null, alias: null, is_up: true, is_virtual: false, ipv4: [], ipv6: [] }],
      }));
    });
    await startRunning(page, { mode: 'lan', port: 8000 });
    await page.click(sel('console-network-link'));
    await page.waitForSelector(sel('network-link-no-interface'));
    assert.equal(await page.isVisible(sel('network-link-text-ipv4')), false);
    assert.match(await page.textContent(sel('network-link-ipv4')), /暂不可用/);
    await page.close();
  });

  test('public: IPv6 only, the check runs once per session unless refreshed', async () => {
    const page = await openConsole();
    await page.evaluate(() => {
      window.__fake.on('get_public_ip_addresses', () => ({ ipv4: null, ipv6: '2001:db8::5' }));
      window.__fake.on('check_network_availability', () => ({
        no_chrome: false, preferred: 'ipv6',
        ipv4_total: 0, ipv4_timeout: 0, ipv4_timeout_rate: 0,
        ipv6_total: 20, ipv6_timeout: 5, ipv6_timeout_rate: 0.25,
      }));
    });
    await startRunning(page, { mode: 'public', port: 9000 });
    assert.match(await page.textContent(sel('console-network-link')), /公网连接/);
    await page.click(sel('console-network-link'));
    await page.waitForSelector(sel('network-link-rate-ipv6'));
    assert.deepEqual(await calls(page, 'check_network_availability'), [{ ipv4Host: null, ipv6Host: '2001:db8::5', port: 9000 }]);
    assert.equal(await page.getAttribute(sel('network-link-rate-ipv6'), 'data-tone'), 'fair');
    assert.match(await page.textContent(sel('network-link-rate-ipv6')), /超时率 25%\s*\(20 节点\)/);
    assert.match(await page.textContent(sel('network-link-ipv6')), /推荐/);
    assert.equal((await page.textContent(sel('network-link-text-ipv6'))).trim(), 'http://[2001:db8::5]:9000');
    assert.match(await page.textContent(sel('network-link-ipv4')), /暂不可用/);

    await page.click(sel('network-link-close'));
    await page.click(sel('console-network-link'));
    await page.waitForSelector(sel('network-link-rate-ipv6'));
    assert.equal((await calls(page, 'get_public_ip_addresses')).length, 2);
    assert.equal((await calls(page, 'check_network_availability')).length, 1);

    await page.click(sel('network-link-refresh'));
    await page.waitForFunction(() => window.__fake.callsOf('check_network_availability').length === 2);

    // The progress events feed the footer while a check runs.
    await page.evaluate(() => window.__fake.on('check_network_availability', () => new Promise(() => {})));
    await page.click(sel('network-link-refresh'));
    await page.waitForFunction(() => window.__fake.callsOf('check_network_availability').length === 3);
    await emit(page, 'itdog-check-progress', { phase: 'injecting', proto: 'IPv6' });
    await page.waitForSelector('text=IPv6 检测中，正在注入脚本...');

    // The server exits: the dialog goes with the network mode.
    await emit(page, 'process-exit', null);
    await page.waitForSelector(sel('network-link-dialog'), { state: 'detached' });
    await page.close();
  });

  test('public: no address starts no check', async () => {
    const page = await openConsole();
    await page.evaluate(() => window.__fake.on('get_public_ip_addresses', () => ({ ipv4: null, ipv6: null })));
    await startRunning(page, { mode: 'public', port: 9000 });
    await page.click(sel('console-network-link'));
    await page.waitForSelector('text=扫描二维码访问');
    await page.waitForTimeout(100);
    assert.equal((await calls(page, 'check_network_availability')).length, 0);
    await page.close();
  });

  test('the Home page opens the same dialog from its link button', async () => {
    const page = await harness.open('/', { storage: storage() });
    await page.evaluate((a) => window.__fake.on('get_local_ip_addresses', () => a), adapters);
    await emit(page, 'bell-network-ready', { mode: 'lan', port: 8123 });
    await page.evaluate(() => window.__fake.world.serverRunning = true);
    await emit(page, 'process-log', 'MossBell is listening on http://127.0.0.1:8000');
    await page.click(sel('home-network-link'));
    await page.waitForSelector(sel('network-link-text-ipv4'));
    assert.equal((await page.textContent(sel('network-link-text-ipv4'))).trim(), 'http://192.0.2.5:8123');
    await page.close();
  });

  for (const [lang, theme, mode] of [['zh-CN', 'light', 'lan'], ['en-US', 'dark', 'lan'], ['zh-CN', 'dark', 'public'], ['en-US', 'light', 'public']]) {
    test(`screenshot of the ${mode} dialog, ${theme} ${lang}`, async () => {
      const page = await openConsole({ lang, theme });
      await page.evaluate((a) => {
        window.__fake.on('get_local_ip_addresses', () => a);
        window.__fake.on('get_public_ip_addresses', () => ({ ipv4: '203.0.113.7', ipv6: '2001:db8::5' }));
        window.__fake.on('check_network_availability', () => ({
          no_chrome: false, preferred: 'ipv4',
          ipv4_total: 300, ipv4_timeout: 1, ipv4_timeout_rate: 0.003,
          ipv6_total: 20, ipv6_timeout: 8, ipv6_timeout_rate: 0.4,
        }));
      }, adapters);
      await startRunning(page, { mode, port: 8123 });
      await page.click(sel('console-network-link'));
      await page.waitForSelector(mode === 'lan' ? sel('network-link-text-ipv4') : sel('network-link-rate-ipv4'));
      await screenshot(page, `network-link-${mode}-${theme}-${lang}`);
      await page.close();
    });
  }
});
