// Starting the real launcher under WebDriver, in an application folder of
// its own, and talking to its page through window.__MOSSBELL__.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { Builder, By, Select } from 'selenium-webdriver';

const SESSION_TIMEOUT_MS = 60000;

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function waitForPort(port, limitMs) {
  const deadline = Date.now() + limitMs;
  return new Promise((resolve, reject) => {
    const attempt = () => {
      const socket = net.connect(port, '127.0.0.1');
      socket.once('connect', () => {
        socket.destroy();
        resolve();
      });
      socket.once('error', () => {
        socket.destroy();
        if (Date.now() > deadline) reject(new Error(`nothing listens on ${port}`));
        else setTimeout(attempt, 50);
      });
    };
    attempt();
  });
}

// A fresh application folder holding nothing but the executable, with a home
// and a runtime folder of its own. The executable is hard-linked where the
// file system allows: a debug build is over 100 MB and every window test
// makes a folder.
export function makeAppFolder(binary) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'mossbell-window-'));
  const appDir = path.join(root, 'app');
  const home = path.join(root, 'home');
  const runtimeDir = path.join(root, 'run');
  fs.mkdirSync(appDir);
  fs.mkdirSync(home);
  fs.mkdirSync(runtimeDir, { mode: 0o700 });
  const exe = path.join(appDir, path.basename(binary));
  try {
    fs.linkSync(binary, exe);
  } catch {
    fs.copyFileSync(binary, exe);
    fs.chmodSync(exe, 0o755);
  }
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtimeDir, MOSSBELL_AUTOMATION: '1' };
  delete env.WEBKIT_INSPECTOR_SERVER;
  return { root, appDir, exe, env, logFile: path.join(appDir, 'data', 'logs', 'launcher.log') };
}

// A loopback HTTP proxy that forwards nothing: it answers every request with
// 502 and records the outside host and the method asked for. The launcher's
// environment names it for every outside address (the tests' own loopback
// servers stay direct), so that no window test sends traffic beyond this
// machine.
export async function startOutsideSink() {
  const asked = [];
  const record = (req, host) => asked.push({ method: req.method, host });
  const server = http.createServer((req, res) => {
    record(req, URL.canParse(req.url) ? new URL(req.url).hostname : req.headers.host);
    res.writeHead(502).end();
  });
  server.on('connect', (req, socket) => {
    record(req, new URL(`http://${req.url}`).hostname);
    // A tunnel's socket is no longer the server's: a client that resets it
    // while the launcher is killed would otherwise end the test process.
    socket.on('error', () => {});
    socket.end('HTTP/1.1 502 Bad Gateway\r\ncontent-length: 0\r\n\r\n');
  });
  server.unref();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, asked, address: `http://127.0.0.1:${server.address().port}` };
}

const PROXY_VARIABLES = ['http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'all_proxy'];

// Points the environment of `folder` at its outside sink, started once per
// folder so that a restarted launcher keeps its record.
async function routeOutsideToSink(folder) {
  folder.sink ??= await startOutsideSink();
  for (const name of PROXY_VARIABLES) folder.env[name] = folder.sink.address;
  folder.env.no_proxy = folder.env.NO_PROXY = '127.0.0.1,localhost,::1';
  // The web view's loads follow GIO's proxy resolver, which in a GNOME session
  // reads the desktop's settings instead of the variables above.
  folder.env.GIO_USE_PROXY_RESOLVER = 'libproxy';
}

export async function startLauncher(folder) {
  await routeOutsideToSink(folder);
  const port = await freePort();
  const driverProcess = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`], {
    env: folder.env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverErrors = '';
  driverProcess.stderr.on('data', (d) => (driverErrors += d));
  await waitForPort(port, 10000);

  const capabilities = {
    browserName: 'mossbell-launcher',
    'webkitgtk:browserOptions': { binary: folder.exe, args: [] },
  };
  const building = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
  // The driver waits for ever when the application never connects.
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no session after ${SESSION_TIMEOUT_MS} ms: ${driverErrors}`)),
      SESSION_TIMEOUT_MS);
  });
  try {
    const driver = await Promise.race([building, timeout]);
    return { driver, driverProcess };
  } catch (e) {
    driverProcess.kill('SIGKILL');
    throw e;
  } finally {
    clearTimeout(timer);
  }
}

