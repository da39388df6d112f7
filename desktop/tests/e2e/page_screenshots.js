// Pictures of every page of the real launcher, in both themes and both
// languages, for a person to look over: one PNG per page × theme × language
// in desktop/test-output/screens/, named <page>-<theme>-<lang>.png.
//
// Each theme and language gets a launcher of its own in a freshly seeded
// application folder (an installed version, a character card, a world file,
// a chat, an extension), chosen on the Settings page as a user would. The
// outside world is loopback servers: a releases list, and an archive
// download too slow to end, so the version install dialog stays open.
//
//   MOSSBELL_LAUNCHER_BINARY=build/desktop/mossbell-launcher-gui \
//     desktop/tests/e2e/with_xvfb.sh node desktop/tests/e2e/page_screenshots.js
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { By, Select, until } from 'selenium-webdriver';

import { endLauncher, freePort, makeAppFolder, serveNoUpdate, startLauncher, waitFor, waitForBridge } from './harness.js';

const binary = process.env.MOSSBELL_LAUNCHER_BINARY;
assert.ok(binary && fs.existsSync(binary), 'MOSSBELL_LAUNCHER_BINARY names the built launcher');

const here = path.dirname(fileURLToPath(import.meta.url));
const serverVersion = path.join(here, '..', 'fixtures', 'server_version');
const userFixtures = path.join(here, 'fixtures', 'resources');
const outputDir = path.join(here, '..', '..', 'test-output', 'screens');
const SETTLE_MS = 20000;

const THEMES = ['light', 'dark'];
const LANGUAGES = ['zh-CN', 'en-US'];
const RELEASE_TAGS = ['1.2.0', '1.1.0', '1.0.0'];

// The pictures: the page, the tab to open, the element that says the page
// has its content, and what to do before the picture and after it.
const PAGES = [
  { name: 'home', nav: 'home', ready: '[data-testid="home-page"]' },
  { name: 'versions', nav: 'versions', ready: '[data-testid="local-entry"]' },
  { name: 'versions-online', nav: 'versions', open: 'tab-online', ready: '[data-testid="release"]' },
  { name: 'console', nav: 'console', ready: '[data-testid="console-page"]' },
  { name: 'bell', nav: 'bell', ready: '[data-testid="field-port"]' },
  { name: 'extensions', nav: 'extensions', ready: '[data-testid="extension-row"][data-id="weather"]' },
  { name: 'resources', nav: 'resources', ready: '[data-testid="card-tile"] img[src^="blob:"]' },
  { name: 'resources-worlds', nav: 'resources', open: 'tab-worlds', ready: '[data-testid="world-tile"]' },
  { name: 'resources-chats', nav: 'resources', open: 'tab-chats', ready: '[data-testid="chat-file"]' },
  { name: 'settings-general', nav: 'settings', open: 'tab-general', ready: '[data-testid="language"]' },
  { name: 'settings-credits', nav: 'settings', open: 'tab-credits', ready: '[data-testid="settings-credits"]' },
  { name: 'settings-about', nav: 'settings', open: 'tab-about', ready: '[data-testid="about-version"]' },
  { name: 'tools', nav: 'tools', ready: '[data-testid="tools-page"] [data-testid^="tool-"]' },
  // The dialogs come last: a dialog is modal, and the download the version
  // install starts outlasts the run.
  { name: 'extensions-install-dialog', nav: 'extensions', ready: '[data-testid="extension-row"]',
    then: openExtensionInstall, close: 'install-cancel' },
  { name: 'versions-install-dialog', nav: 'versions', open: 'tab-online', ready: '[data-testid="release"]',
    then: openVersionInstall },
];

const release = (tag, month) => ({
  tag_name: tag,
  name: `MossBell ${tag}`,
  body: `## ${tag}\n- Faster start-up\n- Fixes in the chat list`,
  created_at: `2026-0${month}-01T10:00:00Z`,
  published_at: `2026-0${month}-01T10:00:00Z`,
  zipball_url: `https://api.github.com/repos/MossBell/MossBell/zipball/${tag}`,
  assets: [],
});

// Releases as the GitHub API lists them, and release archives that come
// in a trickle: the install dialog shows a download under way for as long
// as the picture needs.
async function serveOutsideWorld() {
  const releases = RELEASE_TAGS.map((tag, i) => release(tag, 6 - i));
  const server = http.createServer((req, res) => {
    if (req.url.includes('/releases')) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify(releases));
      return;
    }
    if (req.url.endsWith('.zip')) {
      res.writeHead(200, { 'content-type': 'application/zip', 'content-length': 64 << 20 });
      const trickle = setInterval(() => res.write(Buffer.alloc(64 << 10)), 100);
      res.on('close', () => clearInterval(trickle));
      return;
    }
    res.writeHead(404);
    res.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, base: `http://127.0.0.1:${server.address().port}` };
}

