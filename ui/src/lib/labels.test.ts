import { describe, expect, it } from 'vitest';
import {
  EMPLOYEE_ROLE_LABELS,
  LOG_MODULE_LABELS,
  PAYMENT_METHOD_LABELS,
  PRODUCT_CATEGORY_LABELS,
  categoryLabel,
  employeeRoleLabel,
  fieldErrorsText,
  logModuleLabel,
  memberLevelLabel,
  nameWithRole,
  paymentMethodLabel,
} from './labels';

// Every stored value the schema admits, with the text staff read for it.
describe('the label table', () => {
  it.each([
    [memberLevelLabel, 'normal', '普通会员'],
    [memberLevelLabel, 'silver', '银卡会员'],
    [memberLevelLabel, 'gold', '金卡会员'],
    [memberLevelLabel, 'platinum', '钻石会员'],
    [memberLevelLabel, 'diamond', '黑卡会员'],
    [employeeRoleLabel, 'admin', '管理员'],
    [employeeRoleLabel, 'manager', '店长'],
    [employeeRoleLabel, 'technician', '技师'],
    [employeeRoleLabel, 'receptionist', '前台'],
    [employeeRoleLabel, 'trainee', '学徒'],
    [paymentMethodLabel, 'cash', '现金'],
    [paymentMethodLabel, 'wechat', '微信'],
    [paymentMethodLabel, 'alipay', '支付宝'],
    [paymentMethodLabel, 'card', '银行卡'],
    [paymentMethodLabel, 'points', '积分'],
    [paymentMethodLabel, 'balance', '余额'],
    [paymentMethodLabel, 'coupon', '优惠券'],
    [paymentMethodLabel, 'other', '其他'],
    [categoryLabel, 'skincare', '护肤类'],
    [categoryLabel, 'beautyDevice', '美容仪器'],
    [categoryLabel, 'tool', '工具耗材'],
    [logModuleLabel, 'auth', '账号与权限'],
    [logModuleLabel, 'customer', '客户管理'],
    [logModuleLabel, 'api', '移动端同步'],
  ] as const)('%o(%s) is %s', (of, key, label) => expect(of(key)).toBe(label));

  it('gives every seeded key a label that is no key of any table', () => {
    const keys = new Set([PAYMENT_METHOD_LABELS, EMPLOYEE_ROLE_LABELS, PRODUCT_CATEGORY_LABELS, LOG_MODULE_LABELS].flatMap((t) => Object.keys(t)));
    for (const table of [PAYMENT_METHOD_LABELS, EMPLOYEE_ROLE_LABELS, PRODUCT_CATEGORY_LABELS, LOG_MODULE_LABELS]) {
      for (const label of Object.values(table)) {
        expect(label).not.toBe('');
        expect(keys.has(label)).toBe(false);
      }
    }
  });

  it('shows a key outside a table as stored, and the fallback for none', () => {
    expect(categoryLabel('面部护理')).toBe('面部护理');
    expect(paymentMethodLabel('stored_value')).toBe('储值卡');
    expect(paymentMethodLabel('', '未知方式')).toBe('未知方式');
    expect(paymentMethodLabel(undefined, '未知方式')).toBe('未知方式');
    expect(employeeRoleLabel('toString')).toBe('toString');
    expect(memberLevelLabel('金卡会员')).toBe('金卡会员');
    expect(memberLevelLabel('')).toBe('普通会员');
    expect(memberLevelLabel(null)).toBe('普通会员');
  });

  it('names a person with the label of their role', () => {
    expect(nameWithRole('陈静', 'technician')).toBe('陈静 (技师)');
    expect(nameWithRole('陈静', 'manager')).toBe('陈静 (店长)');
    expect(nameWithRole('陈静', '')).toBe('陈静');
  });
});

describe('form errors by field label', () => {
  const fields = [
    { name: ['loginUsername'], errors: ['请输入用户名'] },
    { name: ['phone'], errors: [] },
    { name: ['name'], errors: ['请输入员工姓名', '第二条'] },
    { name: ['extra', 0], errors: ['无标签'] },
  ];

  it('joins each failing field by its label and first message', () => {
    expect(fieldErrorsText(fields, { loginUsername: '登录用户名', name: '姓名' })).toBe('登录用户名: 请输入用户名；姓名: 请输入员工姓名；extra.0: 无标签');
  });
});
