// The Resources page in the real launcher: a data folder holding a real PNG
// card, a world file and a chat where the backend looks for them; the page
// lists all three, the card viewer reads the card's name out of its PNG, a
// deletion through the page removes the card from the disk, a card dropped
// onto the import dialog comes back, and the migration dialog copies the
// files of a second installation into the user's data.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { By, until } from 'selenium-webdriver';

import {
  dropFile, endLauncher, freePort, invoke, makeAppFolder, serveNoUpdate, startLauncher, transitionsOver,
  waitFor, waitForBridge,
} from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');
const fixtures = fileURLToPath(new URL('./fixtures/resources/', import.meta.url));
const CHAT = 'Alice - 2024-5-3 @9h 5m 12s 345ms.jsonl';

// The page's start-up preloads (release list, accelerators) reach a free
// loopback port, where nothing answers; the update check finds no update.
async function serveOutsideWorld(folder) {
  const nowhere = `http://127.0.0.1:${await freePort()}`;
  return serveNoUpdate(folder, {
    mossbell_releases: `${nowhere}/releases`,
    accelerator_list: nowhere,
    accelerator_default: `${nowhere}/a/`,
    accelerator_second: `${nowhere}/b/`,
    accelerator_fallback_3: `${nowhere}/c/`,
    accelerator_fallback_4: `${nowhere}/d/`,
    accelerator_fallback_5: `${nowhere}/e/`,
    github_web: `${nowhere}/github`,
  });
}

// The default user's folders under the global data root, as the served application lays them out.
function placeUserData(folder) {
  const user = path.join(folder.appDir, 'data', 'qv_data', 'default-user');
  const place = (name, ...dirs) => {
    const dir = path.join(user, ...dirs);
    fs.mkdirSync(dir, { recursive: true });
    fs.copyFileSync(path.join(fixtures, name), path.join(dir, name));
    return path.join(dir, name);
  };
  return {
    card: place('Alice.png', 'characters'),
    world: place('Lore.json', 'worlds'),
    chat: place(CHAT, 'chats', 'default_Alice'),
  };
}

// A second installation of the served application, elsewhere on the disk,
// with a card, a chat and a world file of the same name as the user's own.
function placeOtherInstallation(folder) {
  const installation = path.join(folder.root, 'old', 'MossBell');
  const user = path.join(installation, 'data', 'default-user');
  const write = (rel, content) => {
    fs.mkdirSync(path.dirname(path.join(user, rel)), { recursive: true });
    fs.writeFileSync(path.join(user, rel), content);
  };
  fs.mkdirSync(installation, { recursive: true });
  fs.writeFileSync(path.join(installation, 'package.json'), JSON.stringify({ name: 'mossbell', version: '1.12.3' }));
  write('characters/Bob.png', fs.readFileSync(path.join(fixtures, 'Alice.png')));
  write('chats/default_Bob/Bob - 2023-1-2 @8h 0m 0s 0ms.jsonl', '{"user_name":"You","character_name":"Bob"}\n');
  write('worlds/Lore.json', JSON.stringify({ name: 'Older lore', entries: { 0: { content: 'moss' } } }));
  return { installation, user };
}

