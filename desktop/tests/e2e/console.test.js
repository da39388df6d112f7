// The Console page in the real launcher window, driven by its own buttons:
// the fixture server starts, its lines and its address show, the desktop
// window opens on the page it serves, the stop leaves no process behind,
// and a package the server misses is installed from a loopback registry
// before the server comes back by itself.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  alive, byTestId, chooseLaunchMode, chooseLook, descendants, endLauncher, freePort, invoke, makeAppFolder, recordOpener,
  script, seedServerVersion, serveNoUpdate, startLauncher, transitionsOver, waitFor, waitForBridge, windowsTitled,
} from './harness.js';
import { serveRegistry } from './fixtures.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');
const outputDir = path.resolve('../../test-output');

// The package the fixture requires; the registry hands out a version the
// seeded copy does not have, so the repaired copy is told apart.
const PACKAGE = 'left-pad';
const SEEDED = '0.0.1';
const PUBLISHED = '1.3.0';

// A copy of the package as a user's installation would have it.
function seedPackage(version) {
  const dir = path.join(version, 'node_modules', PACKAGE);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: PACKAGE, version: SEEDED }));
  fs.writeFileSync(path.join(dir, 'index.js'), "module.exports = 'seeded';\n");
}

const consoleState = (driver) =>
  script(driver, 'return document.querySelector(\'[data-testid="console-state"]\')?.dataset.state');
const lines = (driver) =>
  script(driver, `return [...document.querySelectorAll('[data-testid="console-line"]')]
    .map((row) => ({ type: row.dataset.type, text: row.lastElementChild.textContent,
                     colour: getComputedStyle(row.lastElementChild).color }))`);
const lineWith = async (driver, part) => (await lines(driver)).find((l) => l.text.includes(part));
const waitForState = (driver, state, limitMs = 30000) =>
  waitFor(async () => (await consoleState(driver)) === String(state), limitMs, `console state ${state}`);
const waitForLine = (driver, part, limitMs = 30000) =>
  waitFor(() => lineWith(driver, part), limitMs, `a console line with "${part}"`);

// Whether a computed CSS colour is a red: the page's colours come as
// oklch() (hue near 20 degrees), older engines give rgb().
function isRed(colour) {
  const [x, y, z] = colour.match(/[\d.]+/g).map(Number);
  if (colour.startsWith('oklch(')) return y > 0.04 && (z < 40 || z > 340);
  return x > y + 40 && x > z + 40;
}

