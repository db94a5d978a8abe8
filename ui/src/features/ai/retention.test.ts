import dayjs from 'dayjs';
import { describe, expect, it } from 'vitest';
import { careMessage, careQueue, churnTierOf, daysSince, dormantCustomers, replyText, wakeupMessage, type VisitedCustomer } from './retention';

const NOW = dayjs('2026-12-15T12:00:00');
const ago = (days: number, now = NOW) => now.subtract(days, 'day').format('YYYY-MM-DD HH:mm:ss');

describe('churn tiers', () => {
  it.each([
    [14, null],
    [15, 'light'],
    [30, 'light'],
    [31, 'medium'],
    [60, 'medium'],
    [61, 'heavy'],
    [400, 'heavy'],
  ])('%i days away is %s', (days, tier) => expect(churnTierOf(days)).toBe(tier));

  it.each([
    ['2026-12-15 12:00:00', 0],
    ['2026-11-30 12:00:01', 14], // a second short of 15 days rounds down
    ['2026-11-30 12:00:00', 15],
    ['2026-11-30', 15],
    ['2026-12-16 12:00:00', -1],
    ['15/11/2026', null],
    ['', null],
    [null, null],
  ])('%j is %j whole days ago', (text, days) => expect(daysSince(text, NOW)).toBe(days));

  it('lists the dormant longest away first, with their figures, and leaves out the rest', () => {
    const list = dormantCustomers(
      [
        { id: 'recent', name: '近', last_visit: ago(14) },
        { id: 'never', name: '从未' },
        { id: 'light', name: '轻', last_visit: ago(15), total_spending: 1288.6 },
        { id: 'heavy', name: '', last_visit: ago(61) },
        { id: 'medium', name: '中', last_visit: ago(31), total_spending: 50 },
        { id: 'unreadable', name: '坏', last_visit: 'yesterday' },
      ],
      NOW,
    );
    expect(list).toEqual([
      { id: 'heavy', name: '未知', lastVisit: ago(61), totalSpending: 0, days: 61, tier: 'heavy' },
      { id: 'medium', name: '中', lastVisit: ago(31), totalSpending: 50, days: 31, tier: 'medium' },
      { id: 'light', name: '轻', lastVisit: ago(15), totalSpending: 1288.6, days: 15, tier: 'light' },
    ]);
  });
});

describe('care queue', () => {
  const birthdayIn = (days: number, now = NOW) => now.add(days, 'day').format('1990-MM-DD');
  const tasksOf = (record: Partial<VisitedCustomer>, now = NOW) => careQueue([{ id: 'c', name: '林', ...record }], now).map((t) => [t.type, t.detail, t.urgency]);

  it.each([
    [{ birthday: birthdayIn(0) }, [['birthday', '今天生日', 'high']]],
    [{ birthday: birthdayIn(1) }, [['birthday', '1天后生日', 'high']]],
    [{ birthday: birthdayIn(3) }, [['birthday', '3天后生日', 'high']]],
    [{ birthday: birthdayIn(4) }, [['birthday', '4天后生日', 'medium']]],
    [{ birthday: birthdayIn(14) }, [['birthday', '14天后生日', 'medium']]],
    [{ birthday: birthdayIn(15) }, []],
    [{ birthday: birthdayIn(-1) }, []],
    [{ birthday: '12-20' }, []],
    [{ last_visit: ago(4) }, []],
    [{ last_visit: ago(5) }, [['post_service', '5天前到店', 'low']]],
    [{ last_visit: ago(7) }, [['post_service', '7天前到店', 'low']]],
    [{ last_visit: ago(10) }, [['post_service', '10天前到店', 'low']]],
    [{ last_visit: ago(11) }, []],
    [{ created_at: '2025-12-15 09:30:00' }, [['anniversary', '1周年，今天', 'medium']]],
    [{ created_at: '2023-12-18 09:30:00' }, [['anniversary', '3周年，3天后', 'medium']]],
    [{ created_at: '2024-12-19 09:30:00' }, [['anniversary', '2周年，4天后', 'low']]],
    [{ created_at: '2025-12-30 09:30:00' }, []],
    [{ created_at: '2026-12-15 08:00:00' }, []],
    [{ created_at: '2026-12-20 08:00:00' }, []],
  ])('on 15 December at noon, %j gives %j', (record, tasks) => expect(tasksOf(record)).toEqual(tasks));

  it('counts an early-January date toward next year in late December', () => {
    const late = dayjs('2026-12-28T20:00:00');
    expect(tasksOf({ birthday: '1990-01-03', created_at: '2025-01-05 10:00:00' }, late)).toEqual([
      ['birthday', '6天后生日', 'medium'],
      ['anniversary', '2周年，8天后', 'low'],
    ]);
  });

  it('sorts by urgency and keeps list order within one urgency; one customer can have three tasks', () => {
    const queue = careQueue(
      [
        { id: 'a', name: '甲', last_visit: ago(6) },
        { id: 'b', name: '乙', birthday: birthdayIn(10), last_visit: ago(8), created_at: '2024-12-15 10:00:00' },
        { id: 'c', name: '丙', birthday: birthdayIn(2) },
        { id: 'd', name: '丁', birthday: birthdayIn(5) },
      ],
      NOW,
    );
    expect(queue.map((t) => `${t.customerId}:${t.type}:${t.urgency}`)).toEqual(['c:birthday:high', 'b:birthday:medium', 'b:anniversary:medium', 'd:birthday:medium', 'a:post_service:low', 'b:post_service:low']);
    expect(queue[0]).toEqual({ customerId: 'c', customerName: '丙', type: 'birthday', detail: '2天后生日', urgency: 'high' });
  });
});

describe('reply readers', () => {
  it.each([
    ['文字', ['data'], '文字'],
    [{ data: '包着的' }, ['data', 'messages'], '包着的'],
    [{ messages: [{ content: 'x' }] }, ['data', 'messages'], '[{"content":"x"}]'],
    [{ other: 1 }, ['data'], ''],
    [null, ['data'], ''],
  ])('replyText of %j through %j', (reply, members, text) => expect(replyText(reply, members)).toBe(text));

  it.each([
    ['<think>想想</think>[{"customer_id":"1","content":"王姐好久不见"},{"content":"第二条"}]', '王姐好久不见'],
    ['```json\n{"messages":[{"text":"用 text 的"}]}\n```', '用 text 的'],
    [{ messages: [{ content: '对象答复' }] }, '对象答复'],
    ['{"messages":[]}', '{"messages":[]}'],
    ['<think>x</think>亲爱的王姐，\n好久不见', '亲爱的王姐，\n好久不见'],
    ['{"summary":"摘要"}', '摘要'],
    ['[{"name":"无内容"}]', ''],
  ])('wake-up message of %j is %j', (reply, text) => expect(wakeupMessage(reply)).toBe(text));

  it.each([
    ['{"content":"生日快乐"}', '生日快乐'],
    ['{"text":"用 text"}', '用 text'],
    ['{"message":"用 message"}', '用 message'],
    [{ data: '{"content":"包着的"}' }, '包着的'],
    [{ content: '对象的 content' }, '对象的 content'],
    ['123', ''],
    ['王姐，天冷了注意保暖', '王姐，天冷了注意保暖'],
    ['<think>x</think>原样', '<think>x</think>原样'],
  ])('care message of %j is %j', (reply, text) => expect(careMessage(reply)).toBe(text));
});
