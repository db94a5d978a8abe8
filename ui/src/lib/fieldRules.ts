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

/** A name: not only white space, at most NAME_MAX characters. */
export const nameRule = (message: string): RuleObject => textRuleOf(message, (v) => v.trim() !== '' && cleanText(v, NAME_MAX));

/** The bound itself, for editors that are no antd form: the text of the first that fails, else null. */
export function firstRefusal(checks: readonly (readonly [boolean, string])[]): string | null {
  for (const [holds, text] of checks) if (!holds) return text;
  return null;
}