// Ends what startLauncher began and removes the folder. `quit: false` leaves
// the WebDriver session alone where asking it would wait on the application
// (a close guard or a dialog still up); the kills end it either way.
export async function endLauncher(folder, launcher, { quit = true } = {}) {
  if (quit) await launcher?.driver.quit().catch(() => {});
  launcher?.driverProcess.kill('SIGKILL');
  if (!folder) return;
  for (const pid of pidsOf(folder.exe)) process.kill(pid, 'SIGKILL');
  // A launcher killed outright cannot stop the server it started: end every
  // process still working in the folder, so none outlives the test.
  for (const pid of workingIn(folder.root)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // ended meanwhile
    }
  }
  fs.rmSync(folder.root, { recursive: true, force: true });
}

// The processes whose working folder lies in `root`.
export function workingIn(root) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/cwd`).startsWith(root + path.sep)) out.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return out;
}

export async function waitForBridge(driver) {
  await driver.wait(
    () => driver.executeScript('return document.readyState === "complete" && !!window.__MOSSBELL__'),
    20000,
    'the page never got window.__MOSSBELL__',
  );
}

// The answer of one command: {ok: true, value} or {ok: false, error}.
export function invoke(driver, cmd, args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const [cmd, args, bytes] = arguments;
     const payload = bytes ? new Uint8Array(bytes) : args;
     window.__MOSSBELL__.invoke(cmd, payload).then(
       (value) => done({ ok: true, value: value === undefined ? '<undefined>' : value }),
       (error) => done({ ok: false, error, type: typeof error }));`,
    cmd,
    args === undefined ? null : args,
    null,
  );
}

export function invokeWithBytes(driver, cmd, bytes) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__MOSSBELL__.invoke(arguments[0], new Uint8Array(arguments[1])).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    cmd,
    bytes,
  );
}

// Looks into the page by CSS selector. Clicks go through the element's own
// click(), which WebKitWebDriver does not refuse for an element a toast or
// a fading dialog still covers.
export const script = (driver, code, ...args) => driver.executeScript(code, ...args);
export const exists = (driver, selector) => script(driver, 'return !!document.querySelector(arguments[0])', selector);
export const click = (driver, selector) =>
  script(driver, `const el = document.querySelector(arguments[0]);
                  if (!el) throw new Error('nothing matches ' + arguments[0]);
                  el.click();`, selector);
// The element's text with its white space run together, or null.
export const textOf = (driver, selector) =>
  script(driver, 'const el = document.querySelector(arguments[0]); return el ? el.textContent.replace(/\\s+/g, " ").trim() : null', selector);
export const attributeOf = (driver, selector, name) =>
  script(driver, 'const el = document.querySelector(arguments[0]); return el ? el.getAttribute(arguments[1]) : null', selector, name);
export const waitForElement = (driver, selector, limitMs = 20000) => waitFor(() => exists(driver, selector), limitMs, selector);
// The WebDriver element of a test id, for typing and real pointer clicks.
export const byTestId = (driver, id) => driver.findElement(By.css(`[data-testid="${id}"]`));

// A file dropped onto the page, as one dragged there from the desktop. The
// native file chooser of the pickers cannot be driven reliably under Xvfb;
// a drop is the page's other way in and hands it the file's bytes.
export function dropFile(driver, selector, name, bytes) {
  return driver.executeScript(
    `const [selector, name, base64] = arguments;
     const zone = document.querySelector(selector);
     if (!zone) throw new Error('nothing matches ' + selector);
     const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
     const dataTransfer = new DataTransfer();
     dataTransfer.items.add(new File([bytes], name));
     zone.dispatchEvent(new DragEvent('drop', { dataTransfer, bubbles: true, cancelable: true }));`,
    selector,
    name,
    Buffer.from(bytes).toString('base64'),
  );
}

