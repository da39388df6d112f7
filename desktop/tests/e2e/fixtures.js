// Loopback stand-ins for the outside services the launcher downloads from:
// a Node.js mirror, GitHub's releases API and its release archives, and an
// npm registry. Each serves plain http on 127.0.0.1 and records its hits.
import { execFile, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const NODE_FOLDER = 'node-v22.12.0-linux-x64';
export const NODE_ARCHIVE = `${NODE_FOLDER}.tar.xz`;

const machine = (program) => execFileSync('sh', ['-c', `command -v ${program}`]).toString().trim();

async function listen(server) {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return `http://127.0.0.1:${server.address().port}`;
}

// A Node.js archive of the official layout whose node is the one running
// the tests and whose npm is this machine's.
export function nodeArchive(root) {
  const stage = path.join(root, 'node-stage');
  const top = path.join(stage, NODE_FOLDER);
  const npmRoot = path.dirname(path.dirname(fs.realpathSync(machine('npm'))));
  fs.mkdirSync(path.join(top, 'bin'), { recursive: true });
  fs.mkdirSync(path.join(top, 'lib/node_modules/npm/bin'), { recursive: true });
  fs.writeFileSync(path.join(top, 'bin/node'), `#!/bin/sh\nexec '${process.execPath}' "$@"\n`, { mode: 0o755 });
  fs.writeFileSync(
    path.join(top, 'lib/node_modules/npm/bin/npm-cli.js'),
    `#!/usr/bin/env node\nrequire('${npmRoot}/lib/cli.js')(process)\n`,
    { mode: 0o755 },
  );
  fs.symlinkSync('../lib/node_modules/npm/bin/npm-cli.js', path.join(top, 'bin/npm'));
  const archive = path.join(root, NODE_ARCHIVE);
  execFileSync('tar', ['-cJf', archive, '-C', stage, NODE_FOLDER]);
  return fs.readFileSync(archive);
}

// A Node.js mirror with SHASUMS256.txt and the archive, under any of the
// mirrors' path prefixes. `pieceDelayMs` hands the archive out in ten pieces
// that far apart, so that its progress can be seen.
export async function startNodeMirror(archive, { pieceDelayMs = 0 } = {}) {
  const sha = crypto.createHash('sha256').update(archive).digest('hex');
  const hits = [];
  const server = http.createServer(async (req, res) => {
    hits.push(req.url);
    if (req.url.endsWith('/v22.12.0/SHASUMS256.txt')) {
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end(`${'0'.repeat(64)}  node-v22.12.0-win-x64.zip\n${sha}  ${NODE_ARCHIVE}\n`);
    } else if (req.url.endsWith(`/v22.12.0/${NODE_ARCHIVE}`)) {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': archive.length });
      const size = Math.ceil(archive.length / 10);
      for (let at = 0; at < archive.length; at += size) {
        res.write(archive.subarray(at, at + size));
        if (pieceDelayMs) await new Promise((r) => setTimeout(r, pieceDelayMs));
      }
      res.end();
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  return { server, hits, base: await listen(server) };
}

// Every source of the Node.js download is the loopback mirror.
export const nodeSources = (base) => Object.fromEntries(
  ['node_mirror_npmmirror', 'node_mirror_aliyun', 'node_mirror_tsinghua', 'node_mirror_huawei', 'node_official']
    .map((key) => [key, base]),
);

export const release = (tag, published) => ({
  tag_name: tag,
  name: `MossBell ${tag}`,
  body: `Release notes of ${tag}`,
  created_at: published,
  published_at: published,
  zipball_url: `https://api.github.com/repos/MossBell/MossBell/zipball/${tag}`,
  assets: [],
});

// A releases API that answers like GitHub's.
export async function serveReleases(releases) {
  const hits = [];
  const server = http.createServer((req, res) => {
    hits.push({ url: req.url, agent: req.headers['user-agent'] });
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(releases));
  });
  const base = await listen(server);
  return { server, hits, url: `${base}/repos/MossBell/MossBell/releases` };
}

// A release archive as GitHub serves one: everything under one top folder.
// `files` maps names inside the release to their contents.
export async function makeReleaseArchive(root, tag, files = {}) {
  const top = path.join(root, 'archive', `MossBell-${tag}`);
  fs.mkdirSync(top, { recursive: true });
  const all = {
    'package.json': JSON.stringify({ name: 'mossbell', version: tag, private: true }),
    'server.js': 'console.log("MossBell");\n',
    ...files,
  };
  for (const [name, content] of Object.entries(all)) fs.writeFileSync(path.join(top, name), content);
  const file = path.join(root, `${tag}.zip`);
  await run('bsdtar', ['--format', 'zip', '-cf', file, '-C', path.dirname(top), path.basename(top)]);
  return fs.readFileSync(file);
}

// Release archives behind an accelerator prefix: the launcher puts the
// prefix in front of the GitHub address of the archive.
export async function serveArchives(archives) {
  const hits = [];
  const server = http.createServer((req, res) => {
    hits.push(req.url);
    const tag = /\/archive\/refs\/tags\/(.+)\.zip$/.exec(req.url)?.[1];
    const body = tag && archives[tag];
    if (!body) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': 'application/zip', 'content-length': body.length });
    res.end(body);
  });
  return { server, hits, prefix: `${await listen(server)}/` };
}

// One package of one version, packed the way npm publishes it.
function packPackage(root, name, version, files) {
  const stage = path.join(root, 'npm-stage', name, 'package');
  fs.mkdirSync(stage, { recursive: true });
  fs.writeFileSync(path.join(stage, 'package.json'), JSON.stringify({ name, version, main: 'index.js' }));
  for (const [file, content] of Object.entries(files)) fs.writeFileSync(path.join(stage, file), content);
  const tarball = path.join(root, `${name}-${version}.tgz`);
  execFileSync('tar', ['-czf', tarball, '-C', path.dirname(stage), 'package']);
  return fs.readFileSync(tarball);
}

// An npm registry holding one package: its document and its tarball.
export async function serveRegistry(root, name, version, files = { 'index.js': 'module.exports = 1;\n' }) {
  const tarball = packPackage(root, name, version, files);
  const hits = [];
  let base = '';
  const server = http.createServer((req, res) => {
    hits.push(req.url);
    if (req.url === `/${name}`) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({
        name,
        'dist-tags': { latest: version },
        versions: {
          [version]: {
            name,
            version,
            main: 'index.js',
            dist: {
              tarball: `${base}/${name}/-/${name}-${version}.tgz`,
              shasum: crypto.createHash('sha1').update(tarball).digest('hex'),
              integrity: `sha512-${crypto.createHash('sha512').update(tarball).digest('base64')}`,
            },
          },
        },
      }));
    } else if (req.url === `/${name}/-/${name}-${version}.tgz`) {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': tarball.length });
      res.end(tarball);
    } else {
      res.writeHead(404, { 'content-type': 'application/json' });
      res.end('{"error":"not found"}');
    }
  });
  base = await listen(server);
  return { server, hits, url: `${base}/` };
}
