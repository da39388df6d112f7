// The Bell configuration page and its migration dialog in a browser, on the
// fake bridge: a small in-page world holds the "file" the commands read and
// write, refuses records the backend's reader would refuse, and lets saves
// can be held open so overlapping edits can be seen.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { outputDir, screenshot, startHarness } from './harness.mjs';

const defaults = JSON.parse(fs.readFileSync(new URL('../../src/pages/Bell/testdata/defaultOptions.json', import.meta.url)));
const settings = (fields) => ({ app_settings_config_cache: JSON.stringify(fields) });
const withOptions = (changes) => ({ ...structuredClone(defaults), ...changes });

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => harness?.stop());

async function installWorld(page, world) {
  await page.evaluate(({ file, sources, files, holdSaves }) => {
    const copy = (value) => JSON.parse(JSON.stringify(value));
    const bell = (window.__bell = { file, sources, files, holdSaves, held: [], sentAt: [], running: 0, mostAtOnce: 0 });
    window.__lastEdit = 0;
    for (const type of ['input', 'change', 'click']) {
      document.addEventListener(type, () => (window.__lastEdit = performance.now()), true);
    }
    const fake = window.__fake;
    fake.on('get_mossbell_global_config_options', () => copy(bell.file));
    fake.on('update_mossbell_global_config_options', async ({ config }) => {
      bell.sentAt.push(performance.now());
      bell.running += 1;
      bell.mostAtOnce = Math.max(bell.mostAtOnce, bell.running);
      if (bell.holdSaves) await new Promise((resolve) => bell.held.push(resolve));
      bell.running -= 1;
      // As the backend's reader: whole numbers only, maxAge may be null.
      for (const [key, value] of [['port', config.port], ['heartbeatInterval', config.heartbeatInterval]]) {
        if (!Number.isInteger(value)) throw `invalid args \`config\`: ${key} must be an integer`;
      }
      if (config.cors.maxAge !== null && !Number.isInteger(config.cors.maxAge)) throw 'invalid args `config`: maxAge';
      bell.file = copy(config);
      return config;
    });
    fake.on('open_mossbell_global_config_file', () => null);
    fake.on('list_config_migration_sources', () => copy(bell.sources));
    fake.on('migrate_bell_config', ({ sourcePath }) => {
      if (!(sourcePath in bell.files)) throw `源配置文件不存在：${sourcePath}`;
      bell.file = copy(bell.files[sourcePath]);
      return null;
    });
  }, world);
}

/** The page opened from the navigation, on a world with this file and these migration sources. */
async function openBell({ file = defaults, sources = [], files = {}, holdSaves = false, lang = 'zh-CN', theme = 'light', prepare } = {}) {
  const page = await harness.open('/', { storage: settings({ lang, theme }) });
  await installWorld(page, { file, sources, files, holdSaves });
  if (prepare) await page.evaluate(prepare);
  await page.click('[data-testid="nav-bell"]');
  await page.waitForURL(harness.base + '/bell');
  return page;
}

const field = (page, path) => page.locator(`[data-testid="field-${path}"]`);
const updates = (page) => page.evaluate(() => window.__fake.callsOf('update_mossbell_global_config_options').map((a) => a.config));
const savedFile = (page) => page.evaluate(() => window.__bell.file);
const toast = (page, text) => page.locator('[data-sonner-toast]', { hasText: text });

// The page's quiet period has passed since the last edit (by the page's own
// clock, so a slow test driver does not count): its autosave timer is due.
const quiet = (page) => page.waitForFunction(() => performance.now() - window.__lastEdit > 650);
const inFlight = (page, count) => page.waitForFunction((n) => window.__bell.running === n, count);
const release = (page) => page.evaluate(() => window.__bell.held.shift()());

async function settled(page) {
  await quiet(page);
  await inFlight(page, 0);
}

async function expand(page, card) {
  await page.click(`[data-testid="card-${card}-header"]`);
  await page.locator(`[data-testid="card-${card}-body"]`).waitFor({ state: 'visible' });
}

