// The phone AI page's pure rules: the reply text of a command, the customer list's readings
// (memory record, tags, dormant days, totals), and the readers of the upsell, forecast,
// dormant, care, marketing and compass replies. Every AI text is untrusted and shown as text.
import dayjs from 'dayjs';
import { memberLevelLabel } from '@/lib/labels';
import { extractContentText, parseAiJson, stripThinkTags } from '@/lib/platformSpecs';
import { num } from '@/lib/values';
import { DIMENSION_TILES, type CompassDimension, type CompassResult } from '@/features/ai/compass';
import { replyText as answerText } from '@/features/ai/retention';
import { STEPS, type StepKey } from '@/features/ai/scripts';
import type { CustomerRecord } from '@/features/customer/records';

type Obj = Record<string, unknown>;
export const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const present = (v: unknown) => v !== undefined && v !== null;
/** A member as text: a text unchanged, a number or flag written out, anything else empty. */
export const textOf = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' || typeof v === 'boolean' ? String(v) : '');

/** The phone's compass: the last diagnosis and when it was made. */
export interface CompassState {
  result: CompassResult | null;
  time: string;
}

export const phoneOf = (c: CustomerRecord): string => c.phone ?? '';
/** The customer's level by its label; `fallback` when the record has none. */
export const levelOf = (c: CustomerRecord, fallback = '普通会员'): string => (c.member_level ? memberLevelLabel(c.member_level) : fallback);
export const totalOf = (c: CustomerRecord): number => num(c.total_spending);

/** The picker's match: a blank search, or a part of the name or of the phone as listed. */
export function matchesCustomer(c: CustomerRecord, search: string): boolean {
  const s = search.trim();
  return s === '' || (c.name ?? '').includes(s) || phoneOf(c).includes(s);
}

/**
 * The reply text of a command: a text, else its `data`, else `member` (when given), else the
 * whole reply, as JSON text when it is no text; reasoning blocks removed.
 */
export function replyText(answer: unknown, member?: string): string {
  const members = member === undefined ? ['data'] : ['data', member];
  const named = typeof answer === 'string' || (isObj(answer) && members.some((m) => present(answer[m])));
  return stripThinkTags(named ? answerText(answer, members) : (JSON.stringify(answer ?? '') ?? ''));
}

// ---------------------------------------------------------------- customer module

/** A line per listed member: a JSON list's elements, a text as one line, anything else none. */
export function listed(v: unknown): unknown[] {
  if (Array.isArray(v)) return v;
  if (typeof v === 'string') return [v];
  return [];
}

export interface TagLists {
  positive: string[];
  risk: string[];
  opportunity: string[];
}

const splitTags = (text: string): string[] =>
  text
    .split(/[,，、\n]/)
    .map((t) => t.trim())
    .filter((t) => t !== '');

/** One tag list: a JSON list's elements as trimmed texts, a text split at commas and line feeds. */
export function tagList(v: unknown): string[] {
  if (Array.isArray(v)) return v.map((t) => (typeof t === 'string' ? t : (JSON.stringify(t) ?? ''))).map((t) => t.trim()).filter((t) => t !== '');
  if (typeof v === 'string') return splitTags(v);
  return [];
}

/** The three lists of a tag object; null when all of them are empty. */
export function tagListsOf(tags: unknown): TagLists | null {
  const o = isObj(tags) ? tags : {};
  const out = { positive: tagList(o.positive), risk: tagList(o.risk), opportunity: tagList(o.opportunity) };
  return out.positive.length + out.risk.length + out.opportunity.length === 0 ? null : out;
}

