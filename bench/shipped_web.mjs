// What the browser benchmarks start from: the harness binary (POS_HARNESS) and the shipped web
// build (ui/dist), built first when missing. Exits with status 2 when either cannot be had.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { harnessBin, shippedDir, uiDir } from '../tests/e2e/lib.mjs';

export function requireShippedWeb() {
  if (!existsSync(harnessBin)) {
    console.error(`pos-harness not found at ${harnessBin} (set POS_HARNESS)`);
    process.exit(2);
  }
  if (!existsSync(path.join(shippedDir, 'index.html'))) {
    const built = spawnSync('npm', ['run', 'build'], { cwd: uiDir, stdio: 'inherit' });
    if (built.status !== 0) process.exit(2);
  }
}
