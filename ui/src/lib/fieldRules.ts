// Form rules for the bounds the commands check, so that a form shows the command's own text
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

/** The bound itself, for editors that are no antd form: the text of the first that fails, else null. */
export function firstRefusal(checks: readonly (readonly [boolean, string])[]): string | null {
  for (const [holds, text] of checks) if (!holds) return text;
  return null;
}
