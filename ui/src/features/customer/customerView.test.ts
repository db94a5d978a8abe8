import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  appointmentItems,
  avatarGradient,
  followUpItems,
  genderLabel,
  orderRows,
  pageOf,
  parseTags,
  sortCustomers,
  toDetailView,
  toListCustomer,
  totalOf,
  yuanText,
  type SortOrder,
} from './customerView';

afterEach(() => vi.useRealTimers());

describe('display fields of the list', () => {
  it.each([
    ['female', '女'],
    ['male', '男'],
    ['other', 'other'],
    ['', '女'],
    [undefined, '女'],
    [null, '女'],
  ])('gender %j shows %j', (g, label) => expect(genderLabel(g)).toBe(label));

  it.each([
    ['platinum', '钻石会员', '钻石会员'],
    ['diamond', '黑卡会员', '黑卡会员'],
    ['vip', 'vip', '普通会员'],
    ['', '普通会员', '普通会员'],
    [undefined, '普通会员', '普通会员'],
  ])('level %j shows %j on the desktop, %j on the phone', (l, desktop, phone) => {
    expect(toListCustomer({ id: 'c', member_level: l }).levelLabel).toBe(desktop);
    expect(toListCustomer({ id: 'c', member_level: l }, 'phone').levelLabel).toBe(phone);
  });

  it.each([
    ['female', '女', '女'],
    ['male', '男', '男'],
    ['other', 'other', '女'],
    [null, '女', '女'],
  ])('a card of gender %j shows %j on the desktop, %j on the phone', (g, desktop, phone) => {
    expect(toListCustomer({ id: 'c', gender: g }).genderLabel).toBe(desktop);
    expect(toListCustomer({ id: 'c', gender: g }, 'phone').genderLabel).toBe(phone);
  });

  it.each([
    ['["VIP","敏感肌"]', ['VIP', '敏感肌']],
    ['[broken', []],
    ['VIP,敏感肌', []],
    ['{"a":1}', []],
    [['a', 'b'], ['a', 'b']],
    [null, []],
  ])('tags %j are %j', (tags, list) => expect(parseTags(tags)).toEqual(list));

  it('reads the snake_case fields, with defaults', () => {
    const snake = toListCustomer({ id: 'c1', name: '李', member_level: 'gold', last_visit: '2026-01-02 10:00:00', total_spending: 12, visit_count: 3 });
    expect([snake.levelLabel, snake.lastVisit, snake.totalSpending, snake.visitCount]).toEqual(['金卡会员', '2026-01-02 10:00:00', 12, 3]);
    const bare = toListCustomer({ id: 'c3', name: '赵' });
    expect([bare.genderLabel, bare.levelLabel, bare.lastVisit, bare.totalSpending, bare.visitCount, bare.phone]).toEqual(['女', '普通会员', '', 0, 0, '']);
    expect(toListCustomer({ id: 'c1', name: '林', member_level: 'gold', total_spending: 9999.5, visit_count: 3, tags: '["VIP"]', gender: 'other' })).toMatchObject({
      phone: '',
      notes: '',
      birthday: '',
      gender: 'other',
      level: 'gold',
      levelLabel: '金卡会员',
      totalSpending: 9999.5,
      visitCount: 3,
      lastVisit: '',
      tags: ['VIP'],
    });
    expect(toListCustomer({ id: 'c2', name: '王', gender: 'male', member_level: null })).toMatchObject({ genderLabel: '男', level: 'normal', levelLabel: '普通会员' });
  });
});

describe('money texts', () => {
  it('writes thousands separators', () => expect(yuanText(2469)).toBe('¥2,469'));
});

describe('sorts and paging', () => {
  const at = (text: string) => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(text));
  };
  const list = [
    { id: 'a', birthday: '', lastVisit: '2026-03-01 10:00:00', totalSpending: 50, visitCount: 2 },
    { id: 'b', birthday: '1990-03-20', lastVisit: '2026-03-04 10:00:00', totalSpending: 500, visitCount: 1 },
    { id: 'c', birthday: '1990-03-05', lastVisit: '2026-02-01 10:00:00', totalSpending: 5, visitCount: 9 },
    { id: 'd', birthday: 'x', lastVisit: '2026-03-03 09:00:00', totalSpending: 5000, visitCount: 4 },
    { id: 'e', birthday: '1990-03-08', lastVisit: '2026-01-01 09:00:00', totalSpending: 0, visitCount: 0 },
  ].map((c) => toListCustomer({ id: c.id, name: c.id, birthday: c.birthday, last_visit: c.lastVisit, total_spending: c.totalSpending, visit_count: c.visitCount }));

  it.each<[SortOrder, string[]]>([
    ['birthday', ['c', 'e', 'b', 'a', 'd']],
    ['lastVisit', ['b', 'd', 'a', 'c', 'e']],
    ['spending', ['d', 'b', 'a', 'c', 'e']],
    ['visitCount', ['c', 'd', 'a', 'b', 'e']],
  ])('%s orders %j', (order, ids) => {
    at('2026-03-05T15:00:00');
    const before = list.map((c) => c.id);
    expect(sortCustomers(list, order).map((c) => c.id)).toEqual(ids);
    expect(list.map((c) => c.id)).toEqual(before);
  });

  it.each([
    [95, 1, 30, 1, 4],
    [95, 4, 5, 4, 4],
    [95, 5, 30, 1, 4],
    [30, 2, 30, 1, 1],
    [0, 1, 0, 1, 0],
  ])('%d cards on page %d show %d cards of page %d of %d', (n, page, rows, shown, pages) => {
    const all = Array.from({ length: n }, (_, i) => i);
    const r = pageOf(all, page);
    expect([r.rows.length, r.page, r.pages]).toEqual([rows, shown, pages]);
    if (rows > 0) expect(r.rows[0]).toBe((shown - 1) * 30);
  });

  it.each([
    [{ data: [], total: 121 }, 121],
    [[1, 2], 2],
    [{ data: [1] }, 2],
    [null, 2],
  ])('the total of %j is %d', (reply, total) => expect(totalOf(reply, 2)).toBe(total));

  it('picks the avatar gradient by the first character', () => {
    expect(avatarGradient('A')).toBe('linear-gradient(135deg, #D4A574, #E8C9A0)');
    expect(avatarGradient('李')).toBe('linear-gradient(135deg, #EB2F96, #FF85C0)');
    expect(avatarGradient('')).toBe('linear-gradient(135deg, #B76E79, #D4A0A7)');
  });
});