describe('the Console page in the launcher', () => {
  let folder;
  let launcher;
  let manifests;
  let registry;
  let version;
  let opened;
  let port;

  before(async () => {
    folder = makeAppFolder(binary);
    version = seedServerVersion(folder, { actions: 'require,streams,grandchild,serve' });
    seedPackage(version);
    port = await freePort();
    Object.assign(folder.env, { FIXTURE_PORT: String(port), FIXTURE_REQUIRE: PACKAGE, npm_config_update_notifier: 'false' });
    opened = recordOpener(folder);
    registry = await serveRegistry(path.join(folder.root, 'registry'), PACKAGE, PUBLISHED,
      { 'index.js': "module.exports = 'from the registry';\n" });
    manifests = await serveNoUpdate(folder, { npm_registry_official: registry.url, npm_registry_mirror: registry.url });
    launcher = await startLauncher(folder);
    await waitForBridge(launcher.driver);
    const { driver } = launcher;
    await waitFor(() => script(driver, 'return !!document.querySelector(\'[data-testid="nav-console"]\')'), 20000,
      'the navigation rail');
    await chooseLaunchMode(driver, 'desktop');
    await byTestId(driver, 'nav-console').click();
    await waitFor(() => consoleState(driver), 10000, 'the Console page');
  });

  after(async () => {
    manifests?.close();
    registry?.server.close();
    await endLauncher(folder, launcher, { quit: false });
  });

  test('start: the lines show, an error line in red, then the address and the desktop window on the served page', async () => {
    const { driver } = launcher;
    assert.equal(await consoleState(driver), '0');
    assert.equal(await byTestId(driver, 'console-stop').isEnabled(), false);
    await byTestId(driver, 'console-start').click();

    await waitForState(driver, 2);
    await waitForLine(driver, `127.0.0.1:${port}`);
    const started = await lineWith(driver, 'Process PID: ');
    assert.equal(started.type, 'info');
    const pid = Number(started.text.split('Process PID: ')[1]);
    assert.equal(await byTestId(driver, 'console-pid').getText(), `PID: ${pid}`);
    assert.equal(await byTestId(driver, 'console-start').isEnabled(), false);

    // What the server wrote to its error stream is an error line, drawn red.
    const error = await waitForLine(driver, 'err one');
    assert.equal(error.type, 'error');
    assert.ok(isRed(error.colour), `red: ${error.colour}`);
    assert.equal((await lineWith(driver, 'out one')).type, 'info');

    // The address is a link in its line; in desktop mode there is no visit button.
    const links = await script(driver,
      'return [...document.querySelectorAll(\'[data-testid="console-link"]\')].map((a) => a.textContent)');
    assert.ok(links.includes(`http://127.0.0.1:${port}/`), links.join('\n'));
    assert.equal(await script(driver, 'return !!document.querySelector(\'[data-testid="console-visit"]\')'), false);

    // The desktop window loads the served page: the fixture sees the request.
    await waitForLine(driver, 'SERVED /', 30000);
    await waitFor(async () => (await windowsTitled('MossBell Desktop')).length > 0, 20000, 'the desktop window');
    assert.match(fs.readFileSync(folder.logFile, 'utf8'), new RegExp(`打开桌面程序模式窗口: http://127.0.0.1:${port}/`));

    // The stop leaves nothing of the server's tree.
    const grandchild = Number((await lineWith(driver, 'GRANDCHILD ')).text.split(' ')[1]);
    const tree = [pid, ...descendants(pid)];
    assert.ok(tree.includes(grandchild), `the tree ${tree} holds the grandchild ${grandchild}`);
    await byTestId(driver, 'console-stop').click();
    await waitForState(driver, 3);
    await waitFor(() => tree.every((p) => !alive(p)), 15000, `every process of ${tree} to end`);
    assert.equal((await invoke(driver, 'check_mossbell_status')).value, false);
    assert.equal(await byTestId(driver, 'console-start').isEnabled(), true);
    assert.equal(await byTestId(driver, 'console-stop').isEnabled(), false);
  });

  test('a missing package: the page repairs it from the registry and the server comes back, with its visit button', async () => {
    const { driver } = launcher;
    await chooseLaunchMode(driver, 'normal');
    await byTestId(driver, 'nav-console').click();
    fs.rmSync(path.join(version, 'node_modules', PACKAGE), { recursive: true });

    await byTestId(driver, 'console-start').click();
    await waitForLine(driver, `Cannot find module '${PACKAGE}'`);
    await waitForLine(driver, `Installing runtime missing packages: ${PACKAGE}`);
    await waitForLine(driver, 'Missing packages repaired', 120000);
    await waitForState(driver, 2, 60000);
    await waitForLine(driver, `127.0.0.1:${port}`);
    assert.ok(registry.hits.includes(`/${PACKAGE}`), registry.hits.join('\n'));
    assert.ok(registry.hits.some((h) => h.endsWith(`${PACKAGE}-${PUBLISHED}.tgz`)), registry.hits.join('\n'));
    const installed = JSON.parse(fs.readFileSync(path.join(version, 'node_modules', PACKAGE, 'package.json'), 'utf8'));
    assert.equal(installed.version, PUBLISHED);

    const visit = await byTestId(driver, 'console-visit');
    assert.match(await visit.getAttribute('textContent'), new RegExp(`: http://127.0.0.1:${port}\\s*$`));
    await visit.click();
    await waitFor(() => opened().includes(`http://127.0.0.1:${port}`), 10000, 'the opener to be asked');
  });

  test('screenshots of the running console in both themes and languages', async () => {
    const { driver } = launcher;
    fs.mkdirSync(outputDir, { recursive: true });
    for (const [theme, lang] of [['light', 'zh-CN'], ['dark', 'zh-CN'], ['light', 'en-US'], ['dark', 'en-US']]) {
      await chooseLook(driver, theme, lang);
      await byTestId(driver, 'nav-console').click();
      await waitForState(driver, 2);
      await waitFor(() => transitionsOver(driver), 5000, 'animations to end');
      fs.writeFileSync(path.join(outputDir, `window-console-${theme}-${lang}.png`), await driver.takeScreenshot(), 'base64');
    }
  });
});
