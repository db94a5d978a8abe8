// The store compass: the last saved diagnosis, a new one at most once a local day, its score,
// radar, alerts, actions and advice, one dimension's detail and scenario simulations.
import type { ReactNode } from 'react';
import { Button, Tag } from 'antd';
import { ClockCircleOutlined, CompassOutlined, ExclamationCircleOutlined, InfoCircleOutlined, RedoOutlined, ThunderboltOutlined, WarningOutlined } from '@ant-design/icons';
import { Chart } from '@/lib/charts';
import { useBeautyColors } from '@/shell/themeStore';
import { AiLoading, ModuleHeader } from '@/features/ai/components';
import { cardStyle, moduleFrameStyle, preWrap } from '@/features/ai/styles';
import { ALERT_LEVELS, alertLevel, difficultyColor, radarOption } from '@/features/ai/compass';
import { ADVICE_KINDS } from './shared';
import { StartScreen } from './StartScreen';
import { OverallPanel } from './OverallPanel';
import { DimensionDetail } from './DimensionDetail';
import { ScenarioPanel } from './ScenarioPanel';
import { useCompass } from './useCompass';

const HEADER_GRADIENT = 'linear-gradient(135deg, #43e97b 0%, #38f9d7 100%)';

const ALERT_ICONS: Record<string, ReactNode> = { high: <ExclamationCircleOutlined />, medium: <WarningOutlined />, low: <InfoCircleOutlined /> };

export default function CompassModule() {
  const colors = useBeautyColors();
  const { result, time, started, selected, setSelected, running, run } = useCompass();

  const header = (right?: ReactNode) => (
    <ModuleHeader icon={<CompassOutlined />} gradient={HEADER_GRADIENT} title="AI 经营罗盘" subtitle="">
      {right}
    </ModuleHeader>
  );

  if (!started) return <StartScreen onStart={run} />;
  if (running)
    return (
      <div className="ai-compass-loading" style={moduleFrameStyle}>
        {header()}
        <AiLoading text="正在分析全店经营数据..." />
      </div>
    );
  if (!result) return null;
  const detail = selected === null ? undefined : result.dimensions.find((d) => d.key === selected);
  const scroll = { ...moduleFrameStyle, overflowY: 'auto' as const, display: 'block', color: colors.darkText };
  if (detail)
    return (
      <div style={scroll}>
        <DimensionDetail dim={detail} result={result} onBack={() => setSelected(null)} />
      </div>
    );

  const panel = { ...cardStyle(colors), marginBottom: 12 };
  const select = (key: string) => {
    if (result.dimensions.some((d) => d.key === key)) setSelected(key);
  };
  const kinds = ADVICE_KINDS.filter((k) => result[k.field].length > 0);
  return (
    <div className="ai-compass-result" style={scroll}>
      {header(
        <>
          {time !== '' && (
            <span className="ai-compass-time" style={{ color: colors.secondaryText }}>
              <ClockCircleOutlined /> {time}
            </span>
          )}
          <Button className="ai-compass-rerun" icon={<RedoOutlined />} onClick={run}>
            再次诊断
          </Button>
        </>,
      )}
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 12, marginBottom: 12 }}>
        <OverallPanel result={result} onSelect={select} />
        <div className="ai-compass-radar" style={cardStyle(colors)}>
          <Chart option={radarOption(result.dimensions, colors.roseGold)} style={{ height: 280 }} />
        </div>
      </div>
      {result.alerts.length > 0 && (
        <div className="ai-compass-alerts" style={panel}>
          <div style={{ fontWeight: 700, marginBottom: 8 }}>
            <WarningOutlined style={{ color: '#faad14' }} /> 经营预警
          </div>
          {result.alerts.slice(0, 3).map((a, i) => {
            const level = alertLevel(a.level);
            const { label, color } = ALERT_LEVELS[level];
            return (
              <div
                key={i}
                className="ai-compass-alert"
                onClick={() => select(a.dimension)}
                style={{ display: 'flex', gap: 8, alignItems: 'center', padding: '8px 12px', marginBottom: 6, borderRadius: 10, cursor: 'pointer', background: `${color}14`, border: `1px solid ${color}40` }}
              >
                <span style={{ color }}>{ALERT_ICONS[level]}</span>
                <Tag color={color}>{label}</Tag>
                <span style={preWrap}>{a.message}</span>
              </div>
            );
          })}
        </div>
      )}
      {result.action_items.length > 0 && (
        <div className="ai-compass-actions" style={panel}>
          <div style={{ fontWeight: 700, marginBottom: 8 }}>
            <ThunderboltOutlined /> 行动清单
          </div>
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(280px, 1fr))', gap: 8 }}>
            {result.action_items.slice(0, 4).map((a, i) => (
              <div key={i} className="ai-compass-action" style={{ borderLeft: `4px solid ${difficultyColor(a.difficulty)}`, padding: '8px 12px', borderRadius: 8, background: colors.isDark ? 'rgba(255,255,255,0.04)' : '#fafafa' }}>
                <div style={{ fontWeight: 700, ...preWrap }}>{a.action}</div>
                <div style={{ color: colors.secondaryText, ...preWrap }}>{a.expected_impact}</div>
              </div>
            ))}
          </div>
        </div>
      )}
      {kinds.length > 0 && (
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 12, marginBottom: 12 }}>
          {kinds.map((k) => (
            <div key={k.field} className="ai-compass-advice" data-kind={k.field} style={cardStyle(colors)}>
              <div style={{ fontWeight: 700, marginBottom: 8, display: 'flex', alignItems: 'center', gap: 6 }}>
                <span style={{ width: 4, height: 16, borderRadius: 2, background: k.color }} />
                {k.label}
              </div>
              {result[k.field].slice(0, 3).map((a, i) => (
                <div key={i} className="ai-compass-advice-item" style={{ marginBottom: 8 }}>
                  <div style={{ fontWeight: 700, ...preWrap }}>{a.title}</div>
                  <div style={{ color: colors.secondaryText, ...preWrap }}>{a.detail}</div>
                </div>
              ))}
            </div>
          ))}
        </div>
      )}
      <ScenarioPanel dimensions={result.dimensions} />
    </div>
  );
}
