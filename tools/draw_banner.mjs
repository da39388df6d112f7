// Rasterises desktop/icons/banner.svg into the frontend's banner picture with
// Debian's chromium (the same one the browser tests use):
//   node tools/draw_banner.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const svg = path.join(root, 'desktop/icons/banner.svg');
const out = path.join(root, 'frontend/src/assets/banner.png');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'banner-'));
const page = path.join(dir, 'banner.html');
fs.writeFileSync(page, `<!doctype html><style>html,body{margin:0}</style>${fs.readFileSync(svg, 'utf8')}`);
execFileSync('/usr/bin/chromium', [
  '--headless', '--no-sandbox', '--disable-gpu', '--hide-scrollbars', `--user-data-dir=${dir}/profile`,
  '--window-size=1155,298', `--screenshot=${out}`, `file://${page}`,
], { stdio: 'ignore' });
fs.rmSync(dir, { recursive: true, force: true });
console.log(`wrote ${out} (${fs.statSync(out).size} bytes)`);