// An application folder with the fixture version selected and the default
// user's data: a card, a world file, a chat and an extension.
function seedFolder(folder, lang, outside) {
  const data = path.join(folder.appDir, 'data');
  fs.cpSync(serverVersion, path.join(data, 'mossbell', '1.0.0'), { recursive: true });
  const user = path.join(data, 'qv_data', 'default-user');
  const place = (name, ...dirs) => {
    fs.mkdirSync(path.join(user, ...dirs), { recursive: true });
    fs.copyFileSync(path.join(userFixtures, name), path.join(user, ...dirs, name));
  };
  place('Alice.png', 'characters');
  place('Lore.json', 'worlds');
  place('Alice - 2024-5-3 @9h 5m 12s 345ms.jsonl', 'chats', 'default_Alice');
  const extension = path.join(user, 'extensions', 'third-party', 'weather');
  fs.mkdirSync(extension, { recursive: true });
  fs.writeFileSync(path.join(extension, 'manifest.json'), JSON.stringify({
    display_name: 'Weather Widget', version: '1.4.0', author: 'bell', homePage: 'https://example.org/weather',
  }));
  // An installation of the user's own, in the home folder the first scan visits.
  const ownBell = path.join(folder.env.HOME, 'bells', 'MossBell');
  fs.mkdirSync(ownBell, { recursive: true });
  fs.writeFileSync(path.join(ownBell, 'package.json'), JSON.stringify({ name: 'mossbell', version: '0.9.4' }));
  fs.writeFileSync(path.join(data, 'config.json'), JSON.stringify({
    lang,
    localMossbellList: [{ path: ownBell, version: '0.9.4', hasNodeModules: false }],
    regionAutoConfigured: true,
    initialSetupCompleted: true,
    mossbell: { version: { path: '', version: '1.0.0', hasNodeModules: false } },
    githubProxy: { enable: true, url: `${outside.base}/` },
  }));
}

async function endpointsFor(folder, outside) {
  const nowhere = `http://127.0.0.1:${await freePort()}`;
  return serveNoUpdate(folder, {
    mossbell_releases: `${outside.base}/repos/MossBell/MossBell/releases`,
    accelerator_list: nowhere,
    github_web: `${nowhere}/github`,
  });
}

function pageTools(driver) {
  const find = async (css) => {
    const element = await driver.wait(until.elementLocated(By.css(css)), SETTLE_MS, `nothing matches ${css}`);
    await driver.wait(until.elementIsVisible(element), SETTLE_MS, `${css} stays hidden`);
    return element;
  };
  const click = async (testid) => (await find(`[data-testid="${testid}"]`)).click();
  return { driver, find, click };
}

async function openVersionInstall(page) {
  await (await page.find(`#btn-install-${RELEASE_TAGS[0].replaceAll('.', '\\.')}`)).click();
  // The download has begun once a line counts its megabytes.
  await waitFor(() => page.driver.executeScript(`return [...document.querySelectorAll(
    '[data-testid="version-install-dialog"].show-modal [data-testid="install-log-line"]')]
    .some((line) => line.textContent.includes(' MB'))`), SETTLE_MS, 'the download under way');
}

async function openExtensionInstall(page) {
  await page.click('btn-install');
  // The dialog checks for Git first; the address field shows once it is found.
  await page.find('[data-testid="input-url"]');
}

// Fonts loaded, every picture decoded, no fade running, two frames drawn.
function settled(driver) {
  return driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    (async () => {
      await document.fonts.ready;
      await Promise.all([...document.images].map((img) => img.decode().catch(() => {})));
      // A spinner turns for ever; only the transitions that end are waited for.
      const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
      await Promise.all(ending.map((a) => a.finished.catch(() => {})));
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    })().then(() => done(true), () => done(true));`);
}

// Chooses the theme and the language on the Settings page, as a user does,
// and waits for the page to save them.
async function chooseLook(page, folder, theme, lang) {
  await page.click('nav-settings');
  await page.click('tab-general');
  await new Select(await page.find('[data-testid="language"]')).selectByValue(lang);
  await new Select(await page.find('[data-testid="theme"]')).selectByValue(theme);
  const file = path.join(folder.appDir, 'data', 'config.json');
  await waitFor(() => {
    const saved = JSON.parse(fs.readFileSync(file, 'utf8'));
    return saved.lang === lang && saved.theme === theme;
  }, SETTLE_MS, `${theme} and ${lang} saved`);
}

// A page that never settles is still pictured as it stands, which shows
// what went wrong; the run then ends with an error.
async function shoot(page, entry, file) {
  try {
    await page.click(`nav-${entry.nav}`);
    if (entry.open) await page.click(entry.open);
    await page.find(entry.ready);
    if (entry.then) await entry.then(page);
    await settled(page.driver);
  } catch (error) {
    console.error(`${file}: ${error.message}`);
    process.exitCode = 1;
  }
  fs.writeFileSync(file, await page.driver.takeScreenshot(), 'base64');
  if (!entry.close) return;
  await page.click(entry.close);
  await waitFor(async () => (await page.driver.findElements(By.css('.show-modal'))).length === 0, SETTLE_MS,
    `the ${entry.name} to close`);
}

async function shootLook(theme, lang) {
  const folder = makeAppFolder(binary);
  const outside = await serveOutsideWorld();
  const manifests = await endpointsFor(folder, outside);
  seedFolder(folder, lang, outside);
  let launcher;
  try {
    launcher = await startLauncher(folder);
    await waitForBridge(launcher.driver);
    const page = pageTools(launcher.driver);
    await chooseLook(page, folder, theme, lang);
    for (const entry of PAGES) {
      const file = path.join(outputDir, `${entry.name}-${theme}-${lang}.png`);
      await shoot(page, entry, file);
      console.log(file);
    }
  } finally {
    await endLauncher(folder, launcher);
    outside.server.closeAllConnections();
    outside.server.close();
    manifests.close();
  }
}

fs.mkdirSync(outputDir, { recursive: true });
for (const theme of THEMES) {
  for (const lang of LANGUAGES) await shootLook(theme, lang);
}
