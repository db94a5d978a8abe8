import dayjs from 'dayjs';
import { describe, expect, it } from 'vitest';
import { buildCustomerData, editValues, genderChoice, heldBy } from './customerData';

const NULLS = { points: null, balance: null, tags: null, personality_tags: null, allergy_history: null, preferred_technician: null, preferences: null };

describe('the CustomerData of the form', () => {
  it('creates with nulls for what is empty', () => {
    expect(buildCustomerData({ name: '李', phone: '', gender: '女', birthday: null, memberLevel: undefined, notes: '' }, { editing: false, canSeePhone: true })).toEqual({
      name: '李',
      phone: null,
      gender: 'female',
      birthday: null,
      member_level: 'normal',
      ...NULLS,
      notes: null,
    });
  });

  it.each([
    ['男', 'male'],
    ['女', 'female'],
    ['other', 'other'],
    [undefined, null],
  ])('gender %j is sent as %j', (g, sent) => {
    expect(buildCustomerData({ name: 'x', gender: g }, { editing: false, canSeePhone: true }).gender).toBe(sent);
  });

  it.each([
    ['金卡会员', 'gold'],
    ['gold', 'gold'],
    ['超级会员', '超级会员'],
    [undefined, 'normal'],
  ])('level %j is sent as %j', (l, sent) => {
    expect(buildCustomerData({ name: 'x', memberLevel: l }, { editing: true, canSeePhone: true }).member_level).toBe(sent);
  });

  it('clears an emptied birthday and notes on an edit, and keeps a hidden phone out', () => {
    const full = buildCustomerData({ name: '李', phone: '13812345678', birthday: dayjs('1990-05-06'), notes: '怕痒', gender: '女', memberLevel: '钻石会员' }, { editing: true, canSeePhone: true });
    expect(full).toMatchObject({ phone: '13812345678', birthday: '1990-05-06', notes: '怕痒', member_level: 'platinum' });
    const emptied = buildCustomerData({ name: '李', phone: '138*****678', birthday: null, notes: '' }, { editing: true, canSeePhone: false });
    expect(emptied.birthday).toBe('');
    expect(emptied.notes).toBe('');
    expect('phone' in emptied).toBe(false);
  });

  it('loads a text the form shows as stored and sends it as typed: an emptied one clears on an edit, is null on an add', () => {
    const loaded = editValues({ id: 'c', name: '李', preferences: '安静', total_spending: 300 }, true);
    expect(loaded).toMatchObject({ preferences: '安静' });
    expect('total_spending' in loaded).toBe(false);
    expect(buildCustomerData({ ...loaded, preferences: '靠窗' }, { editing: true, canSeePhone: true }).preferences).toBe('靠窗');
    expect(buildCustomerData({ name: '李', preferences: '' }, { editing: true, canSeePhone: true }).preferences).toBe('');
    expect(buildCustomerData({ name: '李', preferences: '' }, { editing: false, canSeePhone: true }).preferences).toBe(null);
  });
});

describe('the balance and points the form sends', () => {
  const held = { balance: 800, points: 100 };
  it.each([
    // Without the figures as loaded (a user who may not adjust them) neither is sent.
    [{ balance: 99999, points: 5 }, null, null, null],
    [{ balance: 99999, points: 5 }, undefined, null, null],
    // Only a changed figure is sent; the loaded one and an emptied field are not.
    [{ balance: 800, points: 100 }, held, null, null],
    [{ balance: 99999, points: 100 }, held, 99999, null],
    [{ balance: 800, points: 5 }, held, null, 5],
    [{ balance: null, points: null }, held, null, null],
    // A new customer holds 0 and 0.
    [{ balance: 0, points: 0 }, heldBy(null), null, null],
    [{ balance: 50, points: 0 }, heldBy(null), 50, null],
  ])('%j against %j sends balance %j and points %j', (figures, holdings, balance, points) => {
    const data = buildCustomerData({ name: 'x', ...figures }, { editing: true, canSeePhone: true, holdings });
    expect([data.balance, data.points]).toEqual([balance, points]);
  });

  it('loads an edited customer\'s figures, 0 when it has none', () => {
    expect(editValues({ id: 'c', balance: 800.5, points: 12 }, true)).toMatchObject({ balance: 800.5, points: 12 });
    expect(editValues({ id: 'c' }, true)).toMatchObject({ balance: 0, points: 0 });
  });
});

describe('the form values of an edited customer', () => {
  it.each([
    ['female', '女'],
    ['male', '男'],
    ['女', '女'],
    ['other', 'other'],
    [null, undefined],
  ])('gender %j selects %j', (g, choice) => expect(genderChoice(g)).toBe(choice));

  it('masks the phone for a user who may not see it, and turns a stored level into its label', () => {
    const c = { id: 'c', name: '李', phone: '13812345678', gender: 'male', member_level: 'gold', birthday: '1990-05-06', notes: 'n' };
    const seen = editValues(c, true);
    expect([seen.phone, seen.gender, seen.memberLevel, seen.birthday?.format('YYYY-MM-DD'), seen.notes]).toEqual(['13812345678', '男', '金卡会员', '1990-05-06', 'n']);
    expect(editValues(c, false).phone).toBe('138*****678');
    expect(editValues({ id: 'c', phone: '' }, false)).toMatchObject({ phone: '-', memberLevel: '普通会员', birthday: null, notes: '' });
    expect(editValues({ id: 'c', member_level: '银卡会员' }, true).memberLevel).toBe('银卡会员');
  });
});
