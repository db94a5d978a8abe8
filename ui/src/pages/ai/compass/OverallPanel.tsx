// The overall health score and the six dimensions' tiles of a diagnosis.
import { Progress, Tag } from 'antd';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle } from '@/features/ai/styles';
import { colorByLevel, colorByScore, levelByScore, type CompassResult } from '@/features/ai/compass';

export function OverallPanel({ result, onSelect }: { result: CompassResult; onSelect: (key: string) => void }) {
  const colors = useBeautyColors();
  const score = result.overall_score;
  const color = colorByScore(score);
  return (
    <div className="ai-compass-overall" style={cardStyle(colors)}>
      <div style={{ fontWeight: 700, marginBottom: 8 }}>综合健康分</div>
      <div style={{ textAlign: 'center', marginBottom: 10 }}>
        <Progress
          type="dashboard"
          size={100}
          percent={score}
          strokeColor={{ '0%': color, '100%': `${color}cc` }}
          format={() => (
            <div>
              <div className="ai-compass-score" style={{ fontSize: 26, fontWeight: 800, color }}>
                {score}
              </div>
              <div className="ai-compass-level" style={{ fontSize: 13, color }}>
                {levelByScore(score)}
              </div>
            </div>
          )}
        />
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 8 }}>
        {result.dimensions.map((d) => {
          const c = colorByLevel(d.level);
          return (
            <div key={d.key} className="ai-compass-dim" data-key={d.key} onClick={() => onSelect(d.key)} style={{ padding: 8, borderRadius: 10, cursor: 'pointer', border: `1px solid ${colors.cardBorder}` }}>
              <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
                <span className="ai-compass-dim-label">{d.label}</span>
                <Tag className="ai-compass-dim-level" color={c} style={{ marginInlineEnd: 0 }}>
                  {d.level}
                </Tag>
              </div>
              <div style={{ height: 4, borderRadius: 2, background: colors.cardBorder, margin: '6px 0' }}>
                <div style={{ width: `${Math.max(0, Math.min(100, d.score))}%`, height: 4, borderRadius: 2, background: c }} />
              </div>
              <div className="ai-compass-dim-score" style={{ fontSize: 20, fontWeight: 700, color: c }}>
                {d.score}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
