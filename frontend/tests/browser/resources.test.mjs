// The Resources page in a browser on the fake bridge: each tab lists, opens
// its viewer, deletes after a confirmation and imports; the migration runs
// with a scripted conflict and scripted progress. Screenshots of the page,
// a card in the viewer and the migration dialog in both themes and languages.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { crc32, deflateSync } from 'node:zlib';
import { screenshot, startHarness } from './harness.mjs';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => harness?.stop());

// A real PNG (a small gradient) carrying `card` as base64 in a "chara" tEXt chunk.
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
function cardPng(card, hue = 0) {
  const [w, h] = [40, 60];
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < h; y++) {
    rows.push(0);
    for (let x = 0; x < w; x++) rows.push((hue + y * 3) % 256, (120 + x * 2) % 256, 200 - y);
  }
  const text = card === null ? [] : [chunk('tEXt', Buffer.concat([Buffer.from('chara\0'), Buffer.from(Buffer.from(JSON.stringify(card)).toString('base64'))]))];
  return [...Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    ...text,
    chunk('IDAT', deflateSync(Buffer.from(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ])];
}

const alice = {
  data: {
    name: 'Alice',
    creator: 'Kim',
    create_date: '2024-03-05T08:09:10Z',
    description: 'A <b>curious</b> traveller.\nShe likes maps.',
    tags: ['fantasy', 'guide'],
    character_book: {
      name: 'Alice Lore',
      entries: [
        { keys: ['map', 'atlas'], comment: 'Maps', content: 'She draws maps.', enabled: true, insertion_order: 10, position: 'before_char' },
        { keys: [], comment: '', content: '', enabled: false, position: 'at_depth' },
      ],
    },
  },
};

const DAY = 86400000;
const userData = () => ({
  cards: {
    'Alice.png': { bytes: cardPng(alice, 10), modifiedMs: 3 * DAY },
    'bob.png': { bytes: cardPng({ name: 'Bob' }, 120), modifiedMs: 5 * DAY },
    'carol.PNG': { bytes: cardPng({ data: { name: 'Carol' } }, 200), modifiedMs: 3 * DAY },
  },
  worlds: {
    'Lore.json': { text: JSON.stringify({ name: 'Lore', description: 'World notes', entries: { 10: { key: ['ten'], comment: 'Ten', content: 'x', disable: true }, 2: { keys: ['two'], content: 'y' } } }), modifiedMs: DAY },
    'old.json': { text: JSON.stringify({ entries: [{ key: 'a, b', content: 'z', enabled: true }] }), modifiedMs: 2 * DAY },
  },
  chats: [
    {
      charFolder: 'default_Alice',
      charName: 'Alice',
      files: {
        'Alice - 2024-5-3 @9h 5m 12s 345ms.jsonl': {
          size: 2048,
          messages: [
            { name: 'Alice', mes: 'Hello <script>alert(1)</script> **friend**', isUser: false, isSystem: false, sendDate: '2024-05-03 09:05' },
            { name: '', mes: 'Hi *there*', isUser: true, isSystem: false, sendDate: null },
            { name: '', mes: 'The chat was renamed', isUser: false, isSystem: true, sendDate: null },
          ],
        },
        'older.jsonl': { size: 10, messages: [] },
      },
    },
    { charFolder: 'Bob', charName: 'Bob', files: { 'b.jsonl': { size: 5, messages: [] } } },
  ],
  localFiles: {},
});

