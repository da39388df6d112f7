// The real launcher window, driven through WebDriver: commands and their
// refusals through window.__MOSSBELL__, the shell's facilities (native
// dialogs answered through xdotool), the desktop window without any bridge,
// the single-instance hand-over, the clean-up when the window closes, the
// close guard, and a restart.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  answerDialog, dismissDialog, endLauncher, invoke, invokeWithBytes, makeAppFolder, pidsOf, serveNoUpdate,
  startLauncher, waitFor, waitForBridge,
} from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');

// A loopback server: a page for the desktop window that reports what it
// finds, and a small API for the HTTP facility.
function startPageServer() {
  const reports = [];
  const hits = [];
  const server = http.createServer((req, res) => {
    hits.push(req.url);
    if (req.url === '/desktop') {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(`<!doctype html><title>served</title><script>
        const found = {
          bridge: typeof window.__MOSSBELL__,
          handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mossbell),
        };
        const img = new Image();
        img.onload = () => report('loaded');
        img.onerror = () => report('refused');
        img.src = 'app://localhost/logo.png';
        function report(asset) {
          found.asset = asset;
          fetch('/report', { method: 'POST', body: JSON.stringify(found) }).then(() => window.close());
        }
      </script>`);
    } else if (req.url === '/report') {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        reports.push(JSON.parse(body));
        res.end('ok');
      });
    } else if (req.url === '/manifest/missing') {
      res.writeHead(404);
      res.end();
    } else if (req.url === '/manifest/newer') {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({
        version: '1.0.9', notes: 'fixes', pub_date: '2026-12-01T00:00:00Z',
        platforms: { 'linux-x86_64': { url: 'http://127.0.0.1:1/none', signature: 'c2ln' } },
      }));
    } else if (req.url === '/api') {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        res.writeHead(201, { 'x-seen-method': req.method, 'content-type': 'text/plain' });
        res.end(`${req.headers['x-token']}|${body}`);
      });
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ server, reports, hits, base: `http://127.0.0.1:${server.address().port}` })),
  );
}

