// From an AI marketing reply to the cards of the preview: the posts it holds (a list, or the
// `contents` or `items` of an object), each unwrapped from JSON texts and fences, merged into
// one card when there are several, and the scenarios the AI suggested for the platform.
import {
  extractContentText,
  extractJsonText,
  flattenAiText,
  isPlatformCode,
  stripThinkTags,
  unwrapAiValue,
  type PlatformCode,
} from '@/lib/platformSpecs';

export interface GeneratedContent {
  id: string;
  platform: string;
  title: string;
  content: string;
  hashtags: string[];
  cta: string;
  charCount: number;
}

export interface ReplyCards {
  cards: GeneratedContent[];
  /** The platform's new scenario chips, when the reply suggested some. */
  scenarios?: { platform: PlatformCode; list: string[] };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Characters, not UTF-16 units: an emoji counts once. */
export const charLength = (text: string) => [...text].length;

/** The reply text of an answer: a text, else its `data`, else its `contents`, as text. */
export function answerText(answer: unknown): string {
  let h: unknown = answer;
  if (typeof h !== 'string') {
    if (isObject(h) && h.data !== undefined && h.data !== null) h = h.data;
    else if (isObject(h) && h.contents !== undefined && h.contents !== null) h = h.contents;
    else if (h === undefined || h === null) h = '';
  }
  return typeof h === 'string' ? h : JSON.stringify(h);
}

function displayOf(value: unknown): string {
  const v = unwrapAiValue(value);
  if (typeof v === 'string') return flattenAiText(v);
  return flattenAiText(extractContentText(JSON.stringify(v) ?? ''));
}

function textOf(value: unknown): string {
  const v = unwrapAiValue(value);
  return typeof v === 'string' ? flattenAiText(v) : '';
}

export function replyToCards(answer: unknown, contentType: string, now: number): ReplyCards {
  const h = answerText(answer);
  const fallback = (): ReplyCards => {
    const content = flattenAiText(extractContentText(h));
    return { cards: [{ id: `gen_${now}_0`, platform: contentType, title: '', content, hashtags: [], cta: '', charCount: charLength(content) }] };
  };
  const a = extractJsonText(h) ?? stripThinkTags(h);
  let parsed: unknown;
  try {
    parsed = JSON.parse(a);
  } catch {
    return fallback();
  }
  const list = Array.isArray(parsed) ? parsed : isObject(parsed) ? (parsed.contents ?? parsed.items) : undefined;
  if (!Array.isArray(list) || list.length === 0) return fallback();

  const items = list.map((c, g): GeneratedContent => {
    const o = isObject(c) ? c : {};
    const content = displayOf(o.content ?? o.text ?? '');
    const hashtags = Array.isArray(o.hashtags) ? o.hashtags.map((t) => (typeof t === 'string' ? textOf(t) : String(t))) : [];
    return {
      id: `gen_${now}_${g}`,
      platform: typeof o.platform === 'string' && o.platform !== '' ? o.platform : contentType,
      title: o.title === undefined ? '' : textOf(o.title),
      content,
      hashtags,
      cta: o.cta === undefined ? '' : textOf(o.cta),
      charCount: charLength(content),
    };
  });
  let card = items[0];
  if (items.length > 1) {
    const tags: string[] = [];
    for (const item of items) for (const t of item.hashtags) if (!tags.includes(t)) tags.push(t);
    card = {
      ...items[0],
      id: `gen_${now}_0`,
      title: items.find((i) => i.title !== '')?.title ?? '',
      content: items
        .map((i) => i.content)
        .filter((c) => c !== '')
        .join('\n\n'),
      hashtags: tags,
      cta: items.find((i) => i.cta !== '')?.cta ?? '',
      charCount: items.reduce((n, i) => n + i.charCount, 0),
    };
  }
  const out: ReplyCards = { cards: [card] };
  const suggested = isObject(parsed) ? parsed.suggested_scenarios : undefined;
  if (Array.isArray(suggested) && suggested.length > 0 && isPlatformCode(contentType))
    out.scenarios = { platform: contentType, list: suggested.map((s) => String(s)) };
  return out;
}
