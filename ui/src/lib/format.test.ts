import { describe, expect, it } from 'vitest';
import { formatDateText, formatMoney, moneyText, parseDateText, roundMoney } from './format';

describe('money text', () => {
  it.each([
    [128, '¥128.00'],
    [0, '¥0.00'],
    [99.5, '¥99.50'],
    [12.345678, '¥12.35'],
    [-3.2, '¥-3.20'],
  ])('%d reads %s', (amount, text) => {
    expect(formatMoney(amount)).toBe(text);
  });

  it('shows the fallback for a missing or unreadable amount', () => {
    expect(formatMoney(undefined)).toBe('¥-');
    expect(formatMoney(null, '-')).toBe('-');
    expect(formatMoney(Number.NaN)).toBe('¥-');
  });

  it('rounds halves upward to cents', () => {
    expect(roundMoney(0.125)).toBe(0.13);
    expect(roundMoney(10)).toBe(10);
  });
});

describe('stored time texts', () => {
  it('reads "YYYY-MM-DD HH:MM:SS" and "YYYY-MM-DD" by their explicit formats', () => {
    const t = parseDateText('2026-03-01 09:05:07');
    expect(t && [t.year(), t.month(), t.date(), t.hour(), t.minute(), t.second()]).toEqual([2026, 2, 1, 9, 5, 7]);
    expect(parseDateText('2026-03-01')?.format('YYYY年M月D日')).toBe('2026年3月1日');
  });

  it.each(['', '2026-02-30 10:00:00', '2026/03/01 10:00:00', '2026-03-01T10:00:00Z', 'soon'])('refuses %j', (text) => {
    expect(parseDateText(text)).toBeNull();
    expect(formatDateText(text, 'MM-DD')).toBe('-');
  });

  it('formats in the given format', () => {
    expect(formatDateText('2026-12-15 18:30:00', 'MM-DD HH:mm')).toBe('12-15 18:30');
  });
});

describe('money as pages show totals', () => {
  it.each([
    [383.2, '¥383.2'],
    [9999.5, '¥9,999.5'],
    [0, '¥0'],
    [10000, '¥1.0万'],
    [12345, '¥1.2万'],
    [1234567, '¥123.5万'],
    [null, '¥0'],
  ])('%j reads %s', (amount, expected) => expect(moneyText(amount)).toBe(expected));
});