// Whether every transition of the page has ended. A spinner turns for ever
// (a tool check still running, say), so only animations that end count.
export function transitionsOver(driver) {
  return driver.executeScript(
    'return document.getAnimations().every((a) => a.effect?.getComputedTiming().endTime === Infinity)');
}

export function waitFor(check, limitMs, what) {
  const deadline = Date.now() + limitMs;
  return new Promise((resolve, reject) => {
    const attempt = async () => {
      let value;
      try {
        value = await check();
      } catch {
        value = undefined;
      }
      if (value) resolve(value);
      else if (Date.now() > deadline) reject(new Error(`timed out waiting for ${what}`));
      else setTimeout(attempt, 100);
    };
    attempt();
  });
}

export function pidsOf(exe) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) === exe) out.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return out;
}

// Every process below `pid`, read from /proc.
export function descendants(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  for (let wave = [pid]; wave.length > 0;) {
    wave = [...parents].filter(([, parent]) => wave.includes(parent)).map(([child]) => child);
    out.push(...wave);
  }
  return out;
}

const run = promisify(execFile);

// The X windows whose title matches `title` (none when xdotool finds none).
export async function windowsTitled(title) {
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', title], { timeout: 5000 });
    return stdout.trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

// Waits for a native dialog the page opens by itself (titled `title`) and
// dismisses it with Escape until it is gone: while it is open it is modal,
// and GTK drops every close request of the application's other windows.
export async function dismissDialog(title, limitMs = 20000) {
  await waitFor(async () => (await windowsTitled(title)).length > 0, limitMs, `the dialog "${title}"`);
  const deadline = Date.now() + limitMs;
  for (let ids = await windowsTitled(title); ids.length > 0; ids = await windowsTitled(title)) {
    if (Date.now() > deadline) throw new Error(`the dialog "${title}" stays open`);
    await run('xdotool', ['windowfocus', '--sync', ids[0]], { timeout: 5000 }).catch(() => {});
    await run('xdotool', ['key', '--clearmodifiers', 'Escape'], { timeout: 5000 }).catch(() => {});
    await new Promise((r) => setTimeout(r, 300));
  }
}

// Answers a native dialog as a user would: focuses the window titled
// `title` and presses `key`, again while `answer` (the command that opened
// it) has not settled, since a key pressed before the dialog is ready is lost.
export async function answerDialog(title, key, answer, limitMs = 20000) {
  let settled = false;
  const watched = answer.finally(() => (settled = true));
  const deadline = Date.now() + limitMs;
  while (!settled && Date.now() < deadline) {
    const [id] = await windowsTitled(title);
    if (id) {
      await run('xdotool', ['windowfocus', '--sync', id], { timeout: 5000 }).catch(() => {});
      await new Promise((r) => setTimeout(r, 300));
      if (!settled) await run('xdotool', ['key', '--clearmodifiers', key], { timeout: 5000 }).catch(() => {});
    }
    await Promise.race([watched, new Promise((r) => setTimeout(r, 1000))]);
  }
  return answer;
}

// Points the self-update of `folder` at a loopback manifest of the running
// version: the page's start-up check then finds nothing and opens no dialog.
// `endpoints` adds further keys of the endpoints table (loopback fixtures).
export async function serveNoUpdate(folder, endpoints = {}) {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ version: '1.0.8', notes: '', pub_date: '2026-12-01T00:00:00Z', platforms: {} }));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const manifest = `http://127.0.0.1:${server.address().port}/latest.json`;
  const file = path.join(folder.root, 'endpoints.json');
  fs.writeFileSync(file, JSON.stringify({
    updater_endpoint_1: manifest, updater_endpoint_2: manifest, updater_endpoint_3: manifest, ...endpoints,
  }));
  folder.env.MOSSBELL_ENDPOINTS = file;
  return server;
}