describe('the Resources page in the launcher', () => {
  let folder;
  let launcher;
  let outside;
  let files;
  let other;
  let driver;

  const find = async (testid, within = '') => {
    const element = await driver.wait(until.elementLocated(By.css(`${within} [data-testid="${testid}"]`)), 15000, testid);
    await driver.wait(until.elementIsVisible(element), 15000, `${testid} visible`);
    return element;
  };
  const click = async (testid, within) => (await find(testid, within)).click();
  // A pointer click lands where the element is: not while a dialog still grows into place.
  const dialogInPlace = async (testid) => {
    await driver.wait(until.elementLocated(By.css(`[data-testid="${testid}"][data-open="true"]`)), 10000, testid);
    await waitFor(() => transitionsOver(driver), 5000, `${testid} in place`);
  };
  // textContent rather than the driver's visible text, which leaves out text cut off with an ellipsis.
  const textOf = async (testid, within) =>
    (await driver.executeScript('return arguments[0].textContent', await find(testid, within))).trim();

  before(async () => {
    folder = makeAppFolder(binary);
    outside = await serveOutsideWorld(folder);
    files = placeUserData(folder);
    other = placeOtherInstallation(folder);
    launcher = await startLauncher(folder);
    driver = launcher.driver;
    await waitForBridge(driver);
    // The migration offers the installations the settings know, as a scan of the versions page leaves them.
    const config = await invoke(driver, 'get_app_config');
    assert.equal(config.ok, true, JSON.stringify(config));
    config.value.localMossbellList = [{ path: other.installation, version: '1.12.3', hasNodeModules: false }];
    assert.deepEqual(await invoke(driver, 'save_app_config', { config: config.value }), { ok: true, value: null });
    await click('nav-resources');
    await driver.wait(until.urlIs('app://localhost/resources'), 10000);
  });

  after(async () => {
    outside?.close();
    await endLauncher(folder, launcher);
  });

  test('lists the card with its picture, the world file and the chat', async () => {
    const tile = await driver.wait(until.elementLocated(By.css('[data-testid="card-tile"][data-file="Alice.png"] img')), 15000);
    assert.match(await tile.getAttribute('src'), /^blob:/);
    assert.equal(await textOf('item-count'), '共 1 张');

    await click('tab-worlds');
    await driver.wait(until.elementLocated(By.css('[data-testid="world-tile"][data-file="Lore.json"]')), 15000);
    await click('tab-chats');
    const row = await driver.wait(until.elementLocated(By.css('[data-testid="chat-file"]')), 15000);
    assert.equal(await row.getAttribute('data-file'), CHAT);
    assert.match(await row.getText(), /2024-5-3 09:05/);
  });

  test('the viewer reads the name out of the card picture', async () => {
    await click('tab-characters');
    await (await driver.wait(until.elementLocated(By.css('[data-file="Alice.png"]')), 15000)).click();
    await driver.wait(async () => (await textOf('card-author', '[data-testid="card-viewer"]')) === 'Kim', 15000, 'the card data');
    assert.equal(await textOf('modal-title', '[data-testid="card-viewer"]'), 'Alice');
    assert.equal(await textOf('card-description'), 'A curious traveller.');
    await click('modal-close', '[data-testid="card-viewer"]');
    await driver.wait(until.elementLocated(By.css('[data-testid="card-viewer"][data-open="false"]')), 10000);
  });

  test('a card deleted through the page is gone from the disk', async () => {
    await click('tab-characters');
    await click('btn-selection');
    await (await driver.findElement(By.css('[data-file="Alice.png"]'))).click();
    await click('btn-delete-selected');
    assert.equal(await textOf('dialog-msg'), '确定要删除选中的 1 个角色卡吗？此操作不可恢复。');
    assert.ok(fs.existsSync(files.card), 'nothing is removed before the confirmation');
    await click('dialog-confirm');
    await waitFor(() => !fs.existsSync(files.card), 10000, 'the card file to go');
    assert.match(await textOf('empty-state'), /未找到角色卡/);
    assert.ok(fs.existsSync(files.world) && fs.existsSync(files.chat), 'the other files stay');
  });

  test('a card dropped onto the import dialog is listed and lands in the characters folder', async () => {
    await click('tab-characters');
    await click('btn-add');
    await dialogInPlace('card-upload');
    const picture = fs.readFileSync(path.join(fixtures, 'Alice.png'));
    await dropFile(driver, '[data-testid="card-upload"] [data-testid="drop-zone"]', 'Alice.png', picture);
    await driver.wait(async () => (await textOf('upload-found-name', '[data-testid="card-upload"]')) === 'Alice', 15000,
      'the card read out of the dropped picture');
    await click('upload-start', '[data-testid="card-upload"]');
    await waitFor(() => fs.existsSync(files.card), 10000, 'the imported card on disk');
    assert.deepEqual(fs.readFileSync(files.card), picture);
    await driver.wait(until.elementLocated(By.css('[data-testid="card-upload"][data-open="false"]')), 10000);
    await driver.wait(until.elementLocated(By.css('[data-testid="card-tile"][data-file="Alice.png"]')), 15000);
    assert.equal(await textOf('item-count'), '共 1 张');
  });

  test('the migration copies the second installation\'s files, replacing the conflicting one as chosen', async () => {
    const dialog = '[data-testid="migration-dialog"]';
    await click('btn-migrate');
    await dialogInPlace('migration-dialog');
    const source = await find('migration-source', dialog);
    const offered = await driver.executeScript('return arguments[0].textContent', source);
    assert.match(offered, /1\.12\.3/);
    assert.ok(offered.includes(path.join(other.installation, 'data')), offered);
    await (await source.findElement(By.css('div'))).click();
    await click('migration-next', dialog);

    const conflict = await find('migration-conflict', dialog);
    assert.match(await driver.executeScript('return arguments[0].textContent', conflict), /Lore\.json/);
    await click('migration-overwrite', dialog);
    await click('migration-confirm', dialog);
    await driver.wait(async () => /^3 \/ 3 .*100%$/.test(await textOf('migration-count', dialog)), 20000, 'the copy to end');
    assert.match(await textOf('migration-progress', dialog), /共成功迁移 3 个文件/);

    const user = path.join(folder.appDir, 'data', 'qv_data', 'default-user');
    for (const rel of ['characters/Bob.png', 'chats/default_Bob/Bob - 2023-1-2 @8h 0m 0s 0ms.jsonl', 'worlds/Lore.json']) {
      assert.deepEqual(fs.readFileSync(path.join(user, rel)), fs.readFileSync(path.join(other.user, rel)), rel);
    }
    assert.ok(fs.existsSync(files.card) && fs.existsSync(files.chat), 'the user\'s own files stay');
    await click('migration-done', dialog);
    await driver.wait(until.elementLocated(By.css(`${dialog}[data-open="false"]`)), 10000);
    await click('tab-characters');
    await driver.wait(until.elementLocated(By.css('[data-testid="card-tile"][data-file="Bob.png"]')), 15000);
  });
});