describe('the Bell configuration page', () => {
  test('shows the options of the file: only the network card open, conditional fields by their switch', async () => {
    const page = await openBell({ file: withOptions({ port: 8123, listen: false }) });
    await field(page, 'port').waitFor();
    assert.equal(await field(page, 'port').inputValue(), '8123');
    assert.equal(await field(page, 'listenAddress.ipv6').inputValue(), '[::]');
    assert.equal(await field(page, 'listen').isChecked(), false);
    assert.equal(await field(page, 'protocol.ipv4').isChecked(), true);
    assert.equal(await field(page, 'browserType').inputValue(), 'default');
    assert.equal(await page.textContent('[data-testid="bell-state"]').then((s) => s.trim()), '就绪');
    for (const card of ['security', 'ssl', 'cors', 'proxy', 'thumbnail', 'performance', 'logging', 'other']) {
      assert.equal(await page.isVisible(`[data-testid="card-${card}-body"]`), false, card);
    }

    await expand(page, 'security');
    assert.equal(await field(page, 'basicAuthUser.username').count(), 0, 'hidden while basic auth is off');
    const whitelist = field(page, 'whitelist').locator('[data-testid="list-entry"]');
    assert.deepEqual(await whitelist.evaluateAll((inputs) => inputs.map((i) => i.value)), ['::1', '127.0.0.1']);
    await field(page, 'whitelistMode').click();
    assert.equal(await field(page, 'whitelist').count(), 0);
    await field(page, 'whitelistMode').click();
    assert.equal(await whitelist.count(), 2);
    await field(page, 'basicAuthMode').check();
    assert.equal(await field(page, 'basicAuthUser.password').getAttribute('type'), 'password');
    assert.equal(await field(page, 'basicAuthUser.password').inputValue(), 'tulipcat');

    await settled(page);
    assert.deepEqual(await savedFile(page), withOptions({ port: 8123, listen: false, basicAuthMode: true }));
    await page.close();
  });

  test('typing a port digit by digit saves once, 500 ms after the last digit; the chip shows the save', async () => {
    const page = await openBell({ holdSaves: true });
    await field(page, 'port').waitFor();
    await page.evaluate(async () => {
      const input = document.querySelector('[data-testid="field-port"]');
      for (const text of ['', '8', '81', '812', '8123']) {
        input.value = text;
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((resolve) => setTimeout(resolve, 60));
      }
    });
    await inFlight(page, 1);
    assert.match(await page.textContent('[data-testid="bell-state"]'), /同步中/);
    const [sentAt] = await page.evaluate(() => window.__bell.sentAt);
    assert.ok(sentAt - (await page.evaluate(() => window.__lastEdit)) >= 500, 'not before the quiet period');
    await release(page);
    await page.waitForSelector('[data-testid="bell-state"][data-saving="false"]');
    assert.match(await page.textContent('[data-testid="bell-state"]'), /就绪/);
    await settled(page);
    assert.deepEqual((await updates(page)).map((c) => c.port), [8123]);
    assert.deepEqual(await savedFile(page), withOptions({ port: 8123 }));
    await page.close();
  });

  test('edits during a slow save lose nothing: one save in flight, one queued with the latest record', async () => {
    const page = await openBell({ holdSaves: true });
    await field(page, 'port').fill('9001');
    await inFlight(page, 1);
    await field(page, 'heartbeatInterval').fill('30');
    await quiet(page);
    await field(page, 'listenAddress.ipv4').fill('127.0.0.1');
    await quiet(page);
    assert.equal((await updates(page)).length, 1, 'the later edits wait for the save in flight');

    await release(page);
    await page.waitForFunction(() => window.__fake.callsOf('update_mossbell_global_config_options').length === 2);
    await release(page);
    await settled(page);
    const sent = await updates(page);
    assert.deepEqual(
      sent.map((c) => [c.port, c.heartbeatInterval, c.listenAddress.ipv4]),
      [[9001, 0, '0.0.0.0'], [9001, 30, '127.0.0.1']],
    );
    assert.equal(await page.evaluate(() => window.__bell.mostAtOnce), 1);
    assert.deepEqual(await savedFile(page), withOptions({ port: 9001, heartbeatInterval: 30, listenAddress: { ipv4: '127.0.0.1', ipv6: '[::]' } }));
    await page.close();
  });

  test('fields put what they hold into the record: a refused value fails with a toast until it is fixed', async () => {
    const page = await openBell();
    await field(page, 'port').fill('');
    await toast(page, '保存配置失败: invalid args `config`: port must be an integer').waitFor();
    await field(page, 'port').fill('8000.5');
    await settled(page);
    assert.deepEqual((await updates(page)).map((c) => c.port), ['', 8000.5]);
    assert.equal((await savedFile(page)).port, defaults.port, 'the file kept its old value');
    await field(page, 'port').fill('8000');
    await settled(page);
    assert.equal((await savedFile(page)).port, 8000);

    // maxAge shows empty while null; a number typed and emptied again does not return to null.
    await expand(page, 'cors');
    await field(page, 'cors.enabled').check();
    assert.equal(await field(page, 'cors.maxAge').inputValue(), '');
    await field(page, 'cors.maxAge').fill('600');
    await settled(page);
    assert.equal((await savedFile(page)).cors.maxAge, 600);
    await field(page, 'cors.maxAge').fill('');
    await settled(page);
    assert.equal((await updates(page)).at(-1).cors.maxAge, '');

    // An added, untouched list entry is saved as an empty text; removing one drops it.
    await field(page, 'cors.maxAge').fill('600');
    await field(page, 'cors.methods').locator('[data-testid="list-add"]').click();
    await field(page, 'cors.origin').locator('[data-testid="list-remove"]').first().click();
    await settled(page);
    assert.deepEqual((await savedFile(page)).cors.methods, ['OPTIONS', '']);
    assert.deepEqual((await savedFile(page)).cors.origin, []);

    // The memory-cache field edits the digits in front of "mb".
    await expand(page, 'performance');
    const cache = field(page, 'performance.memoryCacheCapacity');
    assert.equal(await cache.inputValue(), '100');
    await cache.fill('5a12');
    assert.equal(await cache.inputValue(), '512');
    await settled(page);
    assert.equal((await savedFile(page)).performance.memoryCacheCapacity, '512mb');
    await cache.fill('');
    assert.equal(await cache.inputValue(), '0');
    await settled(page);
    assert.equal((await savedFile(page)).performance.memoryCacheCapacity, '0mb');
    await page.close();
  });

  test('a change made just before leaving is still saved; reopening shows the cards as at first', async () => {
    const page = await openBell();
    await page.click('[data-testid="card-network-header"]');
    await expand(page, 'logging');
    // The pick and the click on the rail in one task of the page: on a slow
    // machine the quiet period could otherwise pass between two driver steps.
    await field(page, 'logging.minLogLevel').evaluate((select) => {
      select.value = '2';
      select.dispatchEvent(new Event('change', { bubbles: true }));
      document.querySelector('[data-testid="nav-versions"]').click();
    });
    await page.waitForURL(harness.base + '/versions');
    await settled(page);
    assert.equal((await savedFile(page)).logging.minLogLevel, 2);
    const [sentAt, leftAt] = await page.evaluate(() => [window.__bell.sentAt[0], window.__lastEdit]);
    assert.ok(sentAt > leftAt, 'the save came after the page was left');

    await page.click('[data-testid="nav-bell"]');
    await field(page, 'port').waitFor({ state: 'visible' });
    assert.equal(await page.isVisible('[data-testid="card-logging-body"]'), false);
    await page.close();
  });

  test('the open-file button opens the file; a failure is a toast', async () => {
    const page = await openBell();
    await page.click('[data-testid="bell-open-file"]');
    await page.waitForFunction(() => window.__fake.names().includes('open_mossbell_global_config_file'));
    await page.evaluate(() => window.__fake.fail('open_mossbell_global_config_file', '打开失败：xdg-open not found'));
    await page.click('[data-testid="bell-open-file"]');
    await toast(page, '无法打开配置文件: 打开失败：xdg-open not found').waitFor();
    await page.close();
  });

  test('the certificate pick puts the chosen path; a cancelled pick changes nothing', async () => {
    const page = await openBell();
    await expand(page, 'ssl');
    await field(page, 'ssl.enabled').check();
    await page.evaluate(() => window.__fake.queue('plugin:dialog|open', '/home/me/certs/site.crt', null));
    await page.click('[data-testid="field-ssl.certPath-pick"]');
    await page.waitForFunction(() => document.querySelector('[data-testid="field-ssl.certPath"]').value === '/home/me/certs/site.crt');
    await page.click('[data-testid="field-ssl.keyPath-pick"]');
    await settled(page);
    const asked = await page.evaluate(() => window.__fake.callsOf('plugin:dialog|open'));
    assert.deepEqual(asked, [
      { title: '选择证书文件', multiple: false, filters: [{ name: 'Certificate Files', extensions: ['pem', 'crt', 'cer'] }] },
      { title: '选择私钥文件', multiple: false, filters: [{ name: 'Key Files', extensions: ['pem', 'key'] }] },
    ]);
    const { ssl } = await savedFile(page);
    assert.deepEqual(ssl, { ...defaults.ssl, enabled: true, certPath: '/home/me/certs/site.crt' });
    await page.close();
  });

  test('warns while the server would be open without protection, and follows every edit', async () => {
    const page = await openBell();
    const warning = page.locator('[data-testid="bell-exposure-warning"]');
    const shown = async () => ((await warning.count()) === 0 ? null : warning.getAttribute('data-exposure'));
    await field(page, 'port').waitFor();
    assert.equal(await shown(), null, 'LAN access behind the loopback whitelist');

    await expand(page, 'security');
    const steps = [
      ['whitelist off, no basic auth', () => field(page, 'whitelistMode').click(), 'noAuth'],
      ['basic auth with the built-in password', () => field(page, 'basicAuthMode').check(), 'weakPassword'],
      ['an own password', () => field(page, 'basicAuthUser.password').fill('correct-horse'), null],
      ['the password emptied', () => field(page, 'basicAuthUser.password').fill(''), 'weakPassword'],
      ['basic auth off again', () => field(page, 'basicAuthMode').uncheck(), 'noAuth'],
      ['LAN access off', () => field(page, 'listen').click(), null],
    ];
    for (const [step, edit, expected] of steps) {
      await edit();
      assert.equal(await shown(), expected, step);
    }
    await field(page, 'listen').click();
    assert.match(await warning.textContent(), /铃苑将对外开放，且没有访问保护.*Basic Auth 未启用/);

    await settled(page);
    const saved = await savedFile(page);
    assert.deepEqual([saved.listen, saved.whitelistMode, saved.basicAuthMode], [true, false, false], 'the warning blocks nothing');
    await page.close();
  });

  test('a failed load shows its text instead of the cards; a migration then loads the file', async () => {
    const source = { path: '/srv/bell-a/default/config.yaml', bellPath: '/srv/bell-a', version: '1.12.0', display: '1.12.0 (/srv/bell-a)' };
    const page = await openBell({
      sources: [source],
      files: { [source.path]: withOptions({ port: 7000 }) },
      prepare: () => window.__fake.fail('get_mossbell_global_config_options', '配置文件格式无效，根节点必须是对象'),
    });
    await page.waitForSelector('[data-testid="bell-load-error"]');
    assert.equal(await page.textContent('[data-testid="bell-load-error-text"]'), '配置文件格式无效，根节点必须是对象');
    assert.equal(await page.locator('[data-testid^="card-"]').count(), 0);
    await page.click('[data-testid="bell-migrate"]');
    await page.click('[data-testid="migrate-source"]');
    await page.click('[data-testid="migrate-confirm"]');
    await field(page, 'port').waitFor();
    assert.equal(await field(page, 'port').inputValue(), '7000');
    await page.close();
  });
});

