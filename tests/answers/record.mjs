// The answers of a fixed set of LAN requests and desktop calls on a copy of a generated store, to
// check a change that must not alter what any caller receives: `record FILE` writes them,
// `compare FILE` prints every answer that differs from FILE and exits 1 when one does.
//   POS_HARNESS=build/pos-harness node tests/answers/record.mjs record|compare FILE --home DIR
// DIR is a data folder as `gen_store --home DIR` leaves it; it is copied, never written. The LAN is
// walked as the administrator, a manager, a technician and a trainee (linked to the store's first
// employee of that post) and a guest, plus requests without a token and with bad bodies. Values that
// differ from run to run (the accounts' ids, tokens, device keys, UUIDs and times of this run) are
// replaced by placeholders.
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { deviceLogin, startStore, tempDir } from '../e2e/lib.mjs';

const [mode, file, ...rest] = process.argv.slice(2);
const homeAt = rest.indexOf('--home');
const source = homeAt >= 0 ? rest[homeAt + 1] : undefined;
if (!['record', 'compare'].includes(mode) || !file || !source) {
  console.error('usage: record.mjs record|compare FILE --home DIR');
  process.exit(2);
}

const PASSWORD = 'Passw0rd!';
// The generated store's present is fixed; the reports ask for windows inside its history.
const WINDOW = { start: '2025-06-01', end: '2025-06-15' };

function copyHome() {
  const home = tempDir('pos-answers-');
  const r = spawnSync('cp', ['-a', '--reflink=auto', `${source}/.`, home]);
  if (r.status !== 0) throw new Error(`copy of ${source} failed: ${r.stderr}`);
  return home;
}

/** The bridge commands a phone may send, with the arguments its pages send. */
function bridgeCalls(ids) {
  const range = { start_date: WINDOW.start, end_date: WINDOW.end };
  return [
    ['get_customers', { page: 1, perPage: 20 }],
    ['get_customers', { page: 2, perPage: 50, search: '王' }],
    ['get_customer', { id: ids.customer }],
    ['get_customer_appointments', { customer_id: ids.customer }],
    ['get_customer_photos', { customer_id: ids.customer }],
    ['get_customer_follow_ups', { customer_id: ids.customer }],
    ['get_orders', { page: 1, perPage: 20 }],
    ['get_orders', { page: 1, perPage: 20, date_range: `${WINDOW.start},${WINDOW.end}` }],
    ['get_order', { id: ids.order }],
    ['get_appointments', { page: 1, perPage: 20 }],
    ['get_appointments', { date: WINDOW.end }],
    ['get_appointment', { id: ids.appointment }],
    ['get_employees', { page: 1, perPage: 50 }],
    ['get_products', { productType: 'service', perPage: 100 }],
    ['get_products', { page: 1, perPage: 20 }],
    ['get_product_categories', {}],
    ['get_dashboard_stats', {}],
    ['get_today_summary', {}],
    ['get_revenue_trend', { startDate: WINDOW.start, endDate: WINDOW.end }],
    ['get_service_ranking', range],
    ['get_technician_performance', range],
    ['get_time_slot_analysis', range],
    ['get_customer_analysis', range],
    ['get_stock_records', { page: 1, perPage: 20 }],
    ['get_stock_records', { page: 1, perPage: 20, product_id: ids.good }],
    ['get_inventory_stats', {}],
    ['get_member_levels', {}],
    ['get_module_config', {}],
    ['get_employee_commissions', { employee_id: ids.technician }],
    ['get_attendance_records', { date: WINDOW.end }],
    ['get_schedule', { week_start: '2025-06-09' }],
    ['get_available_coupons', { customer_id: ids.customer }],
    ['list_coupons', {}],
    ['list_package_cards', {}],
    ['get_customer_tags', {}],
    ['get_service_commission_rates', {}],
    ['pc_get_current_user', {}],
    ['no_such_command', {}],
  ];
}

/** The routes the phones and tablets call (and a few no page calls), as GETs. */
function routeGets(ids) {
  return [
    '/api/auth/me',
    '/api/config/modules',
    '/api/store/brand',
    '/api/phone/dashboard',
    '/api/phone/appointments',
    `/api/phone/appointments?date=${WINDOW.end}`,
    '/api/phone/customers',
    '/api/phone/customers?search=138',
    '/api/phone/products',
    '/api/phone/employees',
    '/api/phone/orders',
    '/api/phone/analytics/summary',
    '/api/sync/pending',
    '/api/commissions/rates',
    `/api/commissions/${ids.technician}`,
    `/api/orders/${ids.order}`,
    `/api/signatures/${ids.order}`,
    '/api/tablet/order/current',
    '/api/connected-tablets',
  ];
}