describe('the launcher window', () => {
  let folder;
  let launcher;
  let pages;

  before(async () => {
    folder = makeAppFolder(binary);
    pages = await startPageServer();
    // The self-update asks loopback addresses: the first fails, the second answers.
    const endpoints = path.join(folder.root, 'endpoints.json');
    fs.writeFileSync(endpoints, JSON.stringify({
      updater_endpoint_1: `${pages.base}/manifest/missing`,
      updater_endpoint_2: `${pages.base}/manifest/newer`,
      updater_endpoint_3: `${pages.base}/manifest/missing`,
    }));
    folder.env.MOSSBELL_ENDPOINTS = endpoints;
    launcher = await startLauncher(folder);
    await waitForBridge(launcher.driver);
    // The page's own update check at start finds the newer version and asks.
    await dismissDialog('有新版本可用');
  });

  after(async () => {
    pages.server.close();
    await endLauncher(folder, launcher);
  });

  test('serves the embedded frontend at its own origin, the loader page for every route', async () => {
    // The router starts at the root, not at "/index.html".
    assert.equal(await launcher.driver.getCurrentUrl(), 'app://localhost/');
    await launcher.driver.executeScript("location.href = 'app://localhost/versions'");
    await waitFor(async () => (await launcher.driver.getCurrentUrl()) === 'app://localhost/versions', 10000, 'reload');
    await waitForBridge(launcher.driver);
    const title = await launcher.driver.executeScript('return document.title');
    assert.equal(title, '铃苑启动器');
    await launcher.driver.executeScript("location.href = 'app://localhost/'");
    await waitFor(async () => (await launcher.driver.getCurrentUrl()) === 'app://localhost/', 10000, 'back at the root');
    await waitForBridge(launcher.driver);
  });

  test('answers commands and refuses what the bridge does not take', async () => {
    const cases = [
      ['greet', { name: '铃苑' }, { ok: true, value: "Hello, 铃苑! You've been greeted from the backend!" }],
      ['get_app_version', undefined, { ok: true, value: '1.0.8' }],
      ['Greet', { name: 'x' }, { ok: false, error: 'Command Greet not found', type: 'string' }],
      ['greet ', { name: 'x' }, { ok: false, error: 'Command greet  not found', type: 'string' }],
      ['greet', {}, {
        ok: false,
        error: 'invalid args `name` for command `greet`: command greet missing required key name',
        type: 'string',
      }],
      ['plugin:nothing|here', {}, { ok: false, error: 'Command plugin:nothing|here not found', type: 'string' }],
      ['plugin:opener|open_url', { url: 'file:///etc/passwd' },
        { ok: false, error: 'Not allowed to open url file:///etc/passwd', type: 'string' }],
      ['plugin:window|is_maximized', {}, { ok: true, value: false }],
    ];
    for (const [cmd, args, expected] of cases) {
      const answer = await invoke(launcher.driver, cmd, args);
      assert.deepEqual(answer, expected, `${cmd} ${JSON.stringify(args)}`);
    }
  });

  test('carries a raw byte body: ignored by a command that reads no argument', async () => {
    assert.deepEqual(await invokeWithBytes(launcher.driver, 'get_app_version', [1, 2, 255]), { ok: true, value: '1.0.8' });
    const refused = await invokeWithBytes(launcher.driver, 'greet', [1]);
    assert.equal(refused.ok, false);
    assert.match(refused.error, /bytes payload/);
  });

  test('clipboard text goes round trip', async () => {
    const text = 'MossBell 铃苑 ✓';
    assert.deepEqual(await invoke(launcher.driver, 'plugin:clipboard|write_text', { text }), { ok: true, value: null });
    assert.deepEqual(await invoke(launcher.driver, 'plugin:clipboard|read_text', {}), { ok: true, value: text });
  });

  test('fetches over HTTP for the page', async () => {
    const answer = await invoke(launcher.driver, 'plugin:http|fetch', {
      url: `${pages.base}/api`, method: 'POST', headers: { 'X-Token': 't-1' }, body: 'hello',
    });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(answer.value.status, 201);
    assert.equal(answer.value.statusText, 'Created');
    assert.equal(answer.value.body, 't-1|hello');
    assert.equal(answer.value.headers['x-seen-method'], 'POST');
  });

  test('the update check falls through to the endpoint that answers', async () => {
    const answer = await invoke(launcher.driver, 'plugin:updater|check', {});
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(answer.value.version, '1.0.9');
    assert.equal(answer.value.currentVersion, '1.0.8');
    assert.equal(answer.value.notes, 'fixes');
    assert.ok(pages.hits.indexOf('/manifest/missing') < pages.hits.indexOf('/manifest/newer'));
  });

  test('the main view does not leave its origin', async () => {
    await launcher.driver.executeScript(`location.href = '${pages.base}/from-main'`);
    await new Promise((r) => setTimeout(r, 1000));
    assert.ok((await launcher.driver.getCurrentUrl()).startsWith('app://localhost/'));
    assert.ok(!pages.hits.includes('/from-main'), 'no request reached the outside page');
    await waitForBridge(launcher.driver);
  });

  test('the desktop window shows its page without any bridge and stops the server when it closes', async () => {
    await launcher.driver.executeScript(
      `window.__stops = [];
       window.__MOSSBELL__.listen('process-intentional-stop', (e) => window.__stops.push(e));`,
    );
    const opened = await invoke(launcher.driver, 'open_bell_desktop_window', { url: `${pages.base}/desktop` });
    assert.deepEqual(opened, { ok: true, value: null });
    const report = await waitFor(() => pages.reports[0], 20000, 'the desktop page to report');
    assert.deepEqual(report, { bridge: 'undefined', handler: 'undefined', asset: 'refused' });

    // The page closed its own window: the frontend hears that the stop is intended.
    const stops = await waitFor(
      () => launcher.driver.executeScript('return window.__stops.length ? window.__stops : null'),
      10000,
      'process-intentional-stop',
    );
    assert.deepEqual(stops, [{ event: 'process-intentional-stop', payload: null }]);
  });

  test('native dialogs answer what the user chose', async () => {
    const target = path.join(folder.root, 'export.json');
    const cases = [
      ['plugin:dialog|ask', { message: '继续吗？', title: 'Ask yes' }, 'alt+y', true],
      ['plugin:dialog|ask', { message: 'Continue?', title: 'Ask dismissed' }, 'Escape', false],
      ['plugin:dialog|confirm', { message: 'Sure?', title: 'Confirm ok' }, 'alt+o', true],
      ['plugin:dialog|confirm', { message: '退出吗？', title: 'Confirm labelled', okLabel: '确认', cancelLabel: '取消' },
        'Return', true],
      ['plugin:dialog|ask', { message: '更新吗？', title: 'Ask labelled', okLabel: '更新', cancelLabel: '稍后' },
        'Escape', false],
      ['plugin:dialog|message', { message: 'Done.', title: 'Message seen' }, 'Escape', null],
      ['plugin:dialog|save', { title: 'Save export', defaultPath: target }, 'alt+s', target],
      ['plugin:dialog|save', { title: 'Save dismissed', defaultPath: target }, 'Escape', null],
    ];
    for (const [cmd, args, key, expected] of cases) {
      const answer = await answerDialog(args.title, key, invoke(launcher.driver, cmd, args));
      assert.deepEqual(answer, { ok: true, value: expected }, `${args.title}: ${key}`);
    }
  });

  test('a second start hands over and ends with code 0', async () => {
    const second = spawnSync(folder.exe, [], { env: { ...folder.env, MOSSBELL_AUTOMATION: '' }, timeout: 20000 });
    assert.equal(second.status, 0, `stderr: ${second.stderr}`);
    assert.ok(pidsOf(folder.exe).length >= 1, 'the first instance still runs');
    await waitFor(() => fs.readFileSync(folder.logFile, 'utf8').includes('a second start handed over'), 10000,
      'the hand-over in the log');
  });

  test('closing the window runs the clean-up and ends the process', async () => {
    // The window, and with it the driver's session, may be gone before the
    // script's answer travels back, so the driver's error is expected here.
    await launcher.driver.executeScript("window.__MOSSBELL__.invoke('plugin:window|close', {})").catch(() => {});
    await waitFor(() => pidsOf(folder.exe).length === 0, 20000, 'the launcher to end');
    const log = fs.readFileSync(folder.logFile, 'utf8');
    const steps = [
      'window main is up; entering the main loop',
      '打开桌面程序模式窗口: ' + `${pages.base}/desktop`,
      '桌面程序窗口已关闭，正在停止铃苑服务...',
      '桌面程序模式：铃苑服务已停止',
      'a second start handed over',
      'exit requested (code 0): running the clean-up',
      'clean-up finished',
    ];
    let from = 0;
    for (const step of steps) {
      const at = log.indexOf(step, from);
      assert.ok(at >= 0, `log shows "${step}" in order:\n${log}`);
      from = at;
    }
  });
});

