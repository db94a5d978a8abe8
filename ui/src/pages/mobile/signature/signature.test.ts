import { describe, expect, it } from 'vitest';
import { HOME_PATH, openedFrom, returnPath, signaturePath, signatureSummary } from '@/shell/layout/signatureLink';
import { readSignatureQuery, requestOf, uploadFailureText } from './signature';

describe('the signature page address', () => {
  it('reads back what the request sheet writes, Chinese names and amounts included', () => {
    const path = signaturePath({ order_id: 'ord-1_a', order_no: 'ORD-7', customer_name: '林小姐 & 周', amount: 128.5 });
    const query = readSignatureQuery(path.slice(path.indexOf('?')));
    expect(query).toEqual({ orderId: 'ord-1_a', orderNo: 'ORD-7', customerName: '林小姐 & 周', amount: '128.5' });
    expect(requestOf(query)).toEqual({ order_id: 'ord-1_a', order_no: 'ORD-7', customer_name: '林小姐 & 周', amount: 128.5 });
    // The pad shows the order's number, as the sheet before it did.
    expect(signatureSummary(requestOf(query)).orderNo).toBe('ORD-7');
  });

  it.each([
    ['', { orderId: '', orderNo: '', customerName: '', amount: '' }, { order_id: '', customer_name: undefined, amount: undefined }],
    ['?orderId=x&amount=', { orderId: 'x', orderNo: '', customerName: '', amount: '' }, { order_id: 'x', customer_name: undefined, amount: undefined }],
    ['?orderId=x&amount=abc', { orderId: 'x', orderNo: '', customerName: '', amount: 'abc' }, { order_id: 'x', customer_name: undefined, amount: undefined }],
    ['?orderId=x&amount=0', { orderId: 'x', orderNo: '', customerName: '', amount: '0' }, { order_id: 'x', customer_name: undefined, amount: 0 }],
  ])('missing or odd values in %s', (search, query, request) => {
    expect(readSignatureQuery(search)).toEqual(query);
    expect(requestOf(readSignatureQuery(search))).toEqual(request);
  });
});

describe('where the tablet returns', () => {
  it.each([
    [{ from: '/m/appointment?day=2' }, '/m/appointment?day=2'],
    [{ from: '/m/signature?orderId=a' }, HOME_PATH],
    [{ from: '/m/login' }, HOME_PATH],
    [{ from: 'https://elsewhere/m/x' }, HOME_PATH],
    [{ from: '/customer' }, HOME_PATH],
    [{ from: 7 }, HOME_PATH],
    [null, HOME_PATH],
    [undefined, HOME_PATH],
  ])('state %j returns to %s', (state, path) => {
    expect(returnPath(state)).toBe(path);
  });

  it('a request arriving on the open pad keeps the first page it came from', () => {
    expect(openedFrom('/m/billing', '?x=1', null)).toEqual({ from: '/m/billing?x=1' });
    expect(openedFrom('/m/signature', '?orderId=b', { from: '/m/customer' })).toEqual({ from: '/m/customer' });
    expect(openedFrom('/m/signature', '?orderId=b', null)).toEqual({ from: HOME_PATH });
  });
});

describe('an upload failure', () => {
  it.each([
    [new Error('订单不存在'), '签字提交失败: 订单不存在'],
    [new TypeError('Failed to fetch'), '签字提交失败: 无法连接门店电脑'],
    [new Error(''), '签字提交失败'],
  ])('%s reads %s', (error, text) => {
    expect(uploadFailureText(error)).toBe(text);
  });
});