/** Bodies the LAN's body reader must refuse (or take) with its own texts. */
const POSTS = [
  ['/api/auth/login', '{}'],
  ['/api/auth/login', '{"username":1,"password":"x"}'],
  ['/api/auth/login', '{"username":"nobody","password":"wrong-password"}'],
  ['/api/auth/login', 'not json'],
  ['/api/auth/change-password', '{"oldPassword":"x"}'],
  ['/api/tablet/connect', '{}'],
  ['/api/tablet/connect', '{"device_name":7}'],
  ['/api/sync/confirm', '{}'],
  ['/api/sync/confirm', '{"ids":"x"}'],
  ['/api/signature/request', '{}'],
  ['/api/commissions/rates', '{"product_id":1}'],
  ['/api/bridge', '{}'],
  ['/api/bridge', '{"command":5}'],
  ['/api/bridge', '{"command":"get_customers","args":[]}'],
];

/** The desktop's own reads, as the pages call them through the window's dispatcher. */
function desktopCalls(ids) {
  // The window's dispatcher takes its arguments' keys in camelCase only.
  const camel = (args) => Object.fromEntries(Object.entries(args).map(([k, v]) => [k.replace(/_([a-z])/g, (_, c) => c.toUpperCase()), v]));
  return [
    ...bridgeCalls(ids)
      .filter(([name]) => name !== 'no_such_command')
      .map(([name, args]) => [name, camel(args)]),
    ['get_backup_stats', {}],
    ['get_connected_devices', {}],
    ['get_operation_logs', { page: 1, perPage: 20 }],
    ['admin_get_permission_tree', {}],
    ['get_industry_templates', {}],
    ['get_birthday_reminders', {}],
    ['get_inventory_suggestions', {}],
  ];
}

async function fetchAnswer(url, init) {
  const r = await fetch(url, init);
  const body = await r.text();
  const kept = ['content-type', 'content-encoding', 'cache-control', 'vary', 'retry-after'];
  const headers = Object.fromEntries(kept.filter((h) => r.headers.has(h)).map((h) => [h, r.headers.get(h)]));
  return { status: r.status, headers, body };
}

async function run() {
  // The start's whole-file check reads a large store for longer than a harness may take to start;
  // the answers are those of a sound store either way.
  const store = await startStore({ home: copyHome(), lan: true, env: { HARLUN_START_CHECK: 'off' } });
  const answers = {};
  const volatile = [];
  try {
    const first = (sql) => store.sql(sql).split('\n')[0];
    const ids = {
      customer: first('SELECT id FROM customers ORDER BY id LIMIT 1;'),
      order: first("SELECT id FROM orders WHERE status = 'completed' ORDER BY id LIMIT 1;"),
      appointment: first('SELECT id FROM appointments ORDER BY id LIMIT 1;'),
      good: first("SELECT id FROM products WHERE type = 'product' ORDER BY id LIMIT 1;"),
      technician: first("SELECT id FROM employees WHERE role = 'technician' ORDER BY id LIMIT 1;"),
      manager: first("SELECT id FROM employees WHERE role = 'manager' ORDER BY id LIMIT 1;"),
    };

    const roles = [
      { who: 'admin', username: 'admin' },
      { who: 'manager', username: 'rec_manager', roleId: 'role-manager', employee: ids.manager },
      { who: 'technician', username: 'rec_tech', roleId: 'role-technician', employee: ids.technician },
      { who: 'trainee', username: 'rec_trainee', roleId: 'role-trainee', employee: ids.technician },
    ];
    const tokens = {};
    for (const role of roles) {
      const { token, user, deviceKey } = await deviceLogin(store, { username: role.username, password: PASSWORD, roleId: role.roleId });
      if (role.employee) store.sql('UPDATE user_accounts SET employee_id = ?1 WHERE username = ?2;', role.employee, role.username);
      tokens[role.who] = token;
      volatile.push([token, `<token:${role.who}>`], [deviceKey, `<device_key:${role.who}>`], [user.id, `<account:${role.who}>`]);
    }
    const guest = await fetchAnswer(`${store.lanUrl}/api/auth/guest`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
    const guestBody = JSON.parse(guest.body);
    tokens.guest = guestBody.token;
    volatile.push([guestBody.token, '<token:guest>']);
    answers['guest login'] = guest;
    tokens.none = undefined;

    for (const [who, token] of Object.entries(tokens)) {
      const auth = token ? { Authorization: `Bearer ${token}` } : {};
      for (const [command, args] of bridgeCalls(ids)) {
        answers[`${who} bridge ${command} ${JSON.stringify(args)}`] = await fetchAnswer(`${store.lanUrl}/api/bridge`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', ...auth },
          body: JSON.stringify({ command, args }),
        });
      }
      for (const route of routeGets(ids)) answers[`${who} GET ${route}`] = await fetchAnswer(`${store.lanUrl}${route}`, { headers: auth });
      for (const [route, body] of POSTS) {
        answers[`${who} POST ${route} ${body}`] = await fetchAnswer(`${store.lanUrl}${route}`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', ...auth },
          body,
        });
      }
    }

    await store.call('pc_login', { username: 'admin', password: PASSWORD });
    for (const [command, args] of desktopCalls(ids)) {
      let answer;
      try {
        answer = { ok: await store.call(command, args) };
      } catch (e) {
        answer = { err: e.message };
      }
      answers[`desktop ${command} ${JSON.stringify(args)}`] = { status: 0, headers: {}, body: JSON.stringify(answer) };
    }
  } finally {
    await store.stop();
  }
  return normalize(answers, volatile);
}

