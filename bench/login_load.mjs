// The login page's time to usable in Debian's Chromium, cold and warm, against the 1.5 s goal.
//   node bench/login_load.mjs [runs]          (default 5 runs of each)
// Serves the shipped web build (ui/dist, built first when missing) from the real LAN service of
// `pos-harness serve --lan` (its caching headers are the ones phones and browsers get), on a
// fresh store. Cold: a browser with a new, empty profile opens /login. Warm: the same browser
// loads the page again, its files now in the browser's cache. "Usable" is the moment the user
// name field and the login button are on the page and enabled, taken inside the page from the
// start of the navigation (performance.now()), so the browser's launch is not counted.
// POS_HARNESS names the harness binary, CHROMIUM the browser. Prints one line per run, then the
// medians against the goal; the figures depend on the machine's load, so missing the goal is
// reported, not failed (the exit status is non-zero only when the page could not be measured).
import { launchContext, shippedDir, startHarness } from '../tests/e2e/lib.mjs';
import { requireShippedWeb } from './shipped_web.mjs';

const GOAL_MS = 1500;
const runs = Number(process.argv[2] ?? 5);

// Recorded by the page itself: the first frame in which the form can be typed into and sent.
function watchUsable() {
  const usable = () => {
    const name = document.querySelector('.login-form input');
    const send = document.querySelector('.login-form button[type="submit"]');
    return name && send && !name.disabled && !send.disabled && send.getBoundingClientRect().height > 0;
  };
  const check = () => {
    if (window.__usableAt === undefined && usable()) window.__usableAt = performance.now();
    else if (window.__usableAt === undefined) requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

async function timeLoad(page, load) {
  await load();
  await page.waitForFunction(() => window.__usableAt !== undefined, null, { timeout: 30000 });
  return page.evaluate(() => Math.round(window.__usableAt));
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

requireShippedWeb();

const store = await startHarness({ lan: true, web: shippedDir });
const url = `${store.lanUrl}/login`;
const cold = [];
const warm = [];
try {
  for (let i = 0; i < runs; i++) {
    const context = await launchContext({ viewport: { width: 1280, height: 800 } });
    try {
      await context.addInitScript(watchUsable);
      const page = context.pages()[0] ?? (await context.newPage());
      const c = await timeLoad(page, () => page.goto(url));
      const w = await timeLoad(page, () => page.reload());
      cold.push(c);
      warm.push(w);
      console.log(`run ${i + 1}: cold ${c} ms, warm ${w} ms`);
    } finally {
      await context.close();
    }
  }
} finally {
  await store.stop();
}

const c = median(cold);
const w = median(warm);
const verdict = (ms) => (ms <= GOAL_MS ? 'within' : 'OVER');
console.log(`login page usable: cold ${c} ms (${verdict(c)} the ${GOAL_MS} ms goal), warm ${w} ms (${verdict(w)} the goal), medians of ${runs}`);
process.exit(0);
