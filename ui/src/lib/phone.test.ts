import { describe, expect, it } from 'vitest';
import { displayPhone, maskPhone } from './phone';

describe('maskPhone', () => {
  it.each([
    ['13812345678', '138*****678'],
    ['  1381234  ', '138*****234'],
    ['123456', '******'],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ])('%j gives %j', (phone, masked) => {
    expect(maskPhone(phone)).toBe(masked);
  });
});

describe('displayPhone', () => {
  it.each([
    [['13812345678'], '138*****678'],
    [['13812345678', true], '13812345678'],
    [[' 13812345678 ', true], '13812345678'],
    [[''], '-'],
    [['   ', true, ''], ''],
    [[null, false, '无'], '无'],
  ] as const)('%j gives %j', (args, shown) => {
    expect(displayPhone(...(args as unknown as [string, boolean?, string?]))).toBe(shown);
  });
});
