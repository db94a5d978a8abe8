// Form rules for the bounds the commands check (the program's core/bounds.hpp holds the same
// figures), so that a form shows the command's own text
// under the field before anything is sent. An empty field passes unless the rule says otherwise
// (a required field has its own message); text that is no number is left to the field's parse.
import type { RuleObject } from 'antd/es/form';

type Check = (n: number) => boolean;

function numberOf(value: unknown): number | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string' && value.trim() === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : Number.NaN;
}

/** A rule that refuses a number for which `holds` is false, with `text`; `emptyFails` refuses an empty field too. */
export function boundRule(text: string, holds: Check, emptyFails = false): RuleObject {
  return {
    validator: (_rule, value: unknown) => {
      const n = numberOf(value);
      if (n === null) return emptyFails ? Promise.reject(new Error(text)) : Promise.resolve();
      if (Number.isNaN(n) || holds(n)) return Promise.resolve();
      return Promise.reject(new Error(text));
    },
  };
}

export const notNegative = (text: string): RuleObject => boundRule(text, (n) => n >= 0);

export const atLeast = (min: number, text: string, emptyFails = false): RuleObject => boundRule(text, (n) => n >= min, emptyFails);

export const between = (min: number, max: number, text: string): RuleObject => boundRule(text, (n) => n >= min && n <= max);

/** The ceilings the commands keep: money, counts and durations, names and other texts (in characters). */
export const MONEY_MAX = 100_000_000;
export const COUNT_MAX = 100_000_000;
export const NAME_MAX = 100;
export const TEXT_MAX = 2_000;
export const LONG_TEXT_MAX = 20_000;
/** Points are whole and at most this. */
export const POINTS_MAX = 1_000_000_000_000;

/** An amount of money: 0 to MONEY_MAX. */
export const money = (text: string): RuleObject => boundRule(text, (n) => n >= 0 && n <= MONEY_MAX);

/** A whole count of at least `min`, at most COUNT_MAX. */
export const wholeCount = (text: string, min = 0): RuleObject =>
  boundRule(text, (n) => Number.isInteger(n) && n >= min && n <= COUNT_MAX);

// NUL and every other control character but tab and newline (C0, DEL, C1).
const CONTROL = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/;

/** Whether a text is one the commands store: no control character but tab and newline, at most `max` characters. */
export function cleanText(value: string, max = TEXT_MAX): boolean {
  return !CONTROL.test(value) && [...value].length <= max;
}

function textRuleOf(text: string, holds: (v: string) => boolean): RuleObject {
  return {
    validator: (_rule, value: unknown) => {
      if (value === null || value === undefined || value === '') return Promise.resolve();
      return typeof value === 'string' && holds(value) ? Promise.resolve() : Promise.reject(new Error(text));
    },
  };
}

/** A text of at most `max` characters without control characters; empty passes (required says otherwise). */
export const textRule = (message: string, max = TEXT_MAX): RuleObject => textRuleOf(message, (v) => cleanText(v, max));

/** Whether a text is a name the commands store: not only white space, at most NAME_MAX characters. */
export const isName = (v: string): boolean => v.trim() !== '' && cleanText(v, NAME_MAX);

/** A name: not only white space, at most NAME_MAX characters. */
export const nameRule = (message: string): RuleObject => textRuleOf(message, isName);

/** The least length of a new login password, in characters, on every road that sets one. */
export const PASSWORD_MIN = 6;

/** A new password: at least PASSWORD_MIN characters (not UTF-16 units); empty passes (required says otherwise). */
export const passwordRule = (message: string): RuleObject => textRuleOf(message, (v) => [...v].length >= PASSWORD_MIN);

/**
 * A phone number as the commands store it: a mobile number of 11 digits (1, then 3 to 9), or a
 * landline with its area code (0 and two or three digits, an optional "-", seven or eight
 * digits, an optional "-" and extension of one to six digits); nothing else, no spaces.
 */
export const PHONE_PATTERN = /^(?:1[3-9]\d{9}|0\d{2,3}-?\d{7,8}(?:-\d{1,6})?)$/;
export const isPhone = (v: string): boolean => PHONE_PATTERN.test(v);
/** The commands' refusal of any other phone. */
export const PHONE_REFUSAL = '电话号码无效，请填写11位手机号或带区号的固定电话';
/** The longest phone the pattern takes, for the inputs' length limit. */
export const PHONE_MAX = 20;