// The user-data commands of the fake bridge, over an in-page copy of `data`
// that imports and deletions change as the launcher would change the disk.
function installUserData(data) {
  const fake = window.__fake;
  window.__userData = data;
  const info = (fileName, entry) => ({ fileName, size: entry.size ?? (entry.bytes ?? entry.text).length, modifiedMs: entry.modifiedMs ?? null });
  const byName = (map) => Object.keys(map).sort((a, b) => a.toLowerCase().localeCompare(b.toLowerCase())).map((n) => info(n, map[n]));
  const missing = (what) => {
    throw what;
  };
  fake.on('list_character_card_pngs', () => (data.cards ? byName(data.cards) : missing('DIR_NOT_FOUND')));
  fake.on('list_world_infos', () => byName(data.worlds));
  fake.on('read_character_card_png', ({ fileName }) => data.cards[fileName]?.bytes ?? missing('文件不存在'));
  fake.on('read_world_info', ({ fileName }) => data.worlds[fileName]?.text ?? missing('文件不存在'));
  fake.on('read_local_file', ({ path }) => data.localFiles[path] ?? missing('文件不存在'));
  const importInto = (map, name, entry, taken) => {
    if (map[name]) throw taken;
    map[name] = { ...entry, modifiedMs: 10 * 86400000 };
    return null;
  };
  const nameOf = (path) => path.split('/').pop();
  fake.on('import_character_card', ({ sourcePath }) => {
    data.cards ??= {};
    if (!nameOf(sourcePath).toLowerCase().endsWith('.png')) throw '只支持导入 png 格式的角色卡';
    return importInto(data.cards, nameOf(sourcePath), { bytes: data.localFiles[sourcePath] }, '同名角色卡已存在，请重命名后再导入');
  });
  fake.on('import_character_card_from_bytes', ({ bytes, filename }) => {
    data.cards ??= {};
    if (!filename.toLowerCase().endsWith('.png')) throw '只支持导入 png 格式的角色卡';
    return importInto(data.cards, filename, { bytes }, '同名角色卡已存在，请重命名后再导入');
  });
  fake.on('import_world_info', ({ sourcePath }) =>
    importInto(data.worlds, nameOf(sourcePath), { text: new TextDecoder().decode(new Uint8Array(data.localFiles[sourcePath])) }, '同名世界书文件已存在，请重命名后再导入'),
  );
  fake.on('import_world_info_from_bytes', ({ bytes, filename }) =>
    importInto(data.worlds, filename, { text: new TextDecoder().decode(new Uint8Array(bytes)) }, '同名世界书已存在，请重命名后再导入'),
  );
  const remove = (map, names) => {
    for (const name of names) delete map[name];
    return null;
  };
  fake.on('delete_character_cards', ({ fileNames }) => remove(data.cards, fileNames));
  fake.on('delete_world_infos', ({ fileNames }) => remove(data.worlds, fileNames));
  fake.on('list_chats', () =>
    data.chats
      .map((g) => ({ charFolder: g.charFolder, charName: g.charName, files: Object.entries(g.files).map(([n, f]) => ({ ...info(n, f), charFolder: g.charFolder })) }))
      .filter((g) => g.files.length > 0),
  );
  fake.on('read_chat', ({ charFolder, fileName }) => data.chats.find((g) => g.charFolder === charFolder)?.files[fileName]?.messages ?? missing('文件不存在'));
  fake.on('delete_chats', ({ items }) => {
    for (const { charFolder, fileName } of items) delete data.chats.find((g) => g.charFolder === charFolder)?.files[fileName];
    return null;
  });
}

const settings = (lang, theme) => ({ app_settings_config_cache: JSON.stringify({ lang, theme }) });

/** The page at /resources over `data`, reached through the navigation so the commands are in place first. */
async function openResources({ data = userData(), lang = 'zh-CN', theme = 'light', script } = {}) {
  const page = await harness.open('/', { storage: settings(lang, theme) });
  await page.evaluate(installUserData, data);
  if (script) await page.evaluate(script);
  await page.click('[data-testid="nav-resources"]');
  await page.waitForURL(harness.base + '/resources');
  await page.waitForFunction(() => window.__fake.names().includes('list_chats'));
  return page;
}

const calls = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c), cmd);
const count = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c).length, cmd);
const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent.trim()));
const modalOpen = (page, id) => page.waitForSelector(`[data-testid="${id}"][data-open="true"]`, { state: 'visible' });
const modalClosed = (page, id) => page.waitForSelector(`[data-testid="${id}"][data-open="false"]`, { state: 'hidden' });
const dialogShown = (page) => page.waitForSelector('[data-testid="global-dialog"].show-modal');

async function toasts(page, expected) {
  await page.waitForFunction((t) => [...document.querySelectorAll('[data-sonner-toast]')].some((e) => e.textContent.includes(t)), expected, { timeout: 5000 });
}

