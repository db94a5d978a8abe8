// The five member levels as the pages show and choose them. Fixed here: the member level
// settings edit the store's configuration, not these labels and colours.

import { readableOn, TINT_GROUND } from './contrast';

export interface LevelLabelRow {
  key: string;
  label: string;
  color: string;
  bg: string;
}

// Each label's colour is text on its badge and on the light tints of tags: drawn in the shade of
// its hue that reads there.
const level = (key: string, label: string, hue: string, bg: string): LevelLabelRow => ({ key, label, color: readableOn(readableOn(hue, bg), TINT_GROUND), bg });

export const MEMBER_LEVELS: readonly LevelLabelRow[] = [
  level('normal', '普通会员', '#8C8C8C', '#F5F5F5'),
  level('silver', '银卡会员', '#A0AEC0', '#EDF2F7'),
  level('gold', '金卡会员', '#D4A574', '#FFF8E1'),
  level('platinum', '钻石会员', '#722ED1', '#F9F0FF'),
  level('diamond', '黑卡会员', '#2D2D2D', '#F0F0F0'),
];

const byKey = (key: string) => MEMBER_LEVELS.find((r) => r.key === key);
const byLabel = (label: string) => MEMBER_LEVELS.find((r) => r.label === label);

/** The label of a level key; undefined for a key outside the table. */
export const levelLabelOf = (key: string): string | undefined => byKey(key)?.label;
/** The key of a level label; undefined for a text that is no label. */
export const levelKeyOf = (label: string): string | undefined => byLabel(label)?.key;
/** The text colour of a label; the normal level's for an unknown one. */
export const levelColorOf = (label: string): string => (byLabel(label) ?? MEMBER_LEVELS[0]).color;
/** The badge background of a label; the normal level's for an unknown one. */
export const levelBgOf = (label: string): string => (byLabel(label) ?? MEMBER_LEVELS[0]).bg;

/** The choices of a level field in table order: value and text are both the label. */
export const LEVEL_OPTIONS: readonly { value: string; label: string }[] = MEMBER_LEVELS.map((r) => ({ value: r.label, label: r.label }));

/** A stored level or a label, as a label; a text that is neither stays as it is. */
export function toLevelLabel(value: string): string {
  return levelLabelOf(value) ?? value;
}

/** A label or a stored level, as the stored level; a text that is neither stays as it is. */
export function toLevelKey(value: string): string {
  return levelKeyOf(value) ?? value;
}
