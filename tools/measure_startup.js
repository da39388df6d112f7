// Starts the real launcher under WebDriver several times and reports the
// median time from the start to the first answered command, to the loader
// page's first paint and to the first frame painted with the navigation rail
// (an upper bound: the hook that notes it comes in with the first command, so
// a rail already drawn counts from then), and the
// resident memory of the launcher and its web engine processes after a few
// seconds of idling. Run under a display: xvfb-run -a node tools/measure_startup.js BINARY [RUNS]
import fs from 'node:fs';

import { descendants, invoke, makeAppFolder, pidsOf, startLauncher } from '../desktop/tests/e2e/harness.js';

const binary = process.argv[2];
const runs = Number(process.argv[3] ?? 5);
if (!binary || !fs.existsSync(binary)) {
  console.error('usage: node tools/measure_startup.js BINARY [RUNS]');
  process.exit(2);
}

function rssKiB(pid) {
  try {
    const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
    return line ? Number(line.split(/\s+/)[1]) : 0;
  } catch {
    return 0;
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const startTimes = [];
const loaderTimes = [];
const paintTimes = [];
const memory = [];

for (let run = 0; run < runs; run++) {
  const folder = makeAppFolder(binary);
  const started = performance.now();
  const startedWall = Date.now();
  const launcher = await startLauncher(folder);
  let answer;
  do {
    answer = await invoke(launcher.driver, 'get_app_version').catch(() => null);
  } while (!answer?.ok);
  startTimes.push(performance.now() - started);
  // The page's own clock: its first contentful paint is the loader page; the
  // frame counts from the first frame painted after the navigation rail is in
  // the document, which a hook in the page notes as soon as it appears.
  await launcher.driver.executeScript(`
    if (!window.__railPainted) {
      const note = () => requestAnimationFrame(() => { window.__railPainted = performance.timeOrigin + performance.now(); });
      if (document.querySelector('[data-testid="nav-rail"]')) note();
      else new MutationObserver((_, observer) => {
        if (document.querySelector('[data-testid="nav-rail"]')) { observer.disconnect(); note(); }
      }).observe(document, { childList: true, subtree: true });
    }`);
  let painted;
  do {
    painted = await launcher.driver.executeScript(
      `const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
       return paint && window.__railPainted ? [performance.timeOrigin + paint.startTime, window.__railPainted] : null;`,
    ).catch(() => null);
  } while (!painted);
  loaderTimes.push(painted[0] - startedWall);
  paintTimes.push(painted[1] - startedWall);

  await new Promise((r) => setTimeout(r, 3000));
  const [pid] = pidsOf(folder.exe);
  const tree = [pid, ...descendants(pid)];
  memory.push(tree.reduce((sum, p) => sum + rssKiB(p), 0));
  console.log(`run ${run + 1}: first answer after ${startTimes.at(-1).toFixed(0)} ms, ` +
    `loader painted after ${loaderTimes.at(-1).toFixed(0)} ms, frame after ${paintTimes.at(-1).toFixed(0)} ms, ` +
    `idle RSS ${(memory.at(-1) / 1024).toFixed(1)} MiB in ${tree.length} processes`);

  await launcher.driver.quit().catch(() => {});
  for (const p of tree) {
    try {
      process.kill(p, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  launcher.driverProcess.kill('SIGKILL');
  fs.rmSync(folder.root, { recursive: true, force: true });
}

console.log(`median time to the first answered command: ${median(startTimes).toFixed(0)} ms (${runs} runs)`);
console.log(`median time to the loader's first paint: ${median(loaderTimes).toFixed(0)} ms`);
console.log(`median time to the frame painted (navigation rail drawn): ${median(paintTimes).toFixed(0)} ms`);
console.log(`median idle resident memory: ${(median(memory) / 1024).toFixed(1)} MiB`);
