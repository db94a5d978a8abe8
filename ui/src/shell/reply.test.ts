import { describe, expect, it } from 'vitest';
import { collectPages, commandErrorText, errorStack, unwrapData, unwrapList, unwrapObject, unwrapPage } from './reply';

describe('command error text', () => {
  it.each([
    ['a desktop rejection (the text itself)', '客户不存在', '客户不存在'],
    ['a LAN rejection (an Error)', new Error('没有权限执行该操作'), '没有权限执行该操作'],
    ['an object with a message', { message: '磁盘已满' }, '磁盘已满'],
    ['anything else', 42, '42'],
  ])('%s', (_label, error, text) => {
    expect(commandErrorText(error)).toBe(text);
  });

  it('gives the stack of an Error and nothing for a text', () => {
    expect(errorStack(new Error('x'))).toMatch(/Error: x/);
    expect(errorStack('x')).toBe('');
  });
});

describe('answer envelopes', () => {
  it('takes data out of a bridge envelope and passes a bare answer on', () => {
    expect(unwrapData({ success: true, data: { store_name: 'a' } })).toEqual({ store_name: 'a' });
    expect(unwrapData({ store_name: 'a' })).toEqual({ store_name: 'a' });
    expect(unwrapData(true)).toBe(true);
    expect(unwrapData(null)).toBe(null);
  });

  it.each([
    [[1, 2], [1, 2]],
    [{ success: true, data: [3] }, [3]],
    [{ success: true, data: null }, []],
    [null, []],
    ['x', []],
  ])('list of %j', (reply, list) => {
    expect(unwrapList(reply)).toEqual(list);
  });

  it.each([
    [{ a: 1 }, { a: 1 }],
    [{ data: { a: 1 } }, { a: 1 }],
    [['x'], {}],
    [null, {}],
    [{ success: false, data: [1] }, {}],
  ])('object of %j', (reply, object) => {
    expect(unwrapObject(reply)).toEqual(object);
  });
});

describe('unwrapPage', () => {
  it.each([
    [{ data: [{ id: 1 }], total: 7, page: 1 }, [{ id: 1 }], 7],
    [{ success: true, data: { data: [{ id: 2 }], total: 3 } }, [{ id: 2 }], 3],
    [{ data: [{ id: 3 }] }, [{ id: 3 }], 1],
    [[{ id: 4 }], [], 0],
    [null, [], 0],
  ])('%j gives %j of %j', (reply, rows, total) => expect(unwrapPage(reply)).toEqual({ rows, total }));
});

describe('collectPages', () => {
  // A store of `count` rows answering pages of `size`, as get_customers does.
  const store = (count: number, size: number) => {
    const asked: number[] = [];
    const fetch = async (page: number) => {
      asked.push(page);
      const rows = Array.from({ length: count }, (_, i) => ({ id: i })).slice((page - 1) * size, page * size);
      return { data: rows, total: count, page, per_page: size };
    };
    return { asked, fetch };
  };

  it.each([
    [0, 100, [1]],
    [99, 100, [1]],
    [100, 100, [1]],
    [101, 100, [1, 2]],
    [250, 100, [1, 2, 3]],
  ])('%i rows in pages of %i ask pages %j', async (count, size, pages) => {
    const s = store(count, size);
    const rows = await collectPages<{ id: number }>(s.fetch);
    expect(rows.map((r) => r.id)).toEqual(Array.from({ length: count }, (_, i) => i));
    expect(s.asked).toEqual(pages);
  });

  it('stops at an empty page even when the total promises more', async () => {
    const asked: number[] = [];
    const rows = await collectPages(async (page) => (asked.push(page), { data: page === 1 ? [{ id: 'a' }] : [], total: 5 }));
    expect(rows).toEqual([{ id: 'a' }]);
    expect(asked).toEqual([1, 2]);
  });

  it('takes a bare list as the whole list and passes a failure on', async () => {
    expect(await collectPages(async () => [{ id: 1 }])).toEqual([{ id: 1 }]);
    await expect(collectPages(async () => Promise.reject('查询失败'))).rejects.toBe('查询失败');
  });
});