describe('a guarded close', () => {
  let folder;
  let launcher;
  let manifests;

  before(async () => {
    folder = makeAppFolder(binary);
    manifests = await serveNoUpdate(folder);
    launcher = await startLauncher(folder);
    await waitForBridge(launcher.driver);
  });

  after(async () => {
    manifests?.close();
    await endLauncher(folder, launcher, { quit: false });
  });

  // The launcher's own page guards the close at start-up and, with nothing
  // running, ends the window with destroy when a request reaches it.
  test('holds the close request for the page, which then destroys the window for good', async () => {
    assert.deepEqual(await invoke(launcher.driver, 'plugin:window|guard_close', {}), {
      ok: false,
      error: 'invalid args `enabled` for command `plugin:window|guard_close`: ' +
        'command plugin:window|guard_close missing required key enabled',
      type: 'string',
    });
    assert.deepEqual(await invoke(launcher.driver, 'plugin:window|guard_close', { enabled: true }), { ok: true, value: null });
    await launcher.driver.executeScript("window.__MOSSBELL__.invoke('plugin:window|close', {})").catch(() => {});
    await waitFor(() => pidsOf(folder.exe).length === 0, 20000, 'the launcher to end');
    const log = fs.readFileSync(folder.logFile, 'utf8');
    let from = 0;
    for (const step of [
      'window main is up',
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

describe('a restart', () => {
  let folder;
  let launcher;
  let manifests;

  before(async () => {
    folder = makeAppFolder(binary);
    manifests = await serveNoUpdate(folder);
    launcher = await startLauncher(folder);
    await waitForBridge(launcher.driver);
  });

  after(async () => {
    manifests?.close();
    await endLauncher(folder, launcher, { quit: false });
  });

  test('runs the clean-up, then the same executable starts again in the same process', async () => {
    const [pid] = pidsOf(folder.exe);
    // Each start removes the old log files: keep the first one open to read it afterwards.
    const firstLog = fs.openSync(folder.logFile, 'r');
    const answer = await invoke(launcher.driver, 'plugin:process|restart', {}).catch(() => null);
    if (answer) assert.deepEqual(answer, { ok: true, value: null });

    await waitFor(() => {
      try {
        return fs.fstatSync(firstLog).nlink === 0 && fs.readFileSync(folder.logFile, 'utf8').includes('window main is up');
      } catch {
        return false;
      }
    }, 30000, 'the second start');
    const earlier = Buffer.alloc(fs.fstatSync(firstLog).size);
    fs.readSync(firstLog, earlier, 0, earlier.length, 0);
    fs.closeSync(firstLog);
    const text = earlier.toString('utf8');
    let from = 0;
    for (const step of ['window main is up', 'exit requested (code 0): running the clean-up', 'clean-up finished', 'restarting']) {
      const at = text.indexOf(step, from);
      assert.ok(at >= 0, `the first log shows "${step}" in order:\n${text}`);
      from = at;
    }
    assert.deepEqual(pidsOf(folder.exe), [pid], 'one process, the same one');
  });
});
