import dayjs from 'dayjs';
import { describe, expect, it } from 'vitest';
import { editValues } from '@/features/customer/customerData';
import { toListCustomer } from '@/features/customer/customerView';
import { mobileCustomerData, shortLevel, shownCustomers } from './mobileCustomers';

const inDays = (n: number) => dayjs().add(n, 'day').subtract(30, 'year').format('YYYY-MM-DD');

describe('phone customer cards', () => {
  it.each([
    ['normal', '普通', '#6a6a6a'],
    ['silver', '银卡', '#626b76'],
    ['gold', '金卡', '#826547'],
    ['platinum', '钻石', '#722ED1'],
    ['diamond', '黑卡', '#2D2D2D'],
    ['vip', '普通', '#6a6a6a'],
  ])('level %s shows %s in %s', (level, label, color) => {
    expect(shortLevel(level)).toEqual({ label, color });
  });

  it('narrows by name or phone as typed and orders by the coming birthday, none last', () => {
    const list = [
      toListCustomer({ id: 'a', name: '林小姐', phone: '138*****678', birthday: inDays(20) }),
      toListCustomer({ id: 'b', name: '王女士', phone: '139*****001', birthday: '' }),
      toListCustomer({ id: 'c', name: '林太太', phone: '137*****555', birthday: inDays(3) }),
    ];
    expect(shownCustomers(list, '').map((c) => c.id)).toEqual(['c', 'a', 'b']);
    expect(shownCustomers(list, '林').map((c) => c.id)).toEqual(['c', 'a']);
    expect(shownCustomers(list, '678').map((c) => c.id)).toEqual(['a']);
    // The hidden middle digits of a masked phone match nothing.
    expect(shownCustomers(list, '1234')).toEqual([]);
  });
});

describe('phone customer dialog data', () => {
  const stored = { id: 'c1', name: '林', phone: '13812345678', gender: 'other', member_level: 'gold', birthday: '1990-05-01', notes: '敏感肌' };

  it('an edit sends the six fields, keeps the level and an unknown gender, and no phone for a non-holder', () => {
    const v = editValues(stored, false);
    expect(v.phone).toBe('138*****678');
    expect(mobileCustomerData(v, { editing: true, canSeePhone: false })).toEqual({ name: '林', gender: 'other', birthday: '1990-05-01', member_level: 'gold', notes: '敏感肌' });
    const holder = mobileCustomerData(editValues(stored, true), { editing: true, canSeePhone: true });
    expect(holder.phone).toBe('13812345678');
  });

  it('an emptied birthday or notes clears them; 黑卡会员 stores diamond; adding sends the whole record', () => {
    const v = { ...editValues(stored, true), birthday: null, notes: '', memberLevel: '黑卡会员' };
    expect(mobileCustomerData(v, { editing: true, canSeePhone: true })).toMatchObject({ birthday: '', notes: '', member_level: 'diamond' });
    const add = mobileCustomerData({ name: '新', phone: '', gender: '女', memberLevel: '普通会员', birthday: null, notes: '' }, { editing: false, canSeePhone: false });
    expect(add).toEqual({ name: '新', phone: null, gender: 'female', birthday: null, member_level: 'normal', points: null, balance: null, tags: null, personality_tags: null, allergy_history: null, preferred_technician: null, preferences: null, notes: null });
  });
});
