// The Bell configuration page in the real launcher: an application folder
// with an installed version selected and a global config.yaml of its own, a
// second installation elsewhere on disk; the page shows the file's options,
// an edit through its control reaches the file, and the migration dialog
// copies the other installation's config.yaml over it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';

import { endLauncher, makeAppFolder, serveNoUpdate, startLauncher, waitFor, waitForBridge } from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');

const readYaml = fileURLToPath(new URL('../yaml_reader/read_yaml.js', import.meta.url));
const outputDir = fileURLToPath(new URL('../../../frontend/test-output/', import.meta.url));

// The file as the served application would read it.
function yamlValue(file) {
  const run = spawnSync(process.execPath, [readYaml, file], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

const GLOBAL_YAML = `# written by hand
port: 8123
listen: false
whitelistMode: true
whitelist:
  - 127.0.0.1
customKey: keep-me
`;

const OTHER_YAML = `port: 7000
listen: true
whitelistMode: false
thumbnails:
  enabled: true
  format: webp
`;

// The launcher's data folder before its first start: settings naming the
// selected installed version and a second installation outside it.
function prepareFolder(folder) {
  const data = path.join(folder.appDir, 'data');
  const otherBell = path.join(folder.root, 'other-bell');
  fs.mkdirSync(path.join(data, 'mossbell', '1.12.0'), { recursive: true });
  fs.writeFileSync(path.join(data, 'mossbell', '1.12.0', 'package.json'), '{"name":"mossbell","version":"1.12.0"}\n');
  fs.mkdirSync(path.join(data, 'qv_data'), { recursive: true });
  fs.writeFileSync(path.join(data, 'qv_data', 'config.yaml'), GLOBAL_YAML);
  fs.mkdirSync(path.join(otherBell, 'default'), { recursive: true });
  fs.writeFileSync(path.join(otherBell, 'default', 'config.yaml'), OTHER_YAML);
  const installed = { path: '', version: '1.12.0', hasNodeModules: false };
  fs.writeFileSync(path.join(data, 'config.json'), JSON.stringify({
    lang: 'zh-CN',
    dataMode: 'global',
    mossbell: { version: installed },
    localMossbellList: [installed, { path: otherBell, version: '1.11.2', hasNodeModules: false }],
  }, null, 2));
  return { globalYaml: path.join(data, 'qv_data', 'config.yaml'), otherYaml: path.join(otherBell, 'default', 'config.yaml') };
}

const byTestId = (id) => By.css(`[data-testid="${id}"]`);

describe('the Bell configuration page', () => {
  let folder;
  let launcher;
  let files;
  let manifests;

  before(async () => {
    folder = makeAppFolder(binary);
    files = prepareFolder(folder);
    manifests = await serveNoUpdate(folder);
    launcher = await startLauncher(folder);
    await waitForBridge(launcher.driver);
  });

  after(async () => {
    manifests?.close();
    await endLauncher(folder, launcher);
  });

  const find = (id) => launcher.driver.findElement(byTestId(id));
  const valueOf = (id) => launcher.driver.executeScript(`return document.querySelector('[data-testid="${id}"]')?.value ?? null`);

  test('shows the options of the global config.yaml', async () => {
    await (await find('nav-bell')).click();
    await waitFor(async () => (await valueOf('field-port')) === '8123', 20000, 'the port of the file');
    const listen = await launcher.driver.executeScript(
      'return document.querySelector(\'[data-testid="field-listen"] input\').checked',
    );
    assert.equal(listen, false);
    // Keys the file leaves out show their defaults.
    assert.equal(await valueOf('field-listenAddress.ipv4'), '0.0.0.0');
  });

  test('an edit through the port field lands in config.yaml, keeping the keys the page does not know', async () => {
    const port = await find('field-port');
    await port.clear();
    await port.sendKeys('9100');
    const written = await waitFor(() => {
      const value = yamlValue(files.globalYaml);
      return value.port === 9100 ? value : null;
    }, 20000, 'port 9100 in config.yaml');
    assert.equal(written.customKey, 'keep-me');
    assert.equal(written.listen, false);
    assert.deepEqual(written.whitelist, ['127.0.0.1']);
    assert.equal(written.browserLaunch.enabled, true, 'the page writes every option it holds');
    await waitFor(async () => (await launcher.driver.executeScript(
      'return document.querySelector(\'[data-testid="bell-state"]\').dataset.saving',
    )) === 'false', 10000, 'the save to end');
  });

  test('the migration dialog copies the other installation\'s config.yaml; the page shows it', async () => {
    await (await find('bell-migrate')).click();
    const row = await waitFor(async () => {
      const rows = await launcher.driver.findElements(byTestId('migrate-source'));
      return rows.length === 1 ? rows[0] : null;
    }, 20000, 'the one migration source');
    // Read as text content: while the dialog fades in, the driver sees no visible text yet.
    const text = await row.getAttribute('textContent');
    assert.match(text, /1\.11\.2/);
    assert.ok(text.includes(files.otherYaml), text);
    await row.click();
    await (await find('migrate-confirm')).click();

    await waitFor(async () => (await launcher.driver.findElements(byTestId('migrate-dialog'))).length === 0, 20000,
      'the dialog to close');
    await waitFor(async () => (await valueOf('field-port')) === '7000', 20000, 'the migrated port on the page');
    assert.equal(fs.readFileSync(files.globalYaml, 'utf8'), OTHER_YAML, 'copied byte for byte');

    // The reload is no edit: nothing writes the file over again.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(fs.readFileSync(files.globalYaml, 'utf8'), OTHER_YAML);
    fs.mkdirSync(outputDir, { recursive: true });
    fs.writeFileSync(path.join(outputDir, 'window-bell-migrated.png'), await launcher.driver.takeScreenshot(), 'base64');
  });
});
