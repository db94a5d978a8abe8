// The four social platforms the marketing tools write for, and the readers that turn an AI
// reply (reasoning blocks, code fences, JSON with text around it, JSON inside JSON texts) into
// a JSON value or readable text. Every AI screen reads its replies through these.
//
// stripThinkTags cuts everything up to the last "</think>", which the back end's clean-up does
// not: a reply the back end passed on may still carry an unclosed block's tail.

export type PlatformCode = 'moments' | 'xiaohongshu' | 'douyin' | 'wechat_article';

export interface PlatformSpec {
  key: PlatformCode;
  label: string;
  icon: string;
  minChars: number;
  maxChars: number;
  optimalChars: number;
  hashtagFormat: 'none' | 'hash';
  maxHashtags: number;
  emojiLevel: 'rich' | 'subtle';
  accentColor: string;
  accentGradient: string;
  viralHook: string;
  platformStyles: string[];
  previewType: PlatformCode;
  tips: string[];
}

function spec(
  key: PlatformCode,
  label: string,
  icon: string,
  chars: [number, number, number],
  hashtagFormat: 'none' | 'hash',
  maxHashtags: number,
  emojiLevel: 'rich' | 'subtle',
  accentColor: string,
  secondColor: string,
  viralHook: string,
  platformStyles: string[],
  tips: string[],
): PlatformSpec {
  return {
    key,
    label,
    icon,
    minChars: chars[0],
    maxChars: chars[1],
    optimalChars: chars[2],
    hashtagFormat,
    maxHashtags,
    emojiLevel,
    accentColor,
    accentGradient: `linear-gradient(135deg, ${accentColor} 0%, ${secondColor} 100%)`,
    viralHook,
    platformStyles,
    previewType: key,
    tips,
  };
}

export const PLATFORM_SPECS: Record<PlatformCode, PlatformSpec> = {
  moments: spec(
    'moments',
    '朋友圈',
    '💬',
    [30, 300, 120],
    'none',
    0,
    'rich',
    '#B76E79',
    '#D4A574',
    '真实连接',
    ['项目种草', '客户见证', '效果对比', '限时特惠'],
    ['正文不超过6行会被完整展示', '配图1/3/4/6/9张效果最佳', '避免纯文字，搭配图片或视频'],
  ),
  xiaohongshu: spec(
    'xiaohongshu',
    '小红书',
    '📕',
    [100, 1000, 400],
    'hash',
    10,
    'rich',
    '#FF2442',
    '#FF6B81',
    '种草引流',
    ['亲测分享', '探店打卡', '前后对比', '护肤干货'],
    ['标题控制在20字以内', '正文分段落，每段2-3句', '必加话题标签，3-8个最佳', '首图决定点击率'],
  ),
  douyin: spec(
    'douyin',
    '抖音',
    '🎵',
    [20, 200, 80],
    'hash',
    5,
    'subtle',
    '#FE2C55',
    '#FF6B81',
    '爆款曝光',
    ['变美逆袭', '过程揭秘', '前后对比', '护肤科普'],
    ['文案简短有力，前3秒决定留存', '话题标签2-3个即可', '配合热门BGM效果更佳'],
  ),
  wechat_article: spec(
    'wechat_article',
    '公众号',
    '📰',
    [500, 5000, 1500],
    'none',
    0,
    'subtle',
    '#07C160',
    '#2DC84D',
    '专业权威',
    ['专业权威', '温暖亲和', '知识干货', '案例故事'],
    ['标题吸引眼球，控制在30字内', '正文结构清晰，善用小标题', '文末加引导关注和互动'],
  ),
};

export const PLATFORM_CODES = Object.keys(PLATFORM_SPECS) as PlatformCode[];

export function isPlatformCode(v: unknown): v is PlatformCode {
  return typeof v === 'string' && (PLATFORM_CODES as string[]).includes(v);
}

type Json = unknown;

function tryParse(text: string): { ok: true; value: Json } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function nonEmptyText(v: unknown): v is string {
  return typeof v === 'string' && v !== '';
}

// The first of the members that holds a non-empty text.
function firstText(o: Record<string, unknown>, keys: string[]): string | undefined {
  for (const k of keys) if (nonEmptyText(o[k])) return o[k] as string;
  return undefined;
}

function removeBlocks(text: string, open: string, close: string): string {
  let out = text;
  for (;;) {
    const start = out.indexOf(open);
    if (start < 0) return out;
    const end = out.indexOf(close, start + open.length);
    if (end < 0) return out;
    out = out.slice(0, start) + out.slice(end + close.length);
  }
}

export function stripThinkTags(text: string | null | undefined): string {
  if (!text) return '';
  let out = text;
  const last = out.lastIndexOf('</think>');
  if (last >= 0) out = out.slice(last + '</think>'.length);
  out = removeBlocks(out, '<thinking>', '</thinking>');
  out = removeBlocks(out, '<reasoning>', '</reasoning>');
  return out.trim();
}

