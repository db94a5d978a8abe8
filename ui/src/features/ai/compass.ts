// The store compass's pure rules: reading a diagnosis of any reply shape into one form, the
// daily limit, the colours and words by score, the shown error texts and scenario replies.
import dayjs from 'dayjs';
import { parseAiJson } from '@/lib/platformSpecs';
import type { ChartOption } from '@/lib/charts';
import { parseDateText } from '@/lib/format';
import { callCommand } from '@/shell/bridge';
import { unwrapData } from '@/shell/reply';

export interface CompassMetric {
  label: string;
  value: string;
  trend: string;
}

export interface CompassDimension {
  key: string;
  label: string;
  score: number;
  level: string;
  metrics: CompassMetric[];
  diagnosis: string;
}

export interface CompassAlert {
  level: string;
  dimension: string;
  message: string;
}

export interface CompassAdvice {
  title: string;
  detail: string;
  priority: string;
}

export interface CompassAction {
  action: string;
  expected_impact: string;
  difficulty: string;
}

export interface CompassResult {
  overall_score: number;
  dimensions: CompassDimension[];
  alerts: CompassAlert[];
  business_advice: CompassAdvice[];
  marketing_advice: CompassAdvice[];
  management_advice: CompassAdvice[];
  action_items: CompassAction[];
}

/** A reply that held no JSON: its text, nothing to show or save. */
export interface CompassRawText {
  raw_text: string;
}

type Obj = Record<string, unknown>;

const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The first of the members present and not null. */
function pick(o: Obj, names: string[]): unknown {
  for (const n of names) if (o[n] !== undefined && o[n] !== null) return o[n];
  return undefined;
}

function text(o: Obj, names: string[], fallback: string): string {
  const v = pick(o, names);
  return v === undefined ? fallback : String(v);
}

function num(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

function list(o: Obj, names: string[]): Obj[] {
  const v = pick(o, names);
  return Array.isArray(v) ? v.filter(isObj) : [];
}

export function levelByScore(score: number): string {
  if (score >= 80) return '优秀';
  if (score >= 60) return '良好';
  if (score >= 40) return '一般';
  return '较差';
}

export function colorByScore(score: number): string {
  if (score >= 80) return '#52c41a';
  if (score >= 60) return '#1890ff';
  if (score >= 40) return '#faad14';
  return '#ff4d4f';
}

const LEVEL_COLORS: Record<string, string> = { 优秀: '#52c41a', 良好: '#1890ff', 一般: '#faad14', 较差: '#ff4d4f' };
export const colorByLevel = (level: string): string => LEVEL_COLORS[level] ?? '#999';

const advice = (o: Obj, name: string): CompassAdvice[] =>
  list(o, [name]).map((a) => ({
    title: text(a, ['title', 'name', 'action'], ''),
    detail: text(a, ['detail', 'content', 'description'], ''),
    priority: text(a, ['priority', 'importance'], 'medium'),
  }));

function dimension(d: Obj): CompassDimension {
  const score = num(pick(d, ['score', 'value', 'rating']));
  return {
    key: text(d, ['key', 'id', 'name'], ''),
    label: text(d, ['label', 'name', 'title', 'key'], ''),
    score,
    level: text(d, ['level'], levelByScore(score)),
    metrics: list(d, ['metrics', 'indicators']).map((m) => ({
      label: text(m, ['label', 'name', 'title'], ''),
      value: text(m, ['value', 'data'], ''),
      trend: text(m, ['trend', 'direction'], 'stable'),
    })),
    diagnosis: text(d, ['diagnosis', 'analysis', 'summary'], ''),
  };
}

/**
 * Any diagnosis reply in the one form the module shows. A reply that held no JSON (a bare text, or
 * the command's {raw_text} for one) stays {raw_text}: it is no diagnosis to show or save.
 */
export function normalizeCompassResult(value: unknown): CompassResult | CompassRawText {
  let v = value;
  if (typeof v === 'string') {
    const found = parseAiJson(v);
    if (found === undefined) return { raw_text: v };
    v = found;
  }
  if (isObj(v) && typeof v.raw_text === 'string') return { raw_text: v.raw_text };
  let o: Obj = isObj(v) ? v : {};
  if (isObj(o.data)) o = o.data;
  if (isObj(o.result)) o = o.result;
  return {
    overall_score: num(pick(o, ['overall_score', 'overall', 'total_score'])),
    dimensions: list(o, ['dimensions', 'dimension_scores']).map(dimension),
    alerts: list(o, ['alerts', 'warnings']).map((a) => ({
      level: text(a, ['level', 'severity', 'type'], 'low'),
      dimension: text(a, ['dimension', 'area'], ''),
      message: text(a, ['message', 'content', 'text'], ''),
    })),
    business_advice: advice(o, 'business_advice'),
    marketing_advice: advice(o, 'marketing_advice'),
    management_advice: advice(o, 'management_advice'),
    action_items: list(o, ['action_items', 'actions']).map((a) => ({
      action: text(a, ['action', 'title', 'name'], ''),
      expected_impact: text(a, ['expected_impact', 'impact', 'effect'], ''),
      difficulty: text(a, ['difficulty', 'effort'], 'medium'),
    })),
  };
}

export const emptyCompassResult = (): CompassResult => normalizeCompassResult({}) as CompassResult;

export const isRawText = (r: CompassResult | CompassRawText): r is CompassRawText => 'raw_text' in r;

/** The saved diagnosis of `load_compass_result`: its text read as JSON, an unreadable one as empty. */
export function savedCompassResult(stored: unknown): CompassResult {
  let v = stored;
  if (typeof v === 'string') {
    try {
      v = JSON.parse(v);
    } catch {
      v = {};
    }
  }
  const r = normalizeCompassResult(isObj(v) ? v : {});
  return isRawText(r) ? emptyCompassResult() : r;
}

export interface SavedCompass {
  result: CompassResult | null;
  time: string;
}

/** The stored diagnosis and its time, on either road; null when none is stored. */
export async function loadSavedCompass(): Promise<SavedCompass | null> {
  const reply = unwrapData<{ result?: unknown; time?: unknown } | null>(await callCommand('load_compass_result', {}));
  if (!reply || reply.result === undefined || reply.result === null || reply.result === '') return null;
  return { result: savedCompassResult(reply.result), time: typeof reply.time === 'string' ? reply.time : '' };
}

/** A stored "YYYY-MM-DD HH:MM:SS" time falls on the current local day. */
export function isToday(time: string | null | undefined, now: dayjs.Dayjs = dayjs()): boolean {
  const d = parseDateText(time);
  return d !== null && d.isSame(now, 'day');
}

const ERROR_TEXTS: [string[], string][] = [
  [['超时'], 'AI 服务响应超时，请稍后重试'],
  [['连接失败', '无法连接'], '无法连接 AI 服务，请检查网络连接'],
  [['上限', '429'], '今日 AI 请求已达上限，请明天再试'],
  [['未启用'], 'AI 功能未启用，请在设置中开启'],
  [['数据聚合'], '门店数据读取失败，请稍后重试'],
  [['返回错误'], 'AI 服务暂时不可用，请稍后重试'],
];

/** The text shown for a failed diagnosis's message. */
export function compassErrorText(message: string): string {
  for (const [needles, shown] of ERROR_TEXTS) if (needles.some((n) => message.includes(n))) return shown;
  return message;
}

export const UNPARSABLE_TEXT = 'AI 返回内容无法解析，请重新诊断';

/** A scenario reply: a text's JSON, else {raw_text}; anything else as it came. */
export function scenarioReply(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  return parseAiJson(value) ?? { raw_text: value };
}

/** The expected-improvement line of a scenario reply: the text, else its description or detail. */
export function improvementText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (isObj(v)) return text(v, ['description', 'detail'], '');
  return v === undefined || v === null ? '' : String(v);
}

