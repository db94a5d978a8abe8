// The texts staff read for the stored keys: employee roles, payment methods, product
// categories, operation log modules and member levels. Every page names a key through this
// table, so no page ever shows "gold", "skincare" or "cash". A key outside a table (a category
// the store added, whose code is its own label) shows as it is stored.
import { levelLabelOf } from './memberLevels';

export const EMPLOYEE_ROLE_LABELS: Readonly<Record<string, string>> = {
  admin: '管理员',
  manager: '店长',
  technician: '技师',
  receptionist: '前台',
  trainee: '学徒',
};

export const PAYMENT_METHOD_LABELS: Readonly<Record<string, string>> = {
  cash: '现金',
  wechat: '微信',
  alipay: '支付宝',
  card: '银行卡',
  points: '积分',
  balance: '余额',
  stored_value: '储值卡',
  coupon: '优惠券',
  other: '其他',
};

// The categories every new store starts with; categories added later are stored by label.
export const PRODUCT_CATEGORY_LABELS: Readonly<Record<string, string>> = {
  skincare: '护肤类',
  cosmetics: '彩妆类',
  haircare: '美发类',
  nail: '美甲类',
  fragrance: '香氛类',
  beautyDevice: '美容仪器',
  tool: '工具耗材',
};

// The modules of the permission catalogue, and the phones' sync entries.
export const LOG_MODULE_LABELS: Readonly<Record<string, string>> = {
  dashboard: '首页仪表盘',
  customer: '客户管理',
  appointment: '预约管理',
  billing: '收银结账',
  inventory: '进销存',
  analytics: '数据统计',
  employee: '员工管理',
  ai: 'AI智能体',
  settings: '系统设置',
  auth: '账号与权限',
  coupon: '优惠券使用',
  package_card: '套餐卡使用',
  marketing: '营销模板',
  mobile: '移动端',
  system: '系统级',
  api: '移动端同步',
};

const own = (table: Readonly<Record<string, string>>, key: string): string | undefined =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

/** The label of `key` in `table`; `fallback` for an empty key, the key itself for one outside the table. */
export function labelOf(table: Readonly<Record<string, string>>, key: string | null | undefined, fallback = ''): string {
  if (!key) return fallback;
  return own(table, key) ?? key;
}

export const employeeRoleLabel = (role: string | null | undefined, fallback = ''): string => labelOf(EMPLOYEE_ROLE_LABELS, role, fallback);
export const paymentMethodLabel = (method: string | null | undefined, fallback = ''): string => labelOf(PAYMENT_METHOD_LABELS, method, fallback);
export const categoryLabel = (code: string | null | undefined, fallback = ''): string => labelOf(PRODUCT_CATEGORY_LABELS, code, fallback);
export const logModuleLabel = (module: string | null | undefined, fallback = ''): string => labelOf(LOG_MODULE_LABELS, module, fallback);
/** A member level key as its label; a label or unknown text as it is; none as 普通会员. */
export const memberLevelLabel = (level: string | null | undefined): string => (level ? (levelLabelOf(level) ?? level) : '普通会员');

/** "陈静 (技师)": a person with the label of their role, or the name alone without one. */
export function nameWithRole(name: string, role: string | null | undefined): string {
  return role ? `${name} (${employeeRoleLabel(role)})` : name;
}

export interface FormErrorField {
  name: (string | number)[];
  errors: string[];
}

/**
 * A failed form check as one line: each failing field by its label (its name when the map has
 * none), ": " and its first message, joined by "；".
 */
export function fieldErrorsText(fields: readonly FormErrorField[], labels: Readonly<Record<string, string>>): string {
  return fields
    .filter((f) => f.errors.length > 0)
    .map((f) => {
      const name = f.name.join('.');
      return `${own(labels, name) ?? name}: ${f.errors[0]}`;
    })
    .join('；');
}
