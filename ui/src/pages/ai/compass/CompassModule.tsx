// The store compass: the last saved diagnosis, a new one at most once a local day, its score,
// radar, alerts, actions and advice, one dimension's detail and scenario simulations.
import { useEffect, useState, type MouseEvent, type ReactNode } from 'react';
import { App as KitApp, Button, Input, Progress, Spin, Tag } from 'antd';
import {
  BulbOutlined,
  CheckCircleOutlined,
  ClockCircleOutlined,
  CompassOutlined,
  ExclamationCircleOutlined,
  ExperimentOutlined,
  InfoCircleOutlined,
  RedoOutlined,
  ThunderboltOutlined,
  ToolOutlined,
  WarningOutlined,
} from '@ant-design/icons';
import { Chart } from '@/lib/charts';
import { callCommand } from '@/shell/bridge';
import { BackButton } from '@/shell/BackButton';
import { useSave } from '@/shell/useCommand';
import { useBeautyColors } from '@/shell/themeStore';
import { AiLoading, ModuleHeader } from '@/features/ai/components';
import { aiErrorText, useAiErrorContent } from '@/features/ai/errors';
import { cardStyle, moduleFrameStyle, preWrap } from '@/features/ai/styles';
import {
  DIMENSION_TILES,
  FEATURE_CARDS,
  SCENARIO_PRESETS,
  UNPARSABLE_TEXT,
  alertLevel,
  ALERT_LEVELS,
  colorByLevel,
  colorByScore,
  compassErrorText,
  difficultyColor,
  improvementText,
  isRawText,
  isToday,
  levelByScore,
  loadSavedCompass as loadSaved,
  normalizeCompassResult,
  priorityOf,
  radarOption,
  scenarioReply,
  trendOf,
  type CompassAdvice,
  type CompassDimension,
  type CompassResult,
  type SavedCompass,
} from '@/features/ai/compass';

const HEADER_GRADIENT = 'linear-gradient(135deg, #43e97b 0%, #38f9d7 100%)';
const ERROR_SECONDS = 8;

const ADVICE_KINDS: { field: 'business_advice' | 'marketing_advice' | 'management_advice'; label: string; icon: ReactNode; color: string }[] = [
  { field: 'business_advice', label: '经营建议', icon: <BulbOutlined />, color: '#B76E79' },
  { field: 'marketing_advice', label: '营销建议', icon: <ThunderboltOutlined />, color: '#D4A574' },
  { field: 'management_advice', label: '管理建议', icon: <ToolOutlined />, color: '#8B7355' },
];

const ALERT_ICONS: Record<string, ReactNode> = { high: <ExclamationCircleOutlined />, medium: <WarningOutlined />, low: <InfoCircleOutlined /> };

type Saved = SavedCompass;

export default function CompassModule() {
  const colors = useBeautyColors();
  const { modal } = KitApp.useApp();
  const aiFailure = useAiErrorContent();
  const [result, setResult] = useState<CompassResult | null>(null);
  const [time, setTime] = useState('');
  const [started, setStarted] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    loadSaved().then(
      (saved) => {
        if (!live || !saved) return;
        setResult(saved.result);
        setTime(saved.time);
        setStarted(true);
      },
      () => {
        // "暂无诊断记录" and any other failure leave the start screen
      },
    );
    return () => {
      live = false;
    };
  }, []);

  // A failed or unreadable run brings back what was shown, or the start screen.
  const restore = (before: Saved) => {
    setResult(before.result);
    setTime(before.time);
    if (before.result === null) setStarted(false);
  };
  const diagnosis = useSave(
    async (before: Saved) => {
      setStarted(true);
      setResult(null);
      setSelected(null);
      const normalized = normalizeCompassResult(await callCommand('ai_compass_analysis', {}));
      if (isRawText(normalized)) {
        // Nothing to show: neither saved nor counted as today's diagnosis.
        restore(before);
        return 'unparsable';
      }
      setResult(normalized);
      try {
        await callCommand('save_compass_result', { result: JSON.stringify(normalized) });
        const saved = await loadSaved();
        setTime(saved?.time ?? '');
      } catch {
        // the diagnosis stays on screen; the shown time keeps its value
      }
      return 'shown';
    },
    {
      refused: (outcome) => (outcome === 'unparsable' ? UNPARSABLE_TEXT : null),
      failureText: (e) => aiFailure(e, '未知错误', compassErrorText),
      failureSeconds: ERROR_SECONDS,
      onError: (e, before) => {
        console.error('[罗盘] 分析失败:', aiErrorText(e, '未知错误'));
        restore(before);
      },
    },
  );
  const running = diagnosis.busy;
  const run = async () => {
    if (running) return;
    if (time !== '' && isToday(time)) {
      modal.warning({ title: '每日诊断次数已达上限', content: '因算力消耗巨大，每日限一次整店诊断，请明天再来', okText: '我知道了', centered: true });
      return;
    }
    await diagnosis.run({ result, time });
  };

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

