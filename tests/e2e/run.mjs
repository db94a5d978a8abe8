// Browser tests of the web shell: Debian's Chromium driven by playwright-core
// against `pos-harness serve` (the real dispatcher on a fresh data directory).
//   node tests/e2e/run.mjs [name-filter]
// POS_HARNESS names the harness binary (default build/pos-harness). Builds
// the web builds first when they are missing. Prints "N passed, M failed" last.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import {
  ADMIN,
  hookScript,
  pathOf,
  runTests,
  shippedDir,
  shot,
  staffUser,
  startHarness,
  test,
  waitPath,
  webDir,
  windowPolicy,
  withPage as openPage,
} from './lib.mjs';

const staff = staffUser;

// ---------------------------------------------------------------- browser

let desktop; // harness with the host shim: the store PC's window
let phone; // harness without it: an ordinary phone browser

/** A fresh browser on the desktop harness (or opts.server) that starts as opts.user. */
const withPage = (opts, fn) =>
  openPage({ viewport: opts.viewport, init: [hookScript, { user: opts.user ?? null, onboardingCompleted: opts.onboardingCompleted }] }, (page, { pageErrors }) =>
    fn(page, { pageErrors, base: (opts.server ?? desktop).url }),
  );

/** Waits for the page stand-in (or a landed page's own title) with this label and returns the label. */
const PAGE_TITLES = '.page-placeholder h2, .customer-page h3';
const placeholder = async (page, label) => {
  const heading = label ? page.locator(PAGE_TITLES, { hasText: label }) : page.locator('.page-placeholder h2');
  await heading.waitFor();
  return heading.innerText();
};
const widthOf = (page, sel) => page.locator(sel).evaluate((el) => el.getBoundingClientRect().width);
const heightOf = (page, sel) => page.locator(sel).evaluate((el) => el.getBoundingClientRect().height);

// ---------------------------------------------------------------- tests