describe('the detail view', () => {
  it('builds the figures and labels', () => {
    const v = toDetailView({ id: 'c', name: '周', gender: 'other', member_level: 'vip', total_spending: 12345, visit_count: 5, balance: 1200, points: 3400, join_date: '2025-01-01', tags: '["VIP","敏感肌"]' });
    expect([v.genderLabel, v.levelLabel, v.averageOrder, v.balance, v.points, v.memberSince, v.tags]).toEqual(['女', '普通会员', 2469, 1200, 3400, '2025-01-01', ['VIP', '敏感肌']]);
    expect(toDetailView({ id: 'c', name: '周', gender: 'male', member_level: 'diamond' })).toMatchObject({ genderLabel: '男', levelLabel: '黑卡会员', averageOrder: 0 });
  });

  it('reads an order from the entry, else from its order object', () => {
    const rows = orderRows([
      { order: { id: 'o1', created_at: '2026-03-01 10:00:00', final_amount: 1288, status: 'completed' }, items: [{ item_name: '面部护理', technician_name: '小美' }, { name: '精油', technician_name: '小美' }, { item_name: '肩颈' }] },
      { id: 'o2', created_at: '', final_amount: 0, status: 'voided', items: '套餐' },
      { order: { id: 'o3', status: 'pending' }, items: 7 },
      { order: {} },
    ]);
    expect(rows.map((r) => [r.key, r.date, r.items, r.amount, r.technician, r.statusText])).toEqual([
      ['o1', '2026-03-01', '面部护理、精油、肩颈', 1288, '小美', '已完成'],
      ['o2', '-', '套餐', 0, '-', '已作废'],
      ['o3', '-', '-', 0, '-', 'pending'],
      ['3', '-', '-', 0, '-', '-'],
    ]);
  });

  it('names the recorded technician by id when the line carries no name', () => {
    const staff = { e1: '李娜', e2: '王芳' };
    const rows = orderRows([{ order: { id: 'o1' }, items: [{ item_name: 'a', technician_id: 'e1' }, { item_name: 'b', technician_id: 'e2' }, { item_name: 'c', technician_id: 'gone' }, { item_name: 'd', technician_id: null }] }], staff);
    expect(rows[0].technician).toBe('李娜、王芳');
  });

  it('reads appointments with their names', () => {
    const items = appointmentItems([
      { appointment: { id: 'a1', status: 'pending', appointment_time: '2026-03-06 10:00:00', duration: 60 }, technician_name: '小美', service_name: '面部护理' },
      { id: 'a2', status: 'completed', date: '2026-03-01', technician: '阿红', service_items: [{ name: '按摩' }, { service_name: '刮痧' }] },
      { appointment: { id: 'a3' } },
    ]);
    expect(items.map((i) => [i.key, i.status, i.service, i.time, i.technician, i.duration])).toEqual([
      ['a1', 'pending', '面部护理', '2026-03-06 10:00:00', '小美', '60分钟'],
      ['a2', 'completed', '按摩、刮痧', '2026-03-01', '阿红', '-'],
      ['a3', '', '-', '-', '-', '-'],
    ]);
  });

  it('dates a follow-up by its creation when it has no date', () => {
    expect(followUpItems([{ id: 'f', type: 'phone', content: '回访', created_at: '2026-03-01 10:00:00' }, { type: '生日', date: '2026-03-02', operator: '小美', content: 'x' }])).toEqual([
      { key: 'f', type: 'phone', date: '2026-03-01 10:00:00', operator: '', content: '回访' },
      { key: '1', type: '生日', date: '2026-03-02', operator: '小美', content: 'x' },
    ]);
  });
});
