// Runs every browser suite in this folder (each *.mjs but this one and lib*) in a pool of worker
// processes, each suite with its own harnesses, HOME, ports and Chromium, and prints each suite's
// output whole when it ends (a failing test's name, error and screenshot stay together). Prints the
// sum of their "N passed, M failed" lines last; exits non-zero if any suite failed.
//   node tests/e2e/all.mjs [name-filter]
// E2E_WORKERS sets the pool's size (default: the cores, at most 4, and at least 1 per 2 GiB free).
import { spawn } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
// The longest suites first (their size stands in for their time), so that none starts last alone.
const suites = readdirSync(here)
  .filter((f) => f.endsWith('.mjs') && f !== 'all.mjs' && !f.startsWith('lib'))
  .sort((a, b) => statSync(path.join(here, b)).size - statSync(path.join(here, a)).size);

const cores = os.availableParallelism?.() ?? os.cpus().length;
const byMemory = Math.max(1, Math.floor(os.freemem() / 2 ** 31));
const workers = Math.max(1, Number(process.env.E2E_WORKERS) || Math.min(cores, 4, byMemory));

/** Runs one suite; resolves to { passed, failed, output, seconds }. */
function runSuite(suite) {
  const started = Date.now();
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [path.join(here, suite), ...process.argv.slice(2)], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('close', (code) => {
      const m = [...output.matchAll(/^(\d+) passed, (\d+) failed$/gm)].at(-1);
      let passed = m ? Number(m[1]) : 0;
      let failed = m ? Number(m[2]) : 0;
      if (code !== 0 && failed === 0) failed += 1; // a suite that died
      resolve({ passed, failed, output, seconds: Math.round((Date.now() - started) / 1000) });
    });
  });
}

let passed = 0;
let failed = 0;
const queue = [...suites];
console.log(`${suites.length} suites on ${workers} workers`);
await Promise.all(
  Array.from({ length: workers }, async () => {
    for (let suite = queue.shift(); suite; suite = queue.shift()) {
      const r = await runSuite(suite);
      passed += r.passed;
      failed += r.failed;
      process.stdout.write(`== ${suite} (${r.seconds} s)\n${r.output}${r.output.endsWith('\n') ? '' : '\n'}`);
    }
  }),
);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
