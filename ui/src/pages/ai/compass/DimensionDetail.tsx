// One dimension of a diagnosis: its metrics, the diagnosis text and the advice.
import { Tag } from 'antd';
import { BackButton } from '@/shell/BackButton';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle, preWrap } from '@/features/ai/styles';
import { colorByScore, priorityOf, trendOf, type CompassAdvice, type CompassDimension, type CompassResult } from '@/features/ai/compass';
import { ADVICE_KINDS } from './shared';

function AdviceList({ kind, items }: { kind: (typeof ADVICE_KINDS)[number]; items: CompassAdvice[] }) {
  const colors = useBeautyColors();
  return (
    <div className="ai-compass-detail-advice" data-kind={kind.field} style={{ ...cardStyle(colors), marginBottom: 12 }}>
      <div style={{ fontWeight: 700, marginBottom: 8, color: kind.color }}>
        {kind.icon} {kind.label}
      </div>
      {items.map((a, i) => {
        const p = priorityOf(a.priority);
        return (
          <div key={i} className="ai-compass-detail-advice-item" style={{ marginBottom: 8 }}>
            <span style={{ fontWeight: 700, ...preWrap }}>{a.title}</span> <Tag color={p.color}>{p.label}</Tag>
            <div style={{ color: colors.secondaryText, ...preWrap }}>{a.detail}</div>
          </div>
        );
      })}
    </div>
  );
}

export function DimensionDetail({ dim, result, onBack }: { dim: CompassDimension; result: CompassResult; onBack: () => void }) {
  const colors = useBeautyColors();
  return (
    <div className="ai-compass-detail" style={{ color: colors.darkText }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 10, marginBottom: 12 }}>
        <BackButton variant="iconOnly" onClick={onBack} />
        <span className="ai-compass-detail-label" style={{ fontSize: 20, fontWeight: 700 }}>
          {dim.label}
        </span>
        <Tag className="ai-compass-detail-score" color={colorByScore(dim.score)}>
          {`${dim.score}分 · ${dim.level}`}
        </Tag>
      </div>
      {dim.metrics.length > 0 && (
        <div style={{ display: 'grid', gridTemplateColumns: `repeat(${Math.min(dim.metrics.length, 4)}, 1fr)`, gap: 10, marginBottom: 12 }}>
          {dim.metrics.map((m, i) => {
            const t = trendOf(m.trend);
            return (
              <div key={i} className="ai-compass-metric" style={cardStyle(colors)}>
                <div style={{ color: colors.secondaryText }}>{m.label}</div>
                <span className="ai-compass-metric-value" style={{ fontSize: 22, fontWeight: 700 }}>
                  {m.value}
                </span>{' '}
                <span className="ai-compass-metric-trend" style={{ color: t.color }}>
                  {t.symbol}
                </span>
              </div>
            );
          })}
        </div>
      )}
      <div style={{ ...cardStyle(colors), marginBottom: 12 }}>
        <div style={{ fontWeight: 700, marginBottom: 6 }}>诊断说明</div>
        <div className="ai-compass-diagnosis" style={preWrap}>
          {dim.diagnosis}
        </div>
      </div>
      {ADVICE_KINDS.filter((k) => result[k.field].length > 0).map((k) => (
        <AdviceList key={k.field} kind={k} items={result[k.field]} />
      ))}
    </div>
  );
}
