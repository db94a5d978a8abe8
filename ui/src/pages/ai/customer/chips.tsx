// The AI tag chips of a customer, by group, and the money text of the insights page.
import { preWrap } from '@/features/ai/styles';
import type { TagGroups } from '@/features/ai/memory';

const TAG_STYLES: { key: keyof TagGroups; label: string; color: string; bg: string }[] = [
  { key: 'positive', label: '正面特征', color: '#52C41A', bg: 'rgba(82,196,26,0.1)' },
  { key: 'risk', label: '风险提示', color: '#FA8C16', bg: 'rgba(250,140,22,0.1)' },
  { key: 'opportunity', label: '机会识别', color: '#1890FF', bg: 'rgba(24,144,255,0.1)' },
];

export const yuan = (n: number | null | undefined) => `¥${Math.round(n ?? 0)}`;

export function Chips({ tags, labelled }: { tags: TagGroups; labelled?: boolean }) {
  return (
    <div style={{ display: 'flex', flexDirection: labelled ? 'column' : 'row', flexWrap: 'wrap', gap: 6 }}>
      {TAG_STYLES.filter((t) => !labelled || tags[t.key].length > 0).map((t) => (
        <div key={t.key} className="ai-tag-group" data-group={t.key} style={{ display: 'flex', flexWrap: 'wrap', gap: 6, alignItems: 'center' }}>
          {labelled && <span style={{ color: t.color, fontWeight: 600 }}>{t.label}</span>}
          {tags[t.key].map((x, i) => (
            <span key={i} className="ai-tag-chip" style={{ color: t.color, background: t.bg, borderRadius: 8, padding: '2px 8px', ...preWrap }}>
              {x}
            </span>
          ))}
        </div>
      ))}
    </div>
  );
}