test('build output needs no eval and loads root-relative', async () => {
  const html = readFileSync(path.join(shippedDir, 'index.html'), 'utf8');
  assert.match(html, /<html lang="zh-CN">/);
  assert.match(html, /<title>禾伦AI智慧门店<\/title>/);
  assert.match(html, /<div id="root"><\/div>/);
  const refs = [...html.matchAll(/(?:src|href)="([^"]+)"/g)].map((m) => m[1]);
  assert.ok(refs.length >= 3, 'entry script, preloads and stylesheet');
  for (const ref of refs) assert.ok(ref.startsWith('/assets/'), `root-relative: ${ref}`);
  assert.doesNotMatch(html, /<script>|<style>/, 'no inline script or style in the entry document');
  assert.ok(existsSync(path.join(shippedDir, 'logo.png')));
  const scripts = readdirSync(path.join(shippedDir, 'assets')).filter((f) => f.endsWith('.js'));
  for (const file of scripts) {
    const js = readFileSync(path.join(shippedDir, 'assets', file), 'utf8');
    assert.doesNotMatch(js, /\beval\s*\(|new\s+Function\s*\(|[^\w.$]Function\s*\(\s*["'`]/, `${file} evaluates strings`);
  }
});

test('only the browser suites\' build holds the test hook', async () => {
  const holders = (dir) =>
    readdirSync(path.join(dir, 'assets')).filter((f) => f.endsWith('.js') && readFileSync(path.join(dir, 'assets', f), 'utf8').includes('__HARLUN_TEST_HOOKS__'));
  assert.deepEqual(holders(shippedDir), [], 'the shipped build hands no store to a script');
  assert.equal(holders(webDir).length, 1, 'the e2e build keeps the hook');
});

test('the shell runs under the window policy without unsafe-eval', async () => {
  const policy = windowPolicy();
  assert.match(policy, /^default-src 'self'; script-src 'self'/);
  assert.doesNotMatch(policy, /unsafe-eval/);
  await withPage({ user: ADMIN }, async (page, { base, pageErrors }) => {
    await page.route('**/*', async (route) => {
      if (route.request().resourceType() !== 'document') return route.continue();
      const response = await route.fetch();
      await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': policy } });
    });
    await page.goto(`${base}/dashboard`);
    await page.locator('.dashboard-page .trend-chart svg').waitFor();
    await page.evaluate(() => window.__stores.useThemeStore.getState().setTheme('night-aurora'));
    await page.locator('.app-sidebar .ant-menu-item', { hasText: '客户管理' }).click();
    assert.equal(await placeholder(page, '客户管理'), '客户管理');
    assert.deepEqual(await page.evaluate(() => window.__cspViolations ?? []), []);
    assert.deepEqual(pageErrors, []);
    // the policy is really in force: an inline script is refused
    const inlineRan = await page.evaluate(() => {
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.head.appendChild(s);
      return window.__inlineRan === true;
    });
    assert.equal(inlineRan, false);
    await page.waitForFunction(() => (window.__cspViolations ?? []).length === 1);
  });
});

test('without a session the desktop tree leads to /login, also from a deep path', async () => {
  await withPage({}, async (page, { base }) => {
    for (const start of ['/', '/dashboard', '/customer/123', '/settings']) {
      await page.goto(`${base}${start}`);
      await waitPath(page, '/login');
      await page.locator('.login-placeholder').waitFor();
    }
    await shot(page, 'login-redirect');
  });
});

test('open pages need no session; the phone tree without one leads to /m/login', async () => {
  await withPage({ server: phone }, async (page, { base }) => {
    await page.goto(`${base}/m/login`);
    await page.locator('.mobile-login').getByText('员工移动端登录').waitFor();
    for (const start of ['/m', '/m/dashboard', '/m/profile/commission', '/m/no-such-page']) {
      await page.goto(`${base}${start}`);
      await waitPath(page, '/m/login');
    }
    assert.equal(await page.locator('.app-sidebar').count(), 0);
  });
});

test('an account that must change its password is sent back to /login', async () => {
  await withPage({ user: { ...ADMIN, mustChangePassword: true } }, async (page, { base }) => {
    await page.goto(`${base}/dashboard`);
    await waitPath(page, '/login');
    await page.reload();
    await waitPath(page, '/login');
    assert.equal(await page.locator('.app-sidebar').count(), 0);
  });
});

test('an unfinished first-run wizard leads to /onboarding', async () => {
  await withPage({ user: ADMIN, onboardingCompleted: false }, async (page, { base }) => {
    await page.goto(`${base}/customer`);
    await waitPath(page, '/onboarding');
    await page.getByRole('heading', { name: '欢迎使用' }).waitFor();
  });
});

test('unknown paths: desktop ones go to the dashboard, /m ones stay on the phone tree', async () => {
  await withPage({ user: ADMIN }, async (page, { base }) => {
    await page.goto(`${base}/no/such/page`);
    await waitPath(page, '/dashboard');
    await page.locator('.dashboard-page').waitFor();
  });
  await withPage({ user: ADMIN, server: phone, viewport: { width: 390, height: 844 } }, async (page, { base }) => {
    for (const start of ['/m', '/m/no-such-page', '/m/customer/123']) {
      await page.goto(`${base}${start}`);
      await waitPath(page, '/m/dashboard');
      await page.locator('.mobile-layout-root').waitFor();
      assert.equal(await page.locator('.app-sidebar').count(), 0, `${start} must not show the desktop tree`);
    }
  });
});

test('a permission the account lacks shows 无权限访问 and trims the menus', async () => {
  const user = staff(['dashboard.view', 'appointment.view']);
  await withPage({ user }, async (page, { base }) => {
    await page.goto(`${base}/customer`);
    await page.getByRole('heading', { name: '无权限访问' }).waitFor();
    await page.getByText('当前账号没有打开此功能的权限，请联系管理员在员工权限管理中开通。').waitFor();
    const labels = await page.locator('.app-sidebar .ant-menu-item').allInnerTexts();
    assert.deepEqual(labels.map((s) => s.trim()), ['首页仪表盘', '预约管理']);
    assert.equal(await page.locator('.sidebar-ai-card').count(), 0);
    assert.equal(await page.locator('.header-ai').count(), 0);
    await page.locator('.header-avatar').click();
    await page.getByText('个人信息').waitFor();
    assert.equal(await page.getByText('系统设置').count(), 0);
    await shot(page, 'no-permission');
    await page.goto(`${base}/ai`);
    await page.getByRole('heading', { name: '无权限访问' }).waitFor();
    await page.goto(`${base}/appointment`);
    await page.locator('.appointment-page').getByRole('heading', { name: '预约管理' }).waitFor();
  });
  await withPage({ user: staff(['customer.*']) }, async (page, { base }) => {
    // The guard lets the module's key through to the detail page (here without such a customer).
    await page.goto(`${base}/customer/abc`);
    await page.locator('.customer-missing').getByRole('button', { name: '返回客户列表' }).waitFor();
    await page.goto(`${base}/dashboard`);
    await page.getByRole('heading', { name: '无权限访问' }).waitFor();
  });
});

test('administrator frame: menu order, greeting, selected entry and log-out', async () => {
  await withPage({ user: ADMIN }, async (page, { base }) => {
    await page.goto(`${base}/customer/c-42`);
    // The frame loads with the first page.
    await page.locator('.app-sidebar .ant-menu-item').first().waitFor();
    const labels = await page.locator('.app-sidebar .ant-menu-item').allInnerTexts();
    assert.deepEqual(labels.map((s) => s.trim()), ['首页仪表盘', '客户管理', '预约管理', '收银结账', '进销存管理', '数据统计', '系统设置']);
    assert.equal((await page.locator('.app-sidebar .ant-menu-item-selected').innerText()).trim(), '客户管理');
    assert.match(await page.locator('.header-greeting').innerText(), /^(凌晨好|早上好|中午好|下午好|晚上好)，王店长$/);
    assert.equal((await page.locator('.header-avatar').innerText()).trim(), '王');
    assert.equal(await page.locator('.sidebar-ai-card').getAttribute('data-active'), 'false');
    await page.locator('.sidebar-ai-card').click();
    await waitPath(page, '/ai');
    await page.locator('.sidebar-ai-card[data-active="true"]').waitFor();
    assert.equal(await page.locator('.sidebar-ai-card', { hasText: 'NEW' }).count(), 0);
    await page.locator('.header-avatar').click();
    await page.getByText('退出登录').click();
    await waitPath(page, '/login');
  });
});

test('desktop size steps at 1279, 1280 and 1440 px; collapsing lasts until the next page', async () => {
  const steps = [
    [1279, 200, 64, 56],
    [1280, 220, 72, 60],
    [1440, 260, 80, 64],
  ];
  for (const [width, side, collapsed, header] of steps) {
    await withPage({ user: ADMIN, viewport: { width, height: 900 } }, async (page, { base }) => {
      await page.goto(`${base}/dashboard`);
      await page.locator('.dashboard-page').waitFor();
      assert.equal(await widthOf(page, '.app-sidebar'), side, `side menu at ${width}`);
      assert.equal(await heightOf(page, '.app-header'), header, `header at ${width}`);
      await shot(page, `desktop-${width}`);
      await page.locator('.header-toggle').click();
      await page.waitForFunction((w) => document.querySelector('.app-sidebar').getBoundingClientRect().width === w, collapsed);
      assert.equal(await page.locator('.sidebar-store-name').count(), 0);
      await page.locator('.app-sidebar .ant-menu-item', { hasText: '预约管理' }).click();
      await waitPath(page, '/appointment');
      await page.waitForFunction((w) => document.querySelector('.app-sidebar').getBoundingClientRect().width === w, side);
      await page.locator('.sidebar-store-name').waitFor();
    });
  }
});

test('phone frame at the 768 px breakpoint: tabs, kept frame, phone-sized controls', async () => {
  await withPage({ user: ADMIN, server: phone, viewport: { width: 768, height: 1024 } }, async (page, { base }) => {
    await page.goto(`${base}/m/dashboard`);
    await page.locator('.mobile-layout-root').waitFor();
    await page.locator('.mobile-dashboard').first().waitFor();
    const tabs = await page.locator('.mobile-tab').allInnerTexts();
    assert.deepEqual(tabs.map((s) => s.trim()), ['首页', 'AI', '我的']);
    assert.equal((await page.locator('.mobile-tab[data-active="true"]').innerText()).trim(), '首页');
    assert.match(await page.locator('.mobile-greeting').innerText(), /，王店长$/);
    await shot(page, 'phone-768');
    // the frame stays mounted between phone pages
    await page.locator('.mobile-layout-root').evaluate((el) => (el.__kept = true));
    await page.locator('.mobile-tab', { hasText: '我的' }).click();
    await waitPath(page, '/m/profile');
    await page.locator('.mobile-tab[data-active="true"]', { hasText: '我的' }).waitFor();
    assert.equal(await page.locator('.mobile-layout-root').evaluate((el) => el.__kept === true), true);
    await page.locator('.mobile-tab-centre').click();
    await waitPath(page, '/m/ai');
    await page.locator('.mobile-tab-centre[data-active="true"]').waitFor();
    // the tab bar never covers the end of a page
    assert.equal(await page.locator('.mobile-content').evaluate((el) => getComputedStyle(el).paddingBottom), '65px');
    // kit controls take phone sizes at 768 px and keep the kit's own at 769 px
    const probe = () =>
      page.evaluate(() => {
        const b = document.createElement('button');
        b.className = 'ant-btn';
        b.textContent = '确定';
        document.body.appendChild(b);
        const s = getComputedStyle(b);
        const r = [s.height, s.fontSize];
        b.remove();
        return r;
      });
    assert.deepEqual(await probe(), ['44px', '15px']);
    await page.setViewportSize({ width: 769, height: 1024 });
    const [height, font] = await probe();
    assert.notEqual(height, '44px');
    assert.equal(font, '13px');
  });
  await withPage({ user: staff(['dashboard.view']), server: phone, viewport: { width: 390, height: 844 } }, async (page, { base }) => {
    await page.goto(`${base}/m/billing`);
    await page.getByRole('heading', { name: '无权限访问' }).waitFor();
    const tabs = await page.locator('.mobile-tab').allInnerTexts();
    assert.deepEqual(tabs.map((s) => s.trim()), ['首页', '我的']);
    assert.equal((await page.locator('.mobile-tab[data-active="true"]').innerText()).trim(), '首页');
  });
});

test('theme choice applies at once and survives a reload', async () => {
  await withPage({ user: ADMIN }, async (page, { base }) => {
    await page.goto(`${base}/dashboard`);
    await page.locator('.dashboard-page').waitFor();
    const look = () =>
      page.evaluate(() => {
        const root = document.documentElement;
        return {
          theme: root.getAttribute('data-theme'),
          primary: root.style.getPropertyValue('--theme-primary'),
          scheme: root.style.colorScheme,
          body: getComputedStyle(document.body).backgroundColor,
          sidebar: getComputedStyle(document.querySelector('.app-sidebar')).backgroundColor,
          // a colour that only the kit's algorithm decides
          kitFill: getComputedStyle(document.querySelector('.app-sidebar .ant-menu')).getPropertyValue('--ant-color-fill'),
        };
      });
    const rose = await look();
    assert.deepEqual([rose.theme, rose.primary, rose.scheme, rose.body, rose.kitFill], ['rose-gold', '#B76E79', 'light', 'rgb(250, 248, 246)', 'rgba(0,0,0,0.15)']);
    await page.evaluate(() => window.__stores.useThemeStore.getState().setTheme('obsidian'));
    await page.waitForFunction(() => getComputedStyle(document.body).backgroundColor === 'rgb(20, 20, 24)');
    const dark = await look();
    assert.deepEqual([dark.theme, dark.primary, dark.scheme, dark.sidebar], ['obsidian', '#E06070', 'dark', 'rgb(26, 26, 32)']);
    assert.equal(dark.kitFill, 'rgba(255,255,255,0.18)', 'the kit follows the dark algorithm');
    await shot(page, 'theme-obsidian');
    await page.reload();
    await page.locator('.dashboard-page').waitFor();
    assert.deepEqual(await look(), dark);
    assert.equal(await page.evaluate(() => localStorage.getItem('harlunai-theme')), 'obsidian');
    await page.evaluate(() => localStorage.setItem('harlunai-theme', 'no-such-theme'));
    await page.reload();
    await page.locator('.dashboard-page').waitFor();
    assert.equal((await look()).theme, 'rose-gold');
  });
});

test('a page that cannot be loaded shows the error panel; 刷新页面 recovers', async () => {
  await withPage({ user: ADMIN }, async (page, { base, pageErrors }) => {
    await page.goto(`${base}/dashboard`);
    await page.locator('.dashboard-page').waitFor();
    const blocked = /\/assets\/customer-[^/]+\.js$/;
    await page.route(blocked, (route) => route.abort());
    await page.locator('.app-sidebar .ant-menu-item', { hasText: '客户管理' }).click();
    await page.getByRole('heading', { name: '页面加载出错' }).waitFor();
    assert.match(await page.locator('.page-error pre').innerText(), /customer-/);
    // the frame around the panel stays usable
    assert.equal(await page.locator('.app-sidebar .ant-menu-item').count(), 7);
    await shot(page, 'error-boundary');
    await page.unroute(blocked);
    await page.getByRole('button', { name: '刷新页面' }).click();
    await page.waitForLoadState('load');
    assert.equal(pathOf(page), '/customer');
    assert.equal(await placeholder(page, '客户管理'), '客户管理');
    assert.deepEqual(pageErrors, []);
  });
});

test('update events from the host show their messages; a phone registers no listener', async () => {
  await withPage({ user: ADMIN }, async (page, { base }) => {
    await page.goto(`${base}/dashboard`);
    await page.waitForFunction(
      () => window.__HARLUN_HARNESS__.listenerCount('update-completed') === 1 && window.__HARLUN_HARNESS__.listenerCount('update-failed') === 1,
    );
    await page.evaluate(() => window.__HARLUN_HARNESS__.emit('update-completed', { version: '3.0.2' }));
    await page.getByText('系统已成功更新至 v3.0.2').waitFor();
    await page.evaluate(() => window.__HARLUN_HARNESS__.emit('update-failed', { error: '安装包校验失败', log_path: '/tmp/update.log' }));
    await page.getByText('更新失败: 安装包校验失败').waitFor();
    assert.equal(await page.getByText('/tmp/update.log').count(), 0);
    // the listeners outlive desktop navigation (the route table is never remounted)
    await page.locator('.app-sidebar .ant-menu-item', { hasText: '数据统计' }).click();
    await waitPath(page, '/analytics');
    assert.equal(await page.evaluate(() => window.__HARLUN_HARNESS__.listenerCount('update-completed')), 1);
  });
  await withPage({ user: ADMIN, server: phone }, async (page, { base }) => {
    const requested = [];
    page.on('request', (r) => requested.push(new URL(r.url()).pathname));
    await page.goto(`${base}/dashboard`);
    await page.locator('.dashboard-page').waitFor();
    assert.equal(await page.evaluate(() => typeof window.__HARLUN_HOST__), 'undefined');
    assert.equal(requested.filter((p) => /\/assets\/event-/.test(p)).length, 0);
  });
});

// ---------------------------------------------------------------- main

await runTests({
  setup: async () => {
    desktop = await startHarness({ shim: true });
    phone = await startHarness({ shim: false });
  },
});
