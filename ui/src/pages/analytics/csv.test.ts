import { describe, expect, it } from 'vitest';
import type { OrderDetail } from '@/shell/records.gen';
import { anOrder, anOrderDetail, anOrderItem } from '@/testing/records';
import { csvCell, exportFileName, itemsText, ordersCsv } from './csv';

function order(over: Partial<OrderDetail['order']>, rest: Partial<OrderDetail> = {}): OrderDetail {
  return anOrderDetail({ order: anOrder(over), customer_name: '张三', ...rest });
}

describe('csvCell', () => {
  it.each([
    ['plain', true, '"plain"'],
    ['a,b', true, '"a,b"'],
    ['say "hi"', true, '"say ""hi"""'],
    ['=SUM(A1)', true, `"'=SUM(A1)"`],
    ['+86', true, `"'+86"`],
    ['-1', true, `"'-1"`],
    ['@cmd', true, `"'@cmd"`],
    ['\tx', true, `"'\tx"`],
    ['\rx', true, `"'\rx"`],
    ['=1+"2"', true, `"'=1+""2"""`],
    ['mid=dle', true, '"mid=dle"'],
    // amounts and times are never guarded
    ['-5', false, '"-5"'],
  ])('%j (text %s) is %s', (value, text, cell) => {
    expect(csvCell(value, text)).toBe(cell);
  });
});

describe('itemsText', () => {
  it.each([
    [[{ item_name: '面部护理', quantity: 2 }], '面部护理x2'],
    [[{ item_name: '面部护理', quantity: 1 }, { item_name: '', quantity: 3 }, { item_name: '精油', quantity: 3 }], '面部护理; 精油x3'],
    [[], null],
    [[{ item_name: '', quantity: 1 }], null],
  ])('%j gives %j', (items, text) => {
    expect(itemsText(items.map(anOrderItem))).toBe(text);
  });
});

describe('ordersCsv', () => {
  it('writes the mark, the header unquoted, quoted rows, LF between rows and no final break', () => {
    const text = ordersCsv([
      order(
        { order_no: 'A-1', total_amount: 300.5, discount_amount: 0.25, final_amount: 300.25, created_at: '2025-03-01T09:05:07.123' },
        { customer_name: '李"四"', items: [anOrderItem({ item_name: '面部护理', quantity: 2, price: 150, subtotal: 300 })] },
      ),
      order({ order_no: '=HYPERLINK("x")', status: 'refunded', final_amount: undefined as unknown as number }, { customer_name: null }),
      order({ status: 'pending' }, { customer_name: '-王' }),
      order({ status: 'voided' }),
      order({ status: 'paid' }),
      order({ status: '' }),
    ]);
    expect(text.startsWith('\uFEFF订单号,时间,客户,项目明细,总金额,优惠,实付,状态\n')).toBe(true);
    expect(text.endsWith('\n')).toBe(false);
    expect(text.includes('\r')).toBe(false);
    const rows = text.slice(1).split('\n');
    expect(rows).toHaveLength(7);
    expect(rows[1]).toBe('"A-1","2025-03-01 09:05:07","李""四""","面部护理x2","300.5","0.25","300.25","已完成"');
    expect(rows[2]).toBe(`"'=HYPERLINK(""x"")","2025-03-01 10:00:00","散客","-","100","0","0","已退款"`);
    expect(rows[3]).toBe(`"NO1","2025-03-01 10:00:00","'-王","-","100","0","100","待处理"`);
    expect(rows.slice(4).map((r) => r.split(',').at(-1))).toEqual(['"已作废"', '"paid"', '""']);
  });

  it('with no orders is the mark and the header alone', () => {
    expect(ordersCsv([])).toBe('\uFEFF订单号,时间,客户,项目明细,总金额,优惠,实付,状态');
  });

  it('names the file after the range', () => {
    expect(exportFileName({ start: '2025-03-01', end: '2025-03-31' })).toBe('订单明细_2025-03-01_2025-03-31.csv');
  });
});
