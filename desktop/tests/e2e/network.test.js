// The network side of the launcher in its real window: the link dialog of a
// server running in LAN mode shows this machine's address with a QR code,
// the Settings page's proxy test goes through a loopback proxy, and the
// Tools page's icons are asked for only at the harness's outside sink and its
// cards open their addresses through the system's opener.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';

import {
  byTestId, chooseLaunchMode, chooseLook, endLauncher, freePort, makeAppFolder, recordOpener, script,
  seedServerVersion, serveNoUpdate, startLauncher, transitionsOver, waitFor, waitForBridge,
} from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');
const outputDir = path.resolve('../../test-output');
const toolLinks = fileURLToPath(new URL('../../../frontend/src/pages/Tools/toolLinks.ts', import.meta.url));

// A loopback HTTP proxy that records every request it carries: plain ones
// (absolute address, forwarded) and CONNECT tunnels.
async function startProxy() {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push({ method: req.method, target: req.url });
    const upstream = http.request(req.url, { method: req.method, headers: req.headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => {
      res.writeHead(502);
      res.end();
    });
    req.pipe(upstream);
  });
  server.on('connect', (req, client, head) => {
    seen.push({ method: 'CONNECT', target: req.url });
    const [host, port] = req.url.split(':');
    const tunnel = net.connect(Number(port), host, () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      tunnel.write(head);
      tunnel.pipe(client).pipe(tunnel);
    });
    tunnel.on('error', () => client.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, seen, port: server.address().port };
}

// The page the proxy test asks for.
async function startTestPage() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<title>test page</title>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// This machine's addresses of one family other than loopback.
const lanAddresses = (family) =>
  Object.values(os.networkInterfaces()).flat().filter((a) => a.family === family && !a.internal).map((a) => a.address);

const present = (driver, id) => script(driver, `return !!document.querySelector('[data-testid="${id}"]')`);
const waitForTestId = (driver, id, limitMs = 20000) => waitFor(() => present(driver, id), limitMs, id);
const textOf = (driver, id) =>
  script(driver, `return document.querySelector('[data-testid="${id}"]')?.textContent.trim() ?? null`);

// How many pixels of a canvas are the QR code's dark and light colours.
const qrPixels = (driver, id) =>
  script(driver, `const c = document.querySelector('[data-testid="${id}"]');
    const { data } = c.getContext('2d').getImageData(0, 0, c.width, c.height);
    let dark = 0, light = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] === 0x1e && data[i + 1] === 0x29 && data[i + 2] === 0x3b) dark++;
      if (data[i] === 0xf8 && data[i + 1] === 0xfa && data[i + 2] === 0xfc) light++;
    }
    return { width: c.width, dark, light };`);