describe('the Resources page', () => {
  test('cards: newest first with thumbnails; the viewer shows the card as text; one card deleted after a confirmation', async () => {
    const page = await openResources();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="card-tile"] img').length === 3);
    assert.deepEqual(await page.$$eval('[data-testid="card-tile"]', (els) => els.map((e) => e.dataset.file)), ['bob.png', 'Alice.png', 'carol.PNG']);
    assert.equal(await page.textContent('[data-testid="item-count"]'), '共 3 张');
    assert.equal(await count(page, 'read_character_card_png'), 3);

    await page.click('[data-file="Alice.png"]');
    await modalOpen(page, 'card-viewer');
    await page.waitForSelector('[data-testid="card-author"]:text("Kim")');
    assert.equal((await page.textContent('[data-testid="card-viewer"] [data-testid="modal-title"]')).trim(), 'Alice');
    assert.equal(await page.textContent('[data-testid="card-description"]'), alice.data.description, 'the description is text, its tag too');
    assert.equal(await page.$$eval('[data-testid="card-description"] b', (els) => els.length), 0);
    assert.deepEqual(await texts(page, '[data-testid="card-tags"] span'), ['fantasy', 'guide']);
    assert.equal(await page.textContent('[data-testid="card-book-summary"]'), 'Character Book / 2');
    assert.deepEqual(await texts(page, '[data-testid="entry-keys"]'), ['map, atlas', '（无 keys）']);
    assert.deepEqual(await texts(page, '[data-testid="entry-status"]'), ['已启用', '已禁用']);
    await page.click('[data-testid="entry-row"]:nth-child(2) button');
    assert.match(await page.textContent('[data-testid="entry-detail"]'), /指定深度 \(@ Depth\)/);
    await page.click('[data-testid="card-viewer"] [data-testid="modal-close"]');
    await modalClosed(page, 'card-viewer');

    await page.hover('[data-file="bob.png"]');
    await page.click('[data-file="bob.png"] [data-testid="tile-delete"]');
    await dialogShown(page);
    assert.equal(await page.textContent('[data-testid="dialog-msg"]'), '确定要删除角色卡 "bob.png" 吗？此操作不可恢复。');
    await page.click('[data-testid="dialog-cancel"]');
    assert.equal(await count(page, 'delete_character_cards'), 0);

    await page.hover('[data-file="bob.png"]');
    await page.click('[data-file="bob.png"] [data-testid="tile-delete"]');
    await dialogShown(page);
    await page.click('[data-testid="dialog-confirm"]');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="card-tile"]').length === 2);
    assert.deepEqual(await calls(page, 'delete_character_cards'), [{ fileNames: ['bob.png'] }]);
    await page.close();
  });

  test('cards: importing picked and dropped files, each checked first', async () => {
    const page = await openResources();
    await page.evaluate((bytes) => {
      window.__userData.localFiles['/home/u/Dana.png'] = bytes;
      window.__userData.localFiles['/home/u/plain.png'] = bytes.slice(0, 33).concat(bytes.slice(-12));
    }, cardPng({ data: { name: 'Dana' } }));
    await page.click('[data-testid="btn-add"]');
    await modalOpen(page, 'card-upload');
    await page.evaluate(() => window.__fake.queue('plugin:dialog|open', ['/home/u/Dana.png', '/home/u/plain.png', '/home/u/Alice.png']));
    await page.evaluate((bytes) => (window.__userData.localFiles['/home/u/Alice.png'] = bytes), cardPng({ name: 'Alice again' }));
    await page.click('[data-testid="card-upload"] [data-testid="drop-zone"]');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="upload-chip"]')].map((e) => e.textContent.trim()).join() === '待导入,无效,待导入');
    const [picker] = await calls(page, 'plugin:dialog|open');
    assert.deepEqual(picker, { multiple: true, filters: [{ name: 'Image', extensions: ['png'] }] });
    assert.match(await page.textContent('[data-testid="upload-item"]:nth-child(2)'), /未在 PNG 中找到可解析的角色卡 JSON/);
    await screenshot(page, 'resources-card-upload-light-zh');

    const loadsBefore = await count(page, 'list_character_card_pngs');
    await page.click('[data-testid="upload-start"]');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="upload-chip"]')].map((e) => e.textContent.trim()).join() === '成功,无效,失败');
    assert.deepEqual(await calls(page, 'import_character_card'), [{ sourcePath: '/home/u/Dana.png' }, { sourcePath: '/home/u/Alice.png' }]);
    assert.match(await page.textContent('[data-testid="upload-item"]:nth-child(3)'), /同名角色卡已存在，请重命名后再导入/);
    await toasts(page, '成功导入 1 个角色卡');
    // Reloaded by the dialog's callback and by the window event.
    await page.waitForFunction((n) => window.__fake.callsOf('list_character_card_pngs').length === n + 2, loadsBefore);
    await page.waitForSelector('[data-file="Dana.png"]');
    await page.waitForTimeout(1200);
    assert.equal(await page.getAttribute('[data-testid="card-upload"]', 'data-open'), 'true', 'a failed item keeps the dialog open');

    // A dropped file is sent as its bytes; a JSON card passes the check and is refused on import.
    await page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'Eve.png', { type: 'image/png' }));
      transfer.items.add(new File(['{"name":"Json"}'], 'json-card.json'));
      document.querySelector('[data-testid="card-upload"] [data-testid="drop-zone"]').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, cardPng({ name: 'Eve' }));
    await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="upload-chip"]')].map((e) => e.textContent.trim()).join() === '待导入,待导入');
    await page.click('[data-testid="upload-start"]');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="upload-chip"]')].map((e) => e.textContent.trim()).join() === '成功,失败');
    const [sent] = await calls(page, 'import_character_card_from_bytes');
    assert.equal(sent.filename, 'Eve.png');
    assert.deepEqual(sent.bytes, cardPng({ name: 'Eve' }));
    assert.match(await page.textContent('[data-testid="upload-item"]:nth-child(2)'), /只支持导入 png 格式的角色卡/);
    await page.close();
  });

  test('cards: a missing folder shows the empty state on entry and the hint on refresh', async () => {
    const data = userData();
    delete data.cards;
    const page = await openResources({ data });
    await page.waitForSelector('[data-testid="empty-state"]:has-text("未找到角色卡")');
    await page.click('[data-testid="btn-refresh"]');
    await page.waitForSelector('[data-testid="error-box"]:has-text("目录不存在。请启动一次铃苑 或 进行资源迁移")');
    await page.click('[data-testid="tab-worlds"]');
    assert.match(await page.textContent('[data-testid="error-box"]'), /目录不存在/, 'the error stays until a load runs');
    await page.close();
  });

  test('worlds: the viewer lists a map of entries in key order; batch deletion; import with a drop that holds no JSON', async () => {
    const page = await openResources();
    await page.click('[data-testid="tab-worlds"]');
    assert.deepEqual(await page.$$eval('[data-testid="world-tile"]', (els) => els.map((e) => e.dataset.file)), ['old.json', 'Lore.json']);
    await page.click('[data-file="Lore.json"]');
    await modalOpen(page, 'world-viewer');
    await page.waitForSelector('[data-testid="world-viewer"] [data-testid="entry-row"]');
    assert.equal(await page.textContent('[data-testid="world-description"]'), 'World notes');
    assert.deepEqual(await texts(page, '[data-testid="world-viewer"] [data-testid="entry-keys"]'), ['two', 'ten']);
    assert.deepEqual(await texts(page, '[data-testid="world-viewer"] [data-testid="entry-status"]'), ['未知', '已禁用']);
    await page.click('[data-testid="world-viewer"]', { position: { x: 5, y: 5 } });
    await modalClosed(page, 'world-viewer');

    await page.click('[data-testid="btn-selection"]');
    await page.click('[data-testid="btn-select-page"]');
    assert.equal(await page.textContent('[data-testid="selected-count"]'), '已选 2 项');
    await page.click('[data-testid="btn-select-page"]');
    assert.equal(await page.$('[data-testid="selected-count"]'), null);
    await page.click('[data-file="old.json"]');
    await page.click('[data-file="Lore.json"]');
    await page.click('[data-testid="btn-delete-selected"]');
    await dialogShown(page);
    assert.equal(await page.textContent('[data-testid="dialog-msg"]'), '确定要删除选中的 2 个世界书吗？此操作不可恢复。');
    await page.click('[data-testid="dialog-confirm"]');
    await page.waitForSelector('[data-testid="empty-state"]:has-text("未找到世界书")');
    assert.deepEqual(await calls(page, 'delete_world_infos'), [{ fileNames: ['old.json', 'Lore.json'] }]);
    assert.equal(await page.textContent('[data-testid="btn-selection"]'), '批量操作');

    await page.click('[data-testid="btn-add"]');
    await modalOpen(page, 'world-upload');
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['notes'], 'notes.txt'));
      document.querySelector('[data-testid="world-upload"] [data-testid="drop-zone"]').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await toasts(page, '请上传 .json 格式的世界书文件');
    assert.equal(await page.$('[data-testid="world-upload"] [data-testid="upload-status"]'), null);
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['\uFEFF{"name":"Fresh","entries":[{"key":["k"]}]}'], 'fresh.JSON'));
      document.querySelector('[data-testid="world-upload"] [data-testid="drop-zone"]').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await page.waitForSelector('[data-testid="upload-found-name"]:has-text("Fresh")');
    await page.click('[data-testid="world-upload"] [data-testid="upload-start"]');
    await modalClosed(page, 'world-upload');
    await page.waitForSelector('[data-file="fresh.JSON"]');
    assert.equal((await calls(page, 'import_world_info_from_bytes'))[0].filename, 'fresh.JSON');
    await page.close();
  });

  test('worlds: 20 to a page; "select all on page" takes only the page; a tab change starts again at page 1', async () => {
    const data = userData();
    data.worlds = Object.fromEntries(Array.from({ length: 21 }, (_, i) => [`w${String(i).padStart(2, '0')}.json`, { text: '{}', modifiedMs: i }]));
    const page = await openResources({ data });
    await page.click('[data-testid="tab-worlds"]');
    assert.equal(await page.textContent('[data-testid="pager-text"]'), '1 / 2');
    assert.equal(await page.$$eval('[data-testid="world-tile"]', (els) => els.length), 20);
    await page.click('[data-testid="pager-next"]');
    assert.deepEqual(await page.$$eval('[data-testid="world-tile"]', (els) => els.map((e) => e.dataset.file)), ['w00.json']);
    await page.click('[data-testid="btn-selection"]');
    await page.click('[data-testid="btn-select-page"]');
    assert.equal(await page.textContent('[data-testid="selected-count"]'), '已选 1 项');
    await page.click('[data-testid="tab-characters"]');
    await page.click('[data-testid="tab-worlds"]');
    assert.equal(await page.textContent('[data-testid="pager-text"]'), '1 / 2');
    assert.equal(await page.textContent('[data-testid="btn-selection"]'), '批量操作', 'a tab change leaves selection mode');
    await page.close();
  });

  test('chats: groups with the first one open; the viewer escapes markup; a chat deleted after a confirmation', async () => {
    const page = await openResources();
    await page.click('[data-testid="tab-chats"]');
    assert.equal(await page.textContent('[data-testid="item-count"]'), '共 3 条记录');
    assert.equal(await page.$$eval('[data-testid="chat-file"]', (els) => els.length), 2, 'only the first group is open');
    assert.match(await page.textContent('[data-testid="chat-file"]'), /2\.0 KB.*2024-5-3 09:05/);

    await page.click('[data-testid="chat-file"]');
    await modalOpen(page, 'chat-viewer');
    await page.waitForSelector('[data-testid="chat-bubble"]');
    assert.equal((await page.textContent('[data-testid="chat-viewer"] [data-testid="modal-subtitle"]')).trim(), 'Alice · 2024-5-3 09:05');
    assert.equal(await page.textContent('[data-testid="chat-count"]'), '3 条消息');
    const first = await page.$eval('[data-testid="chat-bubble"]', (e) => e.innerHTML);
    assert.equal(first, 'Hello &lt;script&gt;alert(1)&lt;/script&gt; <strong>friend</strong>');
    assert.deepEqual(await page.$$eval('[data-testid="chat-message"]', (els) => els.map((e) => e.dataset.user)), ['false', 'true']);
    assert.match(await page.textContent('[data-testid="chat-message"][data-user="true"]'), /^U\s*你/);
    assert.equal(await page.textContent('[data-testid="chat-system"]'), 'The chat was renamed');
    await page.click('[data-testid="chat-viewer"] [data-testid="modal-close"]');
    await modalClosed(page, 'chat-viewer');

    await page.hover('[data-file="older.jsonl"]');
    await page.click('[data-file="older.jsonl"] [data-testid="chat-delete"]');
    await dialogShown(page);
    assert.equal(await page.textContent('[data-testid="dialog-msg"]'), '确定要删除对话记录 "older.jsonl" 吗？此操作不可恢复。');
    await page.click('[data-testid="dialog-confirm"]');
    await page.waitForFunction(() => document.querySelector('[data-testid="item-count"]').textContent === '共 2 条记录');
    assert.deepEqual(await calls(page, 'delete_chats'), [{ items: [{ charFolder: 'default_Alice', fileName: 'older.jsonl' }] }]);

    // A whole group selected from its header; a failing delete shows its error in place of the list.
    await page.click('[data-testid="btn-selection"]');
    await page.click('[data-testid="chat-group"]:nth-child(2) [data-testid="chat-group-select"]');
    assert.equal(await page.textContent('[data-testid="selected-count"]'), '已选 1 项');
    await page.evaluate(() => window.__fake.fail('delete_chats', '无法删除 Bob/b.jsonl: busy'));
    await page.click('[data-testid="btn-delete-selected"]');
    await dialogShown(page);
    await page.click('[data-testid="dialog-confirm"]');
    await page.waitForSelector('[data-testid="error-box"]:has-text("删除失败: 无法删除 Bob/b.jsonl: busy")');
    assert.equal(await page.$('[data-testid="chat-groups"]'), null);
    await page.close();
  });

  test('migration: a scripted conflict and progress, then the lists reload', async () => {
    const page = await openResources({ script: scriptMigration });
    await page.click('[data-testid="btn-migrate"]');
    await modalOpen(page, 'migration-dialog');
    await page.waitForSelector('[data-testid="migration-source"]');
    assert.equal(await page.isDisabled('[data-testid="migration-next"]'), true);
    await page.click('[data-testid="migration-source"]:nth-child(1) >> text=1.12.0');
    await page.click('[data-testid="migration-source"]:nth-child(1) [data-testid="migration-options"]');
    await page.click('[data-testid="migration-exclude-主题"]');
    await page.click('[data-testid="migration-priority"]');
    assert.match(await page.textContent('[data-testid="migration-source"]:nth-child(1)'), /优先.*已排除 1 项/s);
    await page.click('[data-testid="migration-next"]');
    await page.waitForSelector('[data-testid="migration-conflict"]');
    assert.deepEqual(await calls(page, 'scan_migration_conflicts'), [
      { sourcePaths: ['/opt/bell-a/data'], sourceDisplays: ['1.12.0 (/opt/bell-a)'], excludeCategoriesPerSource: [['主题']], prioritySourcePath: '/opt/bell-a/data' },
    ]);
    assert.equal(await page.textContent('[data-testid="migration-summary"]'), '覆盖 0 个 · 跳过 1 个');
    await page.click('[data-testid="migration-overwrite"]');
    assert.equal(await page.textContent('[data-testid="migration-summary"]'), '覆盖 1 个 · 跳过 0 个');

    const loadsBefore = await count(page, 'list_character_card_pngs');
    await page.click('[data-testid="migration-confirm"]');
    await page.waitForSelector('[data-testid="migration-progress"]:has-text("迁移完成！")');
    const [run] = await calls(page, 'execute_resource_migration');
    assert.deepEqual([run.overwriteRelPaths, run.skipRelPaths], [['default-user/characters/Alice.png'], []]);
    assert.match(await page.textContent('[data-testid="migration-count"]'), /3 \/ 3 个文件 · 100%/);
    assert.match(await page.textContent('[data-testid="migration-progress"]'), /共成功迁移 2 个文件/, 'the failed file is not counted as migrated');
    assert.deepEqual(await texts(page, '[data-testid="migration-errors"] li'), ['复制失败 default-user/worlds/x.json: 拒绝访问']);
    // The finished copy tells the page after a second, and once more when closed.
    await page.waitForFunction((n) => window.__fake.callsOf('list_character_card_pngs').length === n + 1, loadsBefore);
    await page.click('[data-testid="migration-done"]');
    await modalClosed(page, 'migration-dialog');
    assert.equal(await count(page, 'list_character_card_pngs'), loadsBefore + 2);
    await page.close();
  });

  test('migration: closing is refused while the copy runs', async () => {
    const page = await openResources({ script: () => {
      window.__fake.on('list_resource_migration_sources', () => [{ bellPath: '/b', dataPath: '/b/data', version: '', display: '/b' }]);
      window.__fake.on('scan_migration_conflicts', () => []);
      window.__fake.on('execute_resource_migration', () => {
        setTimeout(() => window.__fake.emit('resource-migration-progress', { done: 0, total: 4, current: 'default-user/chats/a.jsonl', finished: false, error: null }), 0);
        return new Promise(() => {});
      });
    } });
    await page.click('[data-testid="btn-migrate"]');
    await page.click('[data-testid="migration-source"]:has-text("未知版本")');
    await page.click('[data-testid="migration-next"]');
    await page.waitForSelector('[data-testid="migration-no-conflicts"]');
    await page.click('[data-testid="migration-confirm"]');
    await page.waitForSelector('[data-testid="migration-current"]:has-text("default-user/chats/a.jsonl")');
    assert.equal(await page.isDisabled('[data-testid="migration-done"]'), true);
    assert.equal(await page.$('[data-testid="migration-dialog"] [data-testid="modal-close"]'), null);
    await page.click('[data-testid="migration-dialog"]', { position: { x: 5, y: 5 } });
    assert.equal(await page.getAttribute('[data-testid="migration-dialog"]', 'data-open'), 'true');
    await page.close();
  });
});