const serverFixture = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'server_version');

// Seeds `folder` with the fixture server (fixtures/server_version) as the
// selected version 1.0.0 and an own Node.js that runs this machine's node.
// `nodeVersion` makes that node report another version to "-v"; `settings`
// are laid over the settings file; `actions` is the fixture's FIXTURE_SERVER.
// The global Git configuration is a file of the folder's own, since a start
// with the accelerator on may set a mirror in it.
export function seedServerVersion(folder, { actions = 'ready', settings = {}, nodeVersion = null } = {}) {
  const data = path.join(folder.appDir, 'data');
  const version = path.join(data, 'mossbell', '1.0.0');
  fs.cpSync(serverFixture, version, { recursive: true });
  const node = path.join(data, 'node', 'bin', 'node');
  fs.mkdirSync(path.dirname(node), { recursive: true });
  const probe = nodeVersion ? `[ "$1" = -v ] && { echo ${nodeVersion}; exit 0; }\n` : '';
  fs.writeFileSync(node, `#!/bin/sh\n${probe}exec '${process.execPath}' "$@"\n`, { mode: 0o755 });
  fs.writeFileSync(path.join(data, 'config.json'), JSON.stringify({
    lang: 'en',
    regionAutoConfigured: true,
    initialSetupCompleted: true,
    mossbell: { version: { path: '', version: '1.0.0', hasNodeModules: false } },
    githubProxy: { enable: false, url: '' },
    ...settings,
  }));
  folder.env.GIT_CONFIG_GLOBAL = path.join(folder.root, 'gitconfig');
  folder.env.GIT_CONFIG_NOSYSTEM = '1';
  folder.env.FIXTURE_SERVER = actions;
  return version;
}

// Whether the process `pid` still runs (a zombie counts as gone).
export function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\S+ \(.*\) [ZX]/s.test(stat);
  } catch {
    return false;
  }
}

async function openSettings(driver) {
  await byTestId(driver, 'nav-settings').click();
  await waitFor(() => driver.executeScript('return !!document.querySelector(\'[data-testid="language"]\')'), 10000,
    'the Settings page');
}

// The theme and the language picked on the Settings page, as a user does;
// the page shows them at once, without a reload.
export async function chooseLook(driver, theme, lang) {
  await openSettings(driver);
  await new Select(await byTestId(driver, 'language')).selectByValue(lang);
  await new Select(await byTestId(driver, 'theme')).selectByValue(theme);
  await waitFor(async () => (await driver.executeScript('return document.documentElement.dataset.theme')) === theme,
    5000, `the theme ${theme}`);
}

// The launch mode picked on the Settings page; the next start reads it from
// the page's cached copy of the settings, which the save refreshes.
export async function chooseLaunchMode(driver, mode) {
  await openSettings(driver);
  await byTestId(driver, `launch-mode-${mode}`).click();
  await waitFor(() => driver.executeScript(
    'return JSON.parse(localStorage.getItem("app_settings_config_cache") || "{}").launchMode === arguments[0]', mode),
  10000, `the launch mode ${mode} saved`);
}

// An xdg-open of the test's own first on the launcher's search path: it
// records what the page asked the system to open. Answers a reader of the
// addresses asked for so far.
export function recordOpener(folder) {
  const bin = path.join(folder.root, 'bin');
  const record = path.join(folder.root, 'opened.txt');
  fs.mkdirSync(bin, { recursive: true });
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`, { mode: 0o755 });
  folder.env.PATH = `${bin}:${folder.env.PATH}`;
  return () => (fs.existsSync(record) ? fs.readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
}