function StartScreen({ onStart }: { onStart: () => void }) {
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

function OverallPanel({ result, onSelect }: { result: CompassResult; onSelect: (key: string) => void }) {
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

function DimensionDetail({ dim, result, onBack }: { dim: CompassDimension; result: CompassResult; onBack: () => void }) {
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

type Obj = Record<string, unknown>;
const asObj = (v: unknown): Obj => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Obj) : {});
const shownText = (v: unknown): string => (v === undefined || v === null ? '' : typeof v === 'string' ? v : JSON.stringify(v));

function ScenarioPanel({ dimensions }: { dimensions: CompassDimension[] }) {
  const colors = useBeautyColors();
  const aiFailure = useAiErrorContent();
  const [input, setInput] = useState('');
  const [reply, setReply] = useState<unknown>(null);

  const simulation = useSave(
    async (scenario: string) => {
      setReply(null);
      const currentMetrics = dimensions.map((d) => ({ key: d.key, label: d.label, score: d.score }));
      setReply(scenarioReply(await callCommand('ai_compass_scenario', { scenario, currentMetrics })));
    },
    {
      failureText: (e) => aiFailure(e, '模拟失败'),
      failureSeconds: ERROR_SECONDS,
      onError: (e) => console.error('[情景模拟] 失败:', e),
    },
  );
  const running = simulation.busy;
  const simulate = async (scenario: string) => {
    if (scenario !== '') await simulation.run(scenario);
  };

  const r = asObj(reply);
  const steps = Array.isArray(r.steps) ? r.steps : [];
  const risks = Array.isArray(r.risks) ? r.risks : [];
  const hasImprovement = r.expected_improvement !== undefined && r.expected_improvement !== null;
  return (
    <div className="ai-compass-scenario" style={{ ...cardStyle(colors), marginBottom: 12 }}>
      <div style={{ fontWeight: 700, marginBottom: 8 }}>
        <ExperimentOutlined style={{ color: colors.roseGold }} /> 情景模拟
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 8, marginBottom: 10 }}>
        {SCENARIO_PRESETS.map((p) => (
          <div key={p.key} className="ai-scenario-preset" data-key={p.key} onClick={() => simulate(p.label)} style={{ padding: '8px 12px', borderRadius: 10, cursor: 'pointer', border: `1px solid ${colors.cardBorder}` }}>
            <div style={{ fontWeight: 600 }}>{p.label}</div>
            <div style={{ fontSize: 13, color: colors.secondaryText }}>{p.description}</div>
          </div>
        ))}
      </div>
      <div style={{ display: 'flex', gap: 8 }}>
        <Input className="ai-scenario-input" value={input} placeholder="自定义情景，如：推出夏季护肤套餐" onChange={(e) => setInput(e.target.value)} onPressEnter={() => simulate(input)} />
        <Button className="ai-scenario-run" type="primary" icon={<ThunderboltOutlined />} loading={running} onClick={() => simulate(input)}>
          模拟
        </Button>
      </div>
      {running && (
        <div className="ai-scenario-running" style={{ marginTop: 10, color: colors.secondaryText }}>
          <Spin size="small" /> 正在模拟情景...
        </div>
      )}
      {!running && reply !== null && (
        <div className="ai-scenario-result" style={{ marginTop: 10 }}>
          {hasImprovement && (
            <div className="ai-scenario-improvement" style={{ padding: 10, borderRadius: 10, background: '#52c41a14', border: '1px solid #52c41a55', marginBottom: 8 }}>
              <div style={{ fontWeight: 700, color: '#52c41a' }}>
                <CheckCircleOutlined /> 预期改善
              </div>
              <div style={preWrap}>{improvementText(r.expected_improvement)}</div>
            </div>
          )}
          {steps.length > 0 && (
            <div className="ai-scenario-steps" style={{ marginBottom: 8 }}>
              <div style={{ fontWeight: 700, marginBottom: 6 }}>执行步骤</div>
              {steps.map((s, i) => {
                const o = asObj(s);
                return (
                  <div key={i} className="ai-scenario-step" style={{ display: 'flex', gap: 8, marginBottom: 6 }}>
                    <span style={{ minWidth: 22, height: 22, borderRadius: 11, background: colors.roseGold, color: '#fff', textAlign: 'center', fontSize: 13, lineHeight: '22px' }}>{shownText(o.step ?? i + 1)}</span>
                    <div>
                      <div style={{ fontWeight: 700, ...preWrap }}>{shownText(o.action ?? o.title)}</div>
                      {o.detail !== undefined && o.detail !== null && <div style={{ color: colors.secondaryText, ...preWrap }}>{shownText(o.detail)}</div>}
                    </div>
                  </div>
                );
              })}
            </div>
          )}
          {risks.length > 0 && (
            <div className="ai-scenario-risks" style={{ padding: 10, borderRadius: 10, background: '#faad1414', border: '1px solid #faad1455', marginBottom: 8 }}>
              <div style={{ fontWeight: 700, color: '#faad14' }}>
                <WarningOutlined /> 风险提示
              </div>
              {risks.map((x, i) => (
                <div key={i} style={preWrap}>{`• ${shownText(x)}`}</div>
              ))}
            </div>
          )}
          {r.timeline !== undefined && r.timeline !== null && (
            <div className="ai-scenario-timeline" style={{ color: '#1890ff' }}>
              <ClockCircleOutlined /> {`预计见效：${shownText(r.timeline)}`}
            </div>
          )}
          {typeof r.raw_text === 'string' && !hasImprovement && steps.length === 0 && (
            <div className="ai-scenario-raw" style={preWrap}>
              {r.raw_text}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
