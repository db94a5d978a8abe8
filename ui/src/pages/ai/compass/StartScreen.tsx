// The compass before its first diagnosis: what it looks at and the start button.
import type { MouseEvent } from 'react';
import { Button } from 'antd';
import { CompassOutlined, ThunderboltOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle, moduleFrameStyle } from '@/features/ai/styles';
import { DIMENSION_TILES, FEATURE_CARDS } from '@/features/ai/compass';

export function StartScreen({ onStart }: { onStart: () => void }) {
  const colors = useBeautyColors();
  const tile = { ...cardStyle(colors), textAlign: 'center' as const, transition: 'transform 0.2s' };
  const lift = { onMouseEnter: (e: MouseEvent<HTMLDivElement>) => (e.currentTarget.style.transform = 'translateY(-3px)'), onMouseLeave: (e: MouseEvent<HTMLDivElement>) => (e.currentTarget.style.transform = 'none') };
  return (
    <div className="ai-compass-start" style={{ ...moduleFrameStyle, justifyContent: 'center', alignItems: 'center', overflowY: 'auto', color: colors.darkText }}>
      <div
        style={{
          position: 'relative',
          overflow: 'hidden',
          width: '100%',
          maxWidth: 900,
          textAlign: 'center',
          padding: '28px 20px',
          borderRadius: 20,
          background: colors.isDark ? 'linear-gradient(135deg, rgba(183,110,121,0.18), rgba(212,165,116,0.1))' : 'linear-gradient(135deg, #fdf2f4, #fbf5ee)',
        }}
      >
        <div style={{ position: 'absolute', width: 140, height: 140, borderRadius: '50%', top: -40, right: -30, background: colors.roseGold, opacity: 0.08 }} />
        <div style={{ position: 'absolute', width: 90, height: 90, borderRadius: '50%', bottom: -30, left: 40, background: colors.roseGold, opacity: 0.06 }} />
        <div style={{ width: 56, height: 56, borderRadius: 16, margin: '0 auto 10px', background: colors.gradientPrimary, color: '#fff', fontSize: 30, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
          <CompassOutlined />
        </div>
        <div style={{ fontSize: 24, fontWeight: 800 }}>AI 经营罗盘</div>
        <div style={{ fontSize: 16, color: colors.secondaryText, margin: '6px 0 16px' }}>聚合全店数据，AI 六维度诊断与优化建议</div>
        <Button className="ai-compass-run" type="primary" size="large" icon={<ThunderboltOutlined />} onClick={onStart}>
          开始诊断
        </Button>
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(6, 1fr)', gap: 10, width: '100%', maxWidth: 900 }}>
        {DIMENSION_TILES.map((t) => (
          <div key={t.key} className="ai-compass-tile" style={tile} {...lift}>
            <div style={{ width: 40, height: 40, borderRadius: 12, margin: '0 auto 6px', background: `${t.color}22`, display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 22 }}>{t.emoji}</div>
            <div style={{ fontWeight: 600 }}>{t.label}</div>
          </div>
        ))}
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 10, width: '100%', maxWidth: 900 }}>
        {FEATURE_CARDS.map((c) => (
          <div key={c.title} className="ai-compass-feature" style={{ ...tile, borderTop: `3px solid ${c.color}` }} {...lift}>
            <div style={{ fontSize: 24 }}>{c.emoji}</div>
            <div style={{ fontWeight: 700 }}>{c.title}</div>
            <div style={{ color: colors.secondaryText }}>{c.desc}</div>
          </div>
        ))}
      </div>
    </div>
  );
}
