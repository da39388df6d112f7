// The browser tests' world: the frontend built into a temporary folder, the
// fake bridge built as a plain script, a loopback static server with the
// shell's fallback to the loader page and its Content-Security-Policy, and
// Debian's Chromium through playwright-core (never a downloaded browser).
// The browser reaches nothing but this machine, and a test whose pages try
// to, log a console error or throw fails (see allowPageErrors).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { afterEach } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const root = fileURLToPath(new URL('../..', import.meta.url));
export const outputDir = path.join(root, 'test-output');

const CHROMIUM = '/usr/bin/chromium';
const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The shell's policy for its own pages, read from its source so the two never drift apart.
const CONTENT_POLICY = (() => {
  const header = fs.readFileSync(path.join(root, '../desktop/src/shell/content_policy.h'), 'utf8');
  const body = /content_security_policy\(\)\s*\{([\s\S]*?)\n\}/.exec(header)[1];
  return [...body.matchAll(/"([^"]*)"/g)].map((m) => m[1]).join('');
})();

const LOOPBACK = /^(localhost|127(\.\d{1,3}){3}|\[::1\])$/;
/** Whether the browser would send this request off this machine. */
function leavesMachine(url) {
  const { protocol, hostname } = new URL(url);
  return ['http:', 'https:', 'ws:', 'wss:'].includes(protocol) && !LOOPBACK.test(hostname);
}

// What the pages did that no test may pass over, since the last test ended.
const faults = [];
let allowedErrors = [];

/** Lets the pages of the running test log errors matching these patterns: for a test that provokes them. */
export function allowPageErrors(...patterns) {
  allowedErrors.push(...patterns);
}

/** The faults since the last look, less the errors the running test allowed. */
function takeFaults() {
  const found = faults.splice(0).filter((f) => f.kind === 'outside request' || !allowedErrors.some((p) => p.test(f.text)));
  allowedErrors = [];
  return found.map((f) => `${f.kind}: ${f.text}`).join('\n');
}

afterEach((t) => {
  const found = takeFaults();
  if (found) throw new Error(`"${t.name}" left ${found}`);
});

function watchPage(page) {
  page.on('console', (message) => {
    if (message.type() === 'error') faults.push({ kind: 'console error', text: message.text() });
  });
  page.on('pageerror', (error) => faults.push({ kind: 'page error', text: String(error?.stack ?? error) }));
}

async function keepOnMachine(context) {
  const refuse = (url) => faults.push({ kind: 'outside request', text: url });
  await context.route(leavesMachine, (route) => {
    refuse(route.request().url());
    return route.abort('blockedbyclient');
  });
  await context.routeWebSocket(leavesMachine, (socket) => {
    refuse(socket.url());
    return socket.close();
  });
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png', '.ico': 'image/x-icon' };

async function buildApp(dir) {
  await build({ root, logLevel: 'warn', build: { outDir: path.join(dir, 'app'), emptyOutDir: true } });
  await build({
    root,
    configFile: false,
    logLevel: 'warn',
    resolve: { alias: { '@': path.join(root, 'src') } },
    build: {
      outDir: path.join(dir, 'fake'),
      emptyOutDir: true,
      lib: { entry: path.join(root, 'src/test-support/fakeBridgeScript.ts'), formats: ['iife'], name: 'fakeBridge', fileName: () => 'fake.js' },
    },
  });
  return fs.readFileSync(path.join(dir, 'fake', 'fake.js'), 'utf8');
}

function serve(dir) {
  const server = http.createServer((req, res) => {
    const wanted = path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    let file = path.join(dir, wanted);
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) file = path.join(dir, 'index.html');
    res.writeHead(200, {
      'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream',
      'content-security-policy': CONTENT_POLICY,
    });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export async function startHarness() {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: apt-get install chromium`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mossbell-browser-'));
  const fakeScript = await buildApp(dir);
  const server = await serve(path.join(dir, 'app'));
  const base = `http://127.0.0.1:${server.address().port}`;
  const context = await chromium.launchPersistentContext(path.join(dir, 'profile'), {
    executablePath: CHROMIUM,
    headless: true,
    args: FLAGS,
    viewport: { width: 1200, height: 800 },
  });
  await keepOnMachine(context);
  context.on('page', watchPage);
  fs.mkdirSync(outputDir, { recursive: true });

  /** A new page with the fake bridge and this world and local storage, opened at `route`. */
  async function open(route, { world = {}, storage = {}, colorScheme = 'light', locale } = {}) {
    const page = await context.newPage();
    await page.emulateMedia({ colorScheme });
    await page.addInitScript(
      ({ world, storage }) => {
        window.__FAKE_WORLD__ = world;
        if (!sessionStorage.getItem('seeded')) {
          localStorage.clear();
          for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
          sessionStorage.setItem('seeded', '1');
        }
      },
      { world, storage },
    );
    await page.addInitScript(fakeScript);
    if (locale) await page.addInitScript((l) => Object.defineProperty(navigator, 'language', { get: () => l }), locale);
    await page.goto(base + route);
    await page.waitForSelector('[data-testid="nav-rail"]');
    return page;
  }

  async function stop() {
    await context.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
    const late = takeFaults(); // after the last test ended
    if (late) throw new Error(`the pages left ${late}`);
  }

  return { base, open, stop };
}

/** Names of the commands the page has called so far. */
export const commandNames = (page) => page.evaluate(() => window.__fake.names());

export async function screenshot(page, name) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.waitForTimeout(450); // the page's fade-in
  await page.screenshot({ path: path.join(outputDir, `${name}.png`) });
}