const FENCE = /```(?:json)?\s*([\s\S]*?)```/i;

export function extractJsonText(text: string | null | undefined): string | undefined {
  if (!text) return undefined;
  const clean = stripThinkTags(text);
  if (tryParse(clean).ok) return clean;
  const fence = FENCE.exec(clean);
  if (fence) {
    const inner = fence[1].trim();
    if (tryParse(inner).ok) return inner;
  }
  const brace = clean.indexOf('{');
  const bracket = clean.indexOf('[');
  const list = bracket >= 0 && (brace < 0 || bracket < brace);
  const start = list ? bracket : brace;
  const end = clean.lastIndexOf(list ? ']' : '}');
  if (start >= 0 && end > start) {
    const span = clean.slice(start, end + 1);
    if (tryParse(span).ok) return span;
  }
  return undefined;
}

export function parseAiJson(text: string | null | undefined): Json | undefined {
  const t = extractJsonText(text);
  if (t === undefined) return undefined;
  const r = tryParse(t);
  return r.ok ? r.value : undefined;
}

// The code-fence marks taken out, the rest trimmed.
function withoutFences(text: string): string {
  return text.replace(/```(?:json)?/gi, '').trim();
}

function itemText(item: unknown, keys: string[]): string {
  if (typeof item === 'string') return item;
  if (isObject(item)) return firstText(item, keys) ?? '';
  return '';
}

function joinBlank(parts: string[]): string {
  return parts.filter((p) => p !== '').join('\n\n');
}

// The readable text of a parsed reply, or nothing when its shape has none.
function contentOf(value: Json, contentsKeys: string[]): string | undefined {
  if (typeof value === 'string') return value;
  if (Array.isArray(value)) {
    if (value.length > 0 && isObject(value[0]) && 'content' in value[0])
      return joinBlank(value.map((v) => (isObject(v) && typeof v.content === 'string' ? v.content : '')));
    return joinBlank(value.map((v) => itemText(v, ['content', 'text', 'message'])));
  }
  if (isObject(value)) {
    const own = firstText(value, ['summary', 'content', 'text', 'message']);
    if (own !== undefined) return own;
    if (Array.isArray(value.contents))
      return joinBlank(value.contents.map((v) => itemText(v, contentsKeys)));
  }
  return undefined;
}

export function extractContentText(text: string | null | undefined): string {
  if (!text) return '';
  const clean = stripThinkTags(text);
  const parsed = parseAiJson(clean);
  if (parsed !== undefined) {
    const c = contentOf(parsed, ['content', 'text', 'message']);
    if (c !== undefined) return c;
  }
  const rest = withoutFences(clean);
  if (rest.startsWith('{') || rest.startsWith('[')) {
    const again = tryParse(rest);
    if (again.ok) {
      const c = contentOf(again.value, ['content', 'text']);
      if (c !== undefined) return c;
    }
  }
  return rest;
}

function flattenValue(value: Json): string {
  if (typeof value === 'string') return value;
  if (Array.isArray(value))
    return joinBlank(value.map((v) => itemText(v, ['content', 'text', 'message', 'summary'])));
  if (isObject(value)) {
    if (Array.isArray(value.contents)) return flattenValue(value.contents);
    const own = firstText(value, ['content', 'text', 'message']);
    if (own !== undefined) return own;
    return Object.values(value)
      .filter((v): v is string => typeof v === 'string' && [...v].length > 10)
      .join('\n');
  }
  return '';
}

export function flattenAiText(text: string | null | undefined): string {
  if (!text) return '';
  const rest = withoutFences(text);
  const json =
    (rest.startsWith('{') && rest.endsWith('}')) || (rest.startsWith('[') && rest.endsWith(']'));
  if (json) {
    const r = tryParse(rest);
    if (r.ok) return flattenValue(r.value);
  }
  return rest;
}

export function unwrapAiValue(value: Json): Json {
  if (typeof value === 'string') {
    const t = value.trim();
    if (t.startsWith('```')) {
      const inner = t
        .replace(/^```(?:json)?/i, '')
        .replace(/```$/, '')
        .trim();
      const r = tryParse(inner);
      return r.ok ? unwrapAiValue(r.value) : inner;
    }
    if ((t.startsWith('{') && t.endsWith('}')) || (t.startsWith('[') && t.endsWith(']'))) {
      const r = tryParse(t);
      if (r.ok) return unwrapAiValue(r.value);
    }
    return value;
  }
  if (Array.isArray(value)) return value.map(unwrapAiValue);
  if (isObject(value)) {
    for (const k of ['content', 'text', 'message', 'summary']) {
      if (k in value && value[k] !== undefined && value[k] !== null) {
        if (nonEmptyText(value[k])) return value[k];
        break;
      }
    }
    const texts = Object.values(value).filter((v): v is string => typeof v === 'string');
    if (texts.length > 0) return texts.join('\n');
    return JSON.stringify(value);
  }
  return value;
}
