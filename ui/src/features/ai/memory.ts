// Readings of a customer's AI texts the workbench modules share: the memory bank's entries, the
// stored ai_tags shown as chips, and the reply of a memory analysis. All of it is untrusted text.
import { parseAiJson, stripThinkTags } from '@/lib/platformSpecs';

export interface MemoryEntry {
  header: string;
  body: string;
}

const SERVICE_MARK = '[服务记录]';

/**
 * The entries of a memory bank, oldest first: pieces between "---" lines, each headed by its
 * "[服务记录]" line when it has one. The phone reading also splits at CRLF and shows a header
 * whose body is empty as the body.
 */
export function parseMemoryBank(text: string | null | undefined, { phone = false }: { phone?: boolean } = {}): MemoryEntry[] {
  if (!text) return [];
  return text
    .split('---')
    .filter((piece) => piece.trim() !== '')
    .map((piece) => {
      const trimmed = piece.trim();
      const lines = trimmed.split(phone ? /\r?\n/ : '\n');
      const at = lines.findIndex((l) => l.startsWith(SERVICE_MARK));
      const entry =
        at < 0
          ? { header: '', body: trimmed }
          : { header: lines[at].slice(SERVICE_MARK.length).trim() || '服务记录', body: lines.slice(at + 1).join('\n').trim() };
      return phone && entry.body === '' ? { ...entry, body: entry.header } : entry;
    });
}

export interface TagGroups {
  positive: string[];
  risk: string[];
  opportunity: string[];
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.map((x) => (typeof x === 'string' ? x : JSON.stringify(x))) : []);
const groups = (tags: Obj): TagGroups => ({ positive: texts(tags.positive), risk: texts(tags.risk), opportunity: texts(tags.opportunity) });

/** The tags card's reading of a stored ai_tags: its tag groups, else null (the text shows as it is). */
export function storedTagGroups(aiTags: string | null | undefined): TagGroups | null {
  const span = /\{[\s\S]*"tags"[\s\S]*\}/.exec(aiTags ?? '');
  if (!span) return null;
  let value: unknown;
  try {
    value = JSON.parse(span[0]);
  } catch {
    return null;
  }
  return isObj(value) && value.tags && isObj(value.tags) ? groups(value.tags) : null;
}

export interface Recommendation {
  name: string;
  reason: string;
  script: string;
  estimated_price?: number;
}

export interface MemoryAnalysis {
  tags?: TagGroups;
  recommendations: Recommendation[];
  summary: string;
  visit_summary: string[];
  care_suggestions: string[];
}

const str = (v: unknown): string => (v === undefined || v === null ? '' : String(v));

/** A price as a plain number; unset for 0 and for what is no number. */
function price(r: Obj): number | undefined {
  const given = r.estimated_price;
  const raw = given === undefined || given === null || given === '' || Number(given) === 0 ? r.price : given;
  if (typeof raw !== 'number' && typeof raw !== 'string') return undefined;
  const n = Number(raw);
  return Number.isFinite(n) && n !== 0 ? n : undefined;
}

/** The reply of `ai_memory_analyze` read into what the module shows; empty without a JSON object. */
export function readMemoryAnalysis(answer: unknown): MemoryAnalysis {
  let text: string;
  if (typeof answer === 'string') text = answer;
  else {
    const inner = isObj(answer) ? (answer.data ?? answer.analysis) : undefined;
    text = inner === undefined || inner === null ? '' : typeof inner === 'string' ? inner : JSON.stringify(inner);
  }
  const out: MemoryAnalysis = { recommendations: [], summary: '', visit_summary: [], care_suggestions: [] };
  const v = parseAiJson(stripThinkTags(text));
  if (!isObj(v)) return out;
  if (v.tags) out.tags = groups(isObj(v.tags) ? v.tags : {});
  if (Array.isArray(v.recommendations))
    out.recommendations = v.recommendations.filter(isObj).map((r) => ({ name: str(r.name), reason: str(r.reason), script: str(r.script), estimated_price: price(r) }));
  if (v.summary) out.summary = str(v.summary);
  if (Array.isArray(v.visit_summary)) out.visit_summary = texts(v.visit_summary);
  if (Array.isArray(v.care_suggestions)) out.care_suggestions = texts(v.care_suggestions);
  return out;
}