describe('the network link dialog, the proxy test and the Tools page in the launcher', () => {
  let folder;
  let launcher;
  let manifests;
  let proxy;
  let page;
  let opened;
  let port;

  before(async () => {
    folder = makeAppFolder(binary);
    seedServerVersion(folder, { actions: 'serve' });
    port = await freePort();
    folder.env.FIXTURE_PORT = String(port);
    opened = recordOpener(folder);
    proxy = await startProxy();
    page = await startTestPage();
    manifests = await serveNoUpdate(folder, { proxy_test_page: page.url });
    launcher = await startLauncher(folder);
    await waitForBridge(launcher.driver);
    await waitForTestId(launcher.driver, 'nav-console');
    await chooseLaunchMode(launcher.driver, 'lan');
  });

  after(async () => {
    manifests?.close();
    proxy?.server.close();
    page?.server.close();
    await endLauncher(folder, launcher, { quit: false });
  });

  test("the Console page's LAN button opens the dialog with this machine's address and its QR code", async () => {
    const { driver } = launcher;
    await byTestId(driver, 'nav-console').click();
    await waitForTestId(driver, 'console-start');
    await byTestId(driver, 'console-start').click();
    await waitForTestId(driver, 'console-network-link', 30000);
    await byTestId(driver, 'console-network-link').click();
    await waitForTestId(driver, 'network-link-dialog');
    assert.equal(await script(driver, 'return document.querySelector(\'[data-testid="network-link-dialog"]\').dataset.mode'), 'lan');
    await waitFor(async () => !(await script(driver, 'return !!document.querySelector(\'[data-testid="network-link-dialog"] .animate-spin\')')),
      20000, 'the addresses');

    const expected = lanAddresses('IPv4');
    if (expected.length === 0) {
      // No adapter but loopback: nothing to reach the server by, and the dialog says so.
      assert.equal(await present(driver, 'network-link-text-ipv4'), false);
      assert.equal(await present(driver, 'network-link-no-interface'), true);
      return;
    }
    const shown = await textOf(driver, 'network-link-text-ipv4');
    const address = /^http:\/\/([\d.]+):(\d+)$/.exec(shown);
    assert.ok(address, shown);
    assert.ok(expected.includes(address[1]), `${address[1]} is one of ${expected}`);
    assert.equal(Number(address[2]), port);
    const v6 = await textOf(driver, 'network-link-text-ipv6');
    if (v6) {
      const [, bare, v6Port] = /^http:\/\/\[([0-9a-f:]+)\]:(\d+)$/.exec(v6) ?? [];
      assert.ok(lanAddresses('IPv6').includes(bare) && Number(v6Port) === port, v6);
    }
    const options = await script(driver,
      'return [...document.querySelectorAll(\'[data-testid="network-link-adapter"] option\')].map((o) => o.textContent)');
    assert.ok(options.some((o) => o.includes(`IPv4: ${address[1]}`)), options.join('\n'));

    const pixels = await qrPixels(driver, 'network-link-qr-ipv4');
    assert.ok(pixels.dark > 1000 && pixels.light > 1000, JSON.stringify(pixels));
  });

  test('the backdrop closes the dialog', async () => {
    const { driver } = launcher;
    // A click on the darkened margin, away from the dialog itself.
    const backdrop = await byTestId(driver, 'network-link-backdrop');
    await driver.actions().move({ origin: backdrop, x: -560, y: 0 }).click().perform();
    await waitFor(async () => !(await present(driver, 'network-link-dialog')), 5000, 'the dialog to close');
  });

  test('screenshots of the link dialog in both themes and languages', async () => {
    const { driver } = launcher;
    fs.mkdirSync(outputDir, { recursive: true });
    for (const [theme, lang] of [['light', 'zh-CN'], ['dark', 'zh-CN'], ['light', 'en-US'], ['dark', 'en-US']]) {
      await chooseLook(driver, theme, lang);
      await byTestId(driver, 'nav-console').click();
      await waitForTestId(driver, 'console-network-link');
      await byTestId(driver, 'console-network-link').click();
      await waitForTestId(driver, 'network-link-dialog');
      await waitFor(async () => !(await script(driver, 'return !!document.querySelector(\'[data-testid="network-link-dialog"] .animate-spin\')')),
        20000, 'the addresses');
      await waitFor(() => transitionsOver(driver), 5000, 'animations to end');
      fs.writeFileSync(path.join(outputDir, `window-network-link-${theme}-${lang}.png`), await driver.takeScreenshot(), 'base64');
      await byTestId(driver, 'network-link-close').click();
      await waitFor(async () => !(await present(driver, 'network-link-dialog')), 5000, 'the dialog to close');
    }
  });

  test("the Settings page's proxy test goes through the given proxy and reports a time; a dead proxy fails", async () => {
    const { driver } = launcher;
    await byTestId(driver, 'nav-settings').click();
    await waitForTestId(driver, 'proxy-open');
    await byTestId(driver, 'proxy-open').click();
    await waitFor(async () => (await script(driver, `return !!document.querySelector('[data-testid="proxy-dialog"].show-modal')`))
      && transitionsOver(driver), 10000, 'the proxy dialog');
    await byTestId(driver, 'proxy-mode-custom').click();
    const host = await byTestId(driver, 'proxy-host');
    await host.clear();
    await host.sendKeys('127.0.0.1');
    const portField = await byTestId(driver, 'proxy-port');
    await portField.clear();
    await portField.sendKeys(String(proxy.port));
    await byTestId(driver, 'proxy-test').click();
    await waitForTestId(driver, 'proxy-test-result', 20000);
    const result = await textOf(driver, 'proxy-test-result');
    assert.match(result, /\d+ms$/, result);
    assert.deepEqual(proxy.seen, [{ method: 'GET', target: page.url }]);

    const dead = await freePort();
    await portField.clear();
    await portField.sendKeys(String(dead));
    await byTestId(driver, 'proxy-test').click();
    await waitFor(async () => (await textOf(driver, 'proxy-test-result'))?.includes('Connection failed: '), 20000,
      'the failure');
    assert.equal(proxy.seen.length, 1, 'nothing more went through the recording proxy');
    await byTestId(driver, 'proxy-cancel').click();
    await waitFor(() => script(driver, 'return !!document.querySelector(\'[data-testid="proxy-dialog"].hidden-modal\')'),
      10000, 'the proxy dialog to close');
  });

  test("the Tools page's icons are asked for at the outside sink; its cards open their addresses through the opener, never in a window of the launcher", async () => {
    const { driver } = launcher;
    await byTestId(driver, 'nav-tools').click();
    await waitForTestId(driver, 'tools-page');
    const cards = await script(driver, `return [...document.querySelectorAll('[data-testid^="tool-"]')]
      .map((c) => ({ id: c.dataset.testid, url: c.querySelectorAll('span.block')[1].textContent }))`);
    assert.ok(cards.length > 0);
    // Each icon is fetched when the page opens; every outside host of them
    // must have been asked for at the outside sink, not reached directly.
    const iconHosts = new Set(Array.from(fs.readFileSync(toolLinks, 'utf8').matchAll(/favicon\('https:\/\/([^']+)'\)/g),
      (m) => m[1]));
    assert.ok(iconHosts.size > 10, [...iconHosts].join());
    const atSink = () => new Set(folder.sink.asked.filter((a) => a.method === 'CONNECT').map((a) => a.host));
    await waitFor(() => [...iconHosts].every((host) => atSink().has(host)), 20000, 'every icon host at the sink')
      .catch(() => assert.fail(`icon hosts ${[...iconHosts]} not all at the sink: ${[...atSink()]}`));
    const handles = (await driver.getAllWindowHandles()).length;
    const chosen = [cards[0], cards[cards.length - 1]];
    for (const card of chosen) await driver.findElement(By.css(`[data-testid="${card.id}"]`)).click();
    await waitFor(() => opened().length === chosen.length, 10000, 'the opener to be asked');
    assert.deepEqual(opened(), chosen.map((c) => c.url));
    assert.equal((await driver.getAllWindowHandles()).length, handles);
  });
});