describe('the configuration migration dialog', () => {
  const sources = [
    { path: '/srv/bell-a/default/config.yaml', bellPath: '/srv/bell-a', version: '1.12.0', display: '1.12.0 (/srv/bell-a)' },
    { path: '/srv/old bell/default/config.yaml', bellPath: '/srv/old bell', version: '', display: ' (/srv/old bell)' },
  ];
  const migrated = withOptions({ port: 7000, whitelistMode: false, thumbnails: { ...defaults.thumbnails, format: 'webp' } });

  test('lists the sources, migrates the chosen one and the page shows it without a loading view or a save', async () => {
    const page = await openBell({ sources, files: { [sources[1].path]: migrated } });
    await field(page, 'port').waitFor();
    await page.click('[data-testid="bell-migrate"]');
    const rows = page.locator('[data-testid="migrate-source"]');
    await rows.first().waitFor();
    assert.deepEqual(await rows.allInnerTexts().then((t) => t.map((s) => s.replace(/\s+/g, ' ').trim())), [
      '1.12.0 /srv/bell-a/default/config.yaml',
      '未知版本 /srv/old bell/default/config.yaml',
    ]);
    assert.ok(await page.isVisible('[data-testid="migrate-warning"]'));
    assert.equal(await page.isDisabled('[data-testid="migrate-confirm"]'), true);

    await rows.nth(1).click();
    await page.evaluate(() => {
      window.__loadingSeen = false;
      new MutationObserver(() => {
        if (document.querySelector('[data-testid="bell-loading"]')) window.__loadingSeen = true;
      }).observe(document.body, { childList: true, subtree: true });
    });
    await page.click('[data-testid="migrate-confirm"]');
    await toast(page, '配置迁移成功，配置已重新加载').waitFor();
    await page.waitForSelector('[data-testid="migrate-dialog"]', { state: 'detached' });
    assert.equal(await field(page, 'port').inputValue(), '7000');
    assert.deepEqual(await page.evaluate(() => window.__fake.callsOf('migrate_bell_config')), [{ sourcePath: sources[1].path }]);
    await page.waitForTimeout(1000);
    assert.deepEqual(await updates(page), [], 'the reload itself is no edit');
    assert.equal(await page.evaluate(() => window.__loadingSeen), false);

    // Reopening lists again with nothing chosen.
    await page.click('[data-testid="bell-migrate"]');
    await rows.first().waitFor();
    assert.equal(await page.isDisabled('[data-testid="migrate-confirm"]'), true);
    await page.click('[data-testid="migrate-cancel"]');
    await page.waitForSelector('[data-testid="migrate-dialog"]', { state: 'detached' });
    await page.close();
  });

  test('with nothing to migrate it says so, without the warning, and cannot confirm', async () => {
    const page = await openBell();
    await page.click('[data-testid="bell-migrate"]');
    await page.waitForSelector('[data-testid="migrate-empty"]');
    assert.match(await page.textContent('[data-testid="migrate-empty"]'), /没有可迁移的配置/);
    assert.equal(await page.isVisible('[data-testid="migrate-warning"]'), false);
    assert.equal(await page.isDisabled('[data-testid="migrate-confirm"]'), true);
    await page.mouse.click(5, 400);
    await page.waitForSelector('[data-testid="migrate-dialog"]', { state: 'detached' });
    await page.close();
  });

  test('a failed migration keeps the dialog open with the same choice; it cannot be closed while running', async () => {
    const page = await openBell({ sources });
    await page.evaluate(() => {
      // The copy runs until the test ends it, then finds its source gone.
      window.__fake.on('migrate_bell_config', ({ sourcePath }) =>
        new Promise((_, reject) => (window.__endMigration = () => reject(`源配置文件不存在：${sourcePath}`))),
      );
    });
    await page.click('[data-testid="bell-migrate"]');
    await page.locator('[data-testid="migrate-source"]').first().click();
    await page.click('[data-testid="migrate-confirm"]');
    await page.waitForSelector('[data-testid="migrate-confirm"]:has-text("迁移中...")');
    assert.equal(await page.isDisabled('[data-testid="migrate-close"]'), true);
    assert.equal(await page.isDisabled('[data-testid="migrate-cancel"]'), true);
    await page.mouse.click(5, 400);
    await page.waitForTimeout(300);
    assert.ok(await page.isVisible('[data-testid="migrate-dialog"]'), 'the backdrop does not close it while running');

    await page.evaluate(() => window.__endMigration());
    await toast(page, `源配置文件不存在：${sources[0].path}`).waitFor();
    assert.ok(await page.isVisible('[data-testid="migrate-dialog"]'));
    assert.equal(await page.locator('[data-testid="migrate-source"] input').first().isChecked(), true);
    assert.equal(await page.isDisabled('[data-testid="migrate-confirm"]'), false);
    await page.close();
  });
});