/** A phone; empty passes (required says otherwise). */
export const phoneRule = (message = PHONE_REFUSAL): RuleObject => textRuleOf(message, isPhone);

/** One rule of several, for a rule that depends on another field: the first refusal of them. */
export function allOf(rules: readonly RuleObject[]): RuleObject {
  return {
    validator: async (rule, value: unknown) => {
      for (const r of rules) await r.validator?.(rule, value, () => undefined);
    },
  };
}

/** The bound itself, for editors that are no antd form: the text of the first that fails, else null. */
export function firstRefusal(checks: readonly (readonly [boolean, string])[]): string | null {
  for (const [holds, text] of checks) if (!holds) return text;
  return null;
}

/**
 * The rules of every form field that a command bounds, by form and field, with the command's own
 * text: the pages take their rules from here (their "请输入…" required rules stay beside them).
 */
export const FIELD_RULES = {
  employee: {
    name: [nameRule('姓名无效')],
    baseSalary: [money('基本工资无效')],
    loginPassword: [passwordRule('密码至少6位')],
    phone: [phoneRule()],
  },
  newPassword: [passwordRule('密码至少6位')],
  service: {
    name: [nameRule('名称无效')],
    price: [notNegative('价格不能为负数'), money('价格无效')],
    duration: [between(1, 1440, '服务时长须在1到1440分钟之间')],
  },
  store: { name: [nameRule('设置值无效: store_name')], phone: [phoneRule()] },
  packageCard: {
    name: [nameRule('套餐名称无效')],
    price: [notNegative('售价不能为负数'), money('售价无效')],
    originalPrice: [notNegative('原价不能为负数'), money('原价无效')],
    totalCount: [atLeast(1, '总次数至少为1', true), wholeCount('总次数无效', 1)],
    durationDays: [atLeast(1, '有效期至少为1天', true), wholeCount('有效期无效', 1)],
  },
  coupon: {
    name: [nameRule('优惠券名称无效')],
    percentValue: [between(1, 99, '折扣券的优惠值须在1到99之间')],
    amountValue: [notNegative('优惠值不能为负数'), money('优惠值无效')],
    minSpend: [notNegative('最低消费不能为负数'), money('最低消费无效')],
    maxDiscount: [notNegative('最大优惠额不能为负数'), money('最大优惠额无效')],
    totalCount: [notNegative('发放总量不能为负数'), wholeCount('发放总量无效')],
    // 0 or empty is saved as 1.
    perCustomerLimit: [boundRule('每人限领至少为1', (n) => n === 0 || n >= 1), wholeCount('每人限领无效')],
  },
  customer: {
    name: [nameRule('姓名无效')],
    phone: [phoneRule()],
    balance: [money('余额无效')],
    points: [boundRule('积分无效', (n) => Number.isInteger(n) && n >= 0 && n <= POINTS_MAX)],
    notes: [textRule('字段值无效: notes', LONG_TEXT_MAX)],
  },
  category: { label: [nameRule('分类名称无效')] },
  product: {
    name: [nameRule('名称无效')],
    costPrice: [notNegative('成本价不能为负数'), money('成本价无效')],
    price: [notNegative('价格不能为负数'), money('价格无效')],
    stock: [notNegative('库存不能为负数'), wholeCount('库存无效')],
    lowStockThreshold: [notNegative('库存预警值不能为负数'), wholeCount('库存预警值无效')],
  },
} as const satisfies Record<string, readonly RuleObject[] | Record<string, readonly RuleObject[]>>;

/** The member level editor (no antd form): its bounds as firstRefusal checks. */
export const memberLevelChecks = (label: string, minSpending: number, discountPercent: number, pointsRate: number): [boolean, string][] => [
  [label === '' || isName(label), '等级名称无效'],
  [minSpending >= 0, '升级消费不能为负数'],
  [minSpending <= MONEY_MAX, '升级消费无效'],
  [discountPercent >= 0 && discountPercent <= 100, '折扣须在0到100%之间'],
  [pointsRate >= 0, '积分倍率不能为负数'],
  [pointsRate <= 100, '积分倍率无效'],
];