// Two installations; the copy reports three files, one of which fails.
function scriptMigration() {
  const fake = window.__fake;
  fake.on('list_resource_migration_sources', () => [
    { bellPath: '/opt/bell-a', dataPath: '/opt/bell-a/data', version: '1.12.0', display: '1.12.0 (/opt/bell-a)' },
    { bellPath: '/opt/bell-b', dataPath: '/opt/bell-b/data', version: '1.13.2', display: '1.13.2 (/opt/bell-b)' },
  ]);
  fake.on('scan_migration_conflicts', () => [
    { relPath: 'default-user/characters/Alice.png', sourceFullPath: '/opt/bell-a/data/default-user/characters/Alice.png', destFullPath: '/x', sourceDisplay: '1.12.0 (/opt/bell-a)', size: 254976, category: '角色卡' },
  ]);
  fake.on('execute_resource_migration', () => {
    const events = [
      { done: 0, total: 3, current: 'default-user/characters/Alice.png', finished: false, error: null },
      { done: 1, total: 3, current: 'default-user/worlds/x.json', finished: false, error: '复制失败 default-user/worlds/x.json: 拒绝访问' },
      { done: 3, total: 3, current: '', finished: true, error: null },
    ];
    events.forEach((e, i) => setTimeout(() => fake.emit('resource-migration-progress', e), 100 * (i + 1)));
    return null;
  });
}