describe('the page and the dialog in both languages and themes', () => {
  const sources = [
    { path: '/srv/bell-a/default/config.yaml', bellPath: '/srv/bell-a', version: '1.12.0', display: '1.12.0 (/srv/bell-a)' },
    { path: '/srv/old bell/default/config.yaml', bellPath: '/srv/old bell', version: '', display: ' (/srv/old bell)' },
  ];
  for (const lang of ['zh-CN', 'en-US']) {
    for (const theme of ['light', 'dark']) {
      const name = `${theme}-${lang === 'zh-CN' ? 'zh' : 'en'}`;
      test(name, async () => {
        const file = withOptions({ basicAuthMode: true, cors: { ...defaults.cors, enabled: true } });
        const page = await openBell({ lang, theme, sources, file });
        await field(page, 'port').waitFor();
        await screenshot(page, `bell-${name}`);

        // Every card open, on a window tall enough to show the whole page.
        for (const card of ['security', 'ssl', 'cors', 'proxy', 'thumbnail', 'performance', 'logging', 'other']) {
          await expand(page, card);
        }
        await page.waitForTimeout(400); // the last card's body is still growing
        const height = await page.evaluate(() => document.querySelector('main').scrollHeight + 56);
        await page.setViewportSize({ width: 1200, height });
        await page.evaluate(() => [document.querySelector('main'), document.scrollingElement].forEach((e) => e.scrollTo(0, 0)));
        await screenshot(page, `bell-all-cards-${name}`);
        // The same in pieces a person can read.
        for (let top = 0, part = 1; top < height; top += 1100, part += 1) {
          const clip = { x: 96, y: top, width: 1104, height: Math.min(1100, height - top) };
          await page.screenshot({ path: path.join(outputDir, `bell-all-cards-${name}-${part}.png`), clip });
        }
        await page.setViewportSize({ width: 1200, height: 800 });

        await page.click('[data-testid="bell-migrate"]');
        await page.locator('[data-testid="migrate-source"]').first().click();
        await screenshot(page, `bell-migrate-${name}`);
        const title = lang === 'zh-CN' ? '配置迁移' : 'Config Migration';
        assert.match(await page.textContent('[data-testid="migrate-dialog"]'), new RegExp(title));
        await page.close();
      });

      test(`the open-server warning: ${name}`, async () => {
        const page = await openBell({ lang, theme, file: withOptions({ whitelistMode: false, basicAuthMode: true }) });
        const warning = page.locator('[data-testid="bell-exposure-warning"]');
        await warning.waitFor();
        const title = lang === 'zh-CN' ? '铃苑将对外开放，且没有访问保护' : 'Bell will be open to other devices without protection';
        assert.match(await warning.textContent(), new RegExp(title));
        await screenshot(page, `bell-exposure-${name}`);
        await page.close();
      });
    }
  }
});
