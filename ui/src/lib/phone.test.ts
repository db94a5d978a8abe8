import { describe, expect, it } from 'vitest';
import { displayPhone, maskPhone, maskPhoneForDisplay } from './phone';

describe('maskPhone', () => {
  it.each([
    ['13812345678', '138*****678'],
    ['123456', '******'],
    ['  1234567 ', '123*****567'],
    ['', ''],
    ['   ', ''],
    [null, ''],
    [undefined, ''],
    ['138*****678', '138*****678'],
  ])('%j gives %j', (phone, expected) => {
    expect(maskPhone(phone)).toBe(expected);
  });
});

describe('displayPhone', () => {
  it.each([
    ['13812345678', true, undefined, '13812345678'],
    [' 13812345678 ', true, undefined, '13812345678'],
    ['13812345678', false, undefined, '138*****678'],
    ['', false, undefined, '-'],
    [null, true, undefined, '-'],
    ['', false, '', ''],
    ['  ', true, '无', '无'],
    ['12345', false, '', '*****'],
    // a phone the bridge already masked is shown as it came
    ['138*****678', false, '-', '138*****678'],
  ])('%j allowed=%j fallback=%j gives %j', (phone, allowed, fallback, expected) => {
    expect(displayPhone(phone, allowed, fallback)).toBe(expected);
    expect(maskPhoneForDisplay(phone, allowed, fallback)).toBe(expected);
  });
});

describe('displayPhone without its optional arguments', () => {
  it.each([
    [['13812345678'], '138*****678'],
    [[''], '-'],
    [[null], '-'],
  ] as const)('%j gives %j', (args, shown) => {
    expect(displayPhone(...(args as unknown as [string]))).toBe(shown);
  });
});