// Lists whose rows this run writes within one second, so that their order is not the store's.
const UNORDERED = ['get_connected_devices', '/api/sync/pending', 'get_operation_logs'];

/** The body with each list of rows sorted by its text (compared as JSON, not as the server's bytes). */
function sortedLists(body) {
  const sort = (v) => {
    if (Array.isArray(v)) return v.map(sort).sort((x, y) => (JSON.stringify(x) < JSON.stringify(y) ? -1 : 1));
    if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, sort(x)]));
    return v;
  };
  try {
    return JSON.stringify(sort(JSON.parse(body)));
  } catch {
    return body;
  }
}

const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/g;

/** The run's own values as placeholders: ids and tokens, and any time of today. */
function normalize(answers, volatile) {
  const today = new Date().toISOString().slice(0, 10);
  const local = new Date();
  const localToday = `${local.getFullYear()}-${String(local.getMonth() + 1).padStart(2, '0')}-${String(local.getDate()).padStart(2, '0')}`;
  const times = new RegExp(`(${today}|${localToday})[ T]\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?Z?`, 'g');
  const out = {};
  for (const [key, a] of Object.entries(answers)) {
    let body = a.body;
    for (const [value, mark] of volatile) if (value) body = body.split(value).join(mark);
    // The generated store's ids are "gen-…": a UUID is a row or token this run made.
    // In a list sorted here the numbering would follow the run's order: those get one mark.
    const unordered = UNORDERED.some((k) => key.includes(k));
    const seen = new Map();
    body = body.replace(UUID, (id) => {
      if (!seen.has(id)) seen.set(id, unordered ? '<uuid>' : `<uuid:${seen.size}>`);
      return seen.get(id);
    });
    body = body.replace(times, '<now>');
    out[key] = { ...a, body: unordered ? sortedLists(body) : body };
  }
  return out;
}

function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  const around = (s) => JSON.stringify(s.slice(Math.max(0, i - 60), i + 100));
  return `at byte ${i}:\n      was ${around(a)}\n      now ${around(b)}`;
}

const answers = await run();
if (mode === 'record') {
  writeFileSync(file, `${JSON.stringify(answers, null, 1)}\n`);
  console.log(`${Object.keys(answers).length} answers recorded in ${path.resolve(file)}`);
  process.exit(0);
}
const recorded = JSON.parse(readFileSync(file, 'utf8'));
let differing = 0;
for (const key of new Set([...Object.keys(recorded), ...Object.keys(answers)])) {
  const was = recorded[key];
  const now = answers[key];
  if (!was || !now) {
    differing++;
    console.log(`${key}: ${was ? 'no longer asked' : 'not recorded'}`);
    continue;
  }
  const diffs = [];
  if (was.status !== now.status) diffs.push(`status ${was.status} -> ${now.status}`);
  if (JSON.stringify(was.headers) !== JSON.stringify(now.headers)) diffs.push(`headers ${JSON.stringify(was.headers)} -> ${JSON.stringify(now.headers)}`);
  if (was.body !== now.body) diffs.push(`body ${firstDifference(was.body, now.body)}`);
  if (diffs.length) {
    differing++;
    console.log(`${key}:\n    ${diffs.join('\n    ')}`);
  }
}
console.log(`${Object.keys(recorded).length} recorded, ${differing} differ`);
process.exit(differing ? 1 : 0);