describe('the Resources page in both themes and languages', () => {
  for (const theme of ['light', 'dark']) {
    for (const lang of ['zh-CN', 'en-US']) {
      const name = `${theme}-${lang === 'zh-CN' ? 'zh' : 'en'}`;
      test(`screenshots: ${name}`, async () => {
        const page = await openResources({ lang, theme, script: scriptMigration });
        await page.waitForFunction(() => document.querySelectorAll('[data-testid="card-tile"] img').length === 3);
        await screenshot(page, `resources-page-${name}`);
        await page.click('[data-file="Alice.png"]');
        await page.waitForSelector('[data-testid="card-author"]:text("Kim")');
        await screenshot(page, `resources-card-viewer-${name}`);
        await page.click('[data-testid="card-viewer"] [data-testid="modal-close"]');
        await modalClosed(page, 'card-viewer');

        await page.click('[data-testid="tab-worlds"]');
        await page.waitForSelector('[data-testid="world-tile"]');
        await screenshot(page, `resources-worlds-${name}`);
        await page.click('[data-testid="tab-chats"]');
        await page.click('[data-testid="btn-selection"]');
        await page.click('[data-testid="chat-file"]');
        await screenshot(page, `resources-chats-selection-${name}`);
        await page.click('[data-testid="btn-selection"]');
        await page.click('[data-testid="chat-file"]');
        await page.waitForSelector('[data-testid="chat-bubble"]');
        await screenshot(page, `resources-chat-viewer-${name}`);
        await page.click('[data-testid="chat-viewer"] [data-testid="modal-close"]');
        await modalClosed(page, 'chat-viewer');

        await page.click('[data-testid="btn-migrate"]');
        await page.waitForSelector('[data-testid="migration-source"]');
        await page.click('[data-testid="migration-source"]:nth-child(1)');
        await page.click('[data-testid="migration-source"]:nth-child(1) [data-testid="migration-options"]');
        await page.click('[data-testid="migration-exclude-备份"]');
        await screenshot(page, `resources-migration-sources-${name}`);
        await page.click('[data-testid="migration-next"]');
        await page.waitForSelector('[data-testid="migration-conflict"]');
        await screenshot(page, `resources-migration-conflicts-${name}`);
        await page.click('[data-testid="migration-confirm"]');
        await page.waitForSelector('[data-testid="migration-errors"]');
        await screenshot(page, `resources-migration-progress-${name}`);
        await page.close();
      });
    }
  }
});