/** The tags of a stored ai_tags text: its JSON's `tags` (or itself); plain text gives positive tags. */
export function storedTagLists(aiTags: string | null | undefined): TagLists | null {
  const text = aiTags ?? '';
  if (text.trim() === '') return null;
  const start = text.indexOf('{');
  const end = text.lastIndexOf('}');
  const span = start >= 0 && end > start ? text.slice(start, end + 1) : text;
  let value: unknown;
  try {
    value = JSON.parse(span);
  } catch {
    const positive = splitTags(text);
    return positive.length === 0 ? null : { positive, risk: [], opportunity: [] };
  }
  return tagListsOf(isObj(value) && present(value.tags) ? value.tags : value);
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/**
 * The memory bank with one service record appended: "[服务记录] {date} {HH}:{MM} {project}", the
 * content and "---"; after the old bank trimmed, with "---" between when it lacks one.
 */
export function appendMemoryRecord(bank: string | null | undefined, input: { date?: string; project?: string; content: string; now?: Date }): string {
  const now = input.now ?? new Date();
  const date = input.date && input.date.trim() !== '' ? input.date.trim() : dayjs(now).format('YYYY-MM-DD');
  const stamp = `${date} ${pad2(now.getHours())}:${pad2(now.getMinutes())}`;
  const project = input.project?.trim() || '个性化记录';
  const record = `[服务记录] ${stamp} ${project}\n${input.content.trim()}\n---`;
  const old = (bank ?? '').trim();
  if (old === '') return record;
  return old.endsWith('---') ? `${old}\n${record}` : `${old}\n---\n${record}`;
}

export interface Upsell {
  title: string;
  reason: string;
  price: string;
  script: string;
  confidence: string;
}

export interface UpsellResult {
  items: Upsell[];
  summary: string;
  /** A lone product of an object reply without recommendations. */
  product: string;
  reason: string;
}

/** The upsell card of a cleaned reply: a JSON list, or an object's `recommendations`; plain text as one entry. */
export function readUpsell(clean: string): UpsellResult {
  const parsed = parseAiJson(clean);
  if (parsed === undefined) return { items: [{ title: extractContentText(clean), reason: '', price: '', script: '', confidence: '' }], summary: '', product: '', reason: '' };
  const o = isObj(parsed) ? parsed : {};
  const list = Array.isArray(parsed) ? parsed : Array.isArray(o.recommendations) ? o.recommendations : [];
  const items = list.map((r, i): Upsell => {
    const e = isObj(r) ? r : {};
    const price = present(e.estimated_price) ? e.estimated_price : e.price;
    return {
      title: textOf(e.product) || textOf(e.name) || (typeof r === 'string' ? r : `推荐${i + 1}`),
      reason: textOf(e.reason),
      price: textOf(price),
      script: textOf(e.script),
      confidence: textOf(e.confidence),
    };
  });
  return { items, summary: textOf(o.summary), product: items.length === 0 ? textOf(o.product) : '', reason: textOf(o.reason) };
}

export interface ForecastSegment {
  name: string;
  count: string;
  description: string;
  advice: string;
}

export interface ForecastCustomer {
  name: string;
  segment: string;
  churn: string;
  upgrade: string;
  action: string;
}

export interface ForecastAdvice {
  segment: string;
  advice: string;
  priority: string;
}

export interface Forecast {
  summary: string;
  segments: ForecastSegment[];
  /** The text of `segments` when a reply gives one instead of a list. */
  segmentsText: string;
  customers: ForecastCustomer[];
  resourceAllocation: string;
  resourceAdvice: ForecastAdvice[];
}

/** A probability as shown: a number as a percentage (0.3 and 30 both read 30%), a text as it came. */
export function percentOf(v: unknown): string {
  if (typeof v === 'number' && Number.isFinite(v)) return `${Math.round(v <= 1 ? v * 100 : v)}%`;
  return textOf(v);
}

/** The forecast card: the summary, segments, the listed customers and the resource advice. */
export function readForecast(clean: string): Forecast {
  const parsed = parseAiJson(clean);
  const o: Obj = isObj(parsed) ? parsed : { summary: extractContentText(clean) };
  const objects = (v: unknown) => (Array.isArray(v) ? v.filter(isObj) : []);
  const lines = (v: unknown) => listed(v).map((x) => (typeof x === 'string' ? { segment: '', advice: x, priority: '' } : x));
  return {
    summary: textOf(o.summary),
    segments: objects(o.segments).map((s, i) => ({
      name: textOf(s.segment) || textOf(s.name) || `分层${i + 1}`,
      count: textOf(s.count),
      description: textOf(s.description),
      advice: textOf(s.advice),
    })),
    segmentsText: typeof o.segments === 'string' ? o.segments : '',
    customers: objects(o.customers).map((c) => ({
      name: textOf(c.name) || textOf(c.id),
      segment: textOf(c.segment),
      churn: percentOf(c.churn_probability),
      upgrade: percentOf(c.upgrade_probability),
      action: textOf(c.action_suggestion),
    })),
    resourceAllocation: typeof o.resource_allocation === 'string' ? o.resource_allocation : present(o.resource_allocation) ? JSON.stringify(o.resource_allocation, null, 2) : '',
    resourceAdvice: lines(o.resource_advice)
      .filter(isObj)
      .map((a) => ({ segment: textOf(a.segment), advice: textOf(a.advice), priority: textOf(a.priority) })),
  };
}

export interface Extraction {
  preferences: string;
  health_notes: string;
  follow_up: string;
  extracted: string;
  summary: string;
}

const joinedText = (v: unknown) => (Array.isArray(v) ? v.map(textOf).filter((t) => t !== '').join('、') : textOf(v));

/** The extraction card of a cleaned reply; plain text becomes `extracted`. */
export function readExtraction(clean: string): Extraction {
  const parsed = parseAiJson(clean);
  const o: Obj = isObj(parsed) ? parsed : { extracted: extractContentText(clean) };
  return {
    preferences: joinedText(o.preferences),
    health_notes: joinedText(o.health_notes),
    follow_up: joinedText(o.follow_up),
    extracted: textOf(o.extracted),
    summary: textOf(o.summary),
  };
}

// ---------------------------------------------------------------- sales module

export const PHONE_TONES = [
  { label: '专业', value: 'professional' },
  { label: '热情', value: 'warm' },
  { label: '随意', value: 'casual' },
];

/** " 复制全部话术": every step, empty ones included, as "{label}：" and its text. */
export function phoneScriptCopyText(script: Record<StepKey, string>): string {
  return STEPS.map((s) => `${s.label}：\n${script[s.key] ?? ''}`).join('\n\n');
}

export interface WakeupMessage {
  tier: string;
  name: string;
  text: string;
}

export interface Wakeup {
  messages: WakeupMessage[];
  summary: string;
  /** A reply without JSON, shown as it came. */
  plain: string;
}

export const tierColor = (tier: string): string => (tier.includes('重') ? '#ff4d4f' : tier.includes('中') ? '#faad14' : '#52c41a');

/** The wake-up card: a JSON list (or an object's `messages`) one message each; plain text as it came. */
export function readWakeup(clean: string): Wakeup {
  const parsed = parseAiJson(clean);
  if (parsed === undefined) return { messages: [], summary: '', plain: extractContentText(clean) };
  const o = isObj(parsed) ? parsed : {};
  const list = Array.isArray(parsed) ? parsed : listed(o.messages);
  return {
    messages: list.map((m) => {
      const e = isObj(m) ? m : {};
      const text = textOf(e.message) || textOf(e.content) || (typeof m === 'string' ? m : JSON.stringify(m));
      return { tier: textOf(e.tier), name: textOf(e.customer_name), text };
    }),
    summary: textOf(o.summary),
    plain: '',
  };
}

/** The care text: `content`, `text` or `message` of the reply's {...} span; the text itself when it holds none. */
export function careText(clean: string): string {
  const start = clean.indexOf('{');
  const end = clean.lastIndexOf('}');
  if (start < 0 || end <= start) return clean;
  try {
    const v = JSON.parse(clean.slice(start, end + 1));
    if (!isObj(v)) return clean;
    return textOf(v.content) || textOf(v.text) || textOf(v.message);
  } catch {
    return clean;
  }
}

/**
 * The marketing section's text. A reply object with a `contents` list shows its posts joined
 * by an empty line, bare or fenced; a list its first post; an object its own text.
 */
export function marketingText(answer: unknown): string {
  const clean = replyText(answer, 'contents');
  const parsed = parseAiJson(clean);
  if (parsed === undefined) return extractContentText(clean);
  if (Array.isArray(parsed)) {
    const first = isObj(parsed[0]) ? parsed[0] : {};
    return textOf(first.content) || textOf(first.text) || (typeof parsed[0] === 'string' ? parsed[0] : clean);
  }
  if (isObj(parsed)) {
    if (Array.isArray(parsed.contents)) return extractContentText(JSON.stringify({ contents: parsed.contents }));
    return textOf(parsed.content) || textOf(parsed.text) || textOf(parsed.message) || clean;
  }
  return clean;
}

/** Height of a grown text area: 24 per display line (22 characters each) plus 40, at least 128. */
export function grownHeight(text: string): number {
  const lines = text.split('\n').reduce((n, line) => n + Math.max(1, Math.ceil([...line].length / 22)), 0);
  return Math.max(128, lines * 24 + 40);
}

// ---------------------------------------------------------------- compass module

/** A dimension's shown label: its own, else the label of its key, else the key. */
export function dimensionLabel(d: Pick<CompassDimension, 'key' | 'label'>): string {
  if (d.label !== '' && d.label !== d.key) return d.label;
  return DIMENSION_TILES.find((t) => t.key === d.key)?.label ?? d.key;
}

/** The score colour of a tile: green from 80, rose gold from 60, else red. */
export const phoneScoreColor = (score: number, roseGold: string): string => (score >= 80 ? '#52c41a' : score >= 60 ? roseGold : '#ff4d4f');

/** The scenario's metrics: each dimension's key (its label when the key is empty) to its score. */
export function currentMetrics(dimensions: Pick<CompassDimension, 'key' | 'label' | 'score'>[]): Record<string, number> {
  const out: Record<string, number> = {};
  for (const d of dimensions) out[d.key !== '' ? d.key : d.label] = d.score;
  return out;
}

/** A scenario reply: its summary, else the whole JSON indented, and the impact line. */
export function readScenario(clean: string): { text: string; impact: string } {
  const parsed = parseAiJson(clean);
  const o: Obj = isObj(parsed) ? parsed : parsed === undefined ? { summary: extractContentText(clean) } : { value: parsed };
  const summary = textOf(o.summary) || textOf(o.raw_text);
  const impact = typeof o.impact === 'string' || typeof o.impact === 'number' ? String(o.impact) : present(o.impact) ? JSON.stringify(o.impact) : '';
  return { text: summary !== '' ? summary : JSON.stringify(parsed ?? o, null, 2), impact };
}
