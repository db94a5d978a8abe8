import { describe, expect, it } from 'vitest';
import { duplicatePhoneText } from './duplicatePhone';

describe('the duplicate phone warning', () => {
  const rows = [
    { id: 'a', name: '吴佳琪', phone: '13800001111' },
    { id: 'b', name: '周慧敏', phone: '13800001111' },
    { id: 'c', name: '李四', phone: '138000011112' },
  ];
  it.each([
    ['names every holder', '13800001111', undefined, '该手机号已有客户：吴佳琪、周慧敏'],
    ['leaves out the customer being edited', '13800001111', 'b', '该手机号已有客户：吴佳琪'],
    ['a search hit that only contains the number is no holder', '13800001112', undefined, null],
  ])('%s', (_n, phone, self, text) => expect(duplicatePhoneText(phone, rows, self)).toBe(text));
});