export const ALERT_LEVELS: Record<string, { label: string; color: string }> = {
  high: { label: '高风险', color: '#ff4d4f' },
  medium: { label: '中风险', color: '#faad14' },
  low: { label: '提示', color: '#1890ff' },
};
export const alertLevel = (level: string) => (level in ALERT_LEVELS ? level : 'low');

export const TRENDS: Record<string, { symbol: string; color: string }> = {
  up: { symbol: '↑', color: '#52c41a' },
  down: { symbol: '↓', color: '#ff4d4f' },
  stable: { symbol: '→', color: '#999' },
};
export const trendOf = (trend: string) => TRENDS[trend] ?? TRENDS.stable;

export const PRIORITIES: Record<string, { label: string; color: string }> = {
  high: { label: '高优先', color: '#ff4d4f' },
  medium: { label: '中优先', color: '#faad14' },
  low: { label: '低优先', color: '#1890ff' },
};
export const priorityOf = (p: string) => PRIORITIES[p] ?? PRIORITIES.medium;

export const difficultyColor = (d: string): string => (d === 'easy' ? '#52c41a' : d === 'hard' ? '#ff4d4f' : '#faad14');

export const SCENARIO_PRESETS = [
  { key: 'increase_retention', label: '提高回头率', description: '提升老客复购率' },
  { key: 'increase_new_customers', label: '增加新客', description: '扩大客源渠道' },
  { key: 'launch_membership', label: '推出会员卡', description: '建立会员体系' },
  { key: 'optimize_scheduling', label: '优化排班', description: '提高员工利用率' },
  { key: 'boost_avg_order', label: '提升客单价', description: '增加单次消费额' },
  { key: 'clear_inventory', label: '清理库存', description: '减少滞销积压' },
];

export const DIMENSION_TILES = [
  { key: 'customer_power', label: '客群力', emoji: '👥', color: '#667eea' },
  { key: 'marketing_power', label: '营销力', emoji: '📣', color: '#f5576c' },
  { key: 'service_power', label: '服务力', emoji: '💎', color: '#43e97b' },
  { key: 'management_power', label: '管理力', emoji: '⚙️', color: '#faad14' },
  { key: 'product_power', label: '产品力', emoji: '📦', color: '#1890ff' },
  { key: 'growth_power', label: '增长力', emoji: '📈', color: '#a6c1ee' },
];

export const FEATURE_CARDS = [
  { emoji: '📊', title: '综合评分', desc: '六维度雷达图 + 健康分', color: '#43e97b' },
  { emoji: '💡', title: '智能建议', desc: '经营/营销/管理三维度', color: '#B76E79' },
  { emoji: '🔮', title: '情景模拟', desc: '预测改善效果与风险', color: '#D4A574' },
];

/** The radar of the scores: one axis per dimension, named by `labelOf`. */
export function radarOption(dimensions: CompassDimension[], roseGold: string, labelOf: (d: CompassDimension) => string = (d) => d.label): ChartOption {
  return {
    // Drawn at once: the shown scores are final, nothing to animate towards.
    animation: false,
    tooltip: { trigger: 'item' },
    radar: { indicator: dimensions.map((d) => ({ name: labelOf(d), max: 100 })), shape: 'polygon', splitNumber: 4 },
    series: [
      {
        type: 'radar',
        lineStyle: { color: roseGold, width: 2.5 },
        itemStyle: { color: roseGold },
        areaStyle: { color: 'rgba(183,110,121,0.15)' },
        symbol: 'circle',
        symbolSize: 8,
        data: [{ name: '当前', value: dimensions.map((d) => d.score) }],
      },
    ],
  };
}
