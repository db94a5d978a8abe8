// Scenario simulations against the current diagnosis: presets or an own scenario, and the AI's plan.
import { useState } from 'react';
import { Button, Input, Spin } from 'antd';
import { CheckCircleOutlined, ClockCircleOutlined, ExperimentOutlined, ThunderboltOutlined, WarningOutlined } from '@ant-design/icons';
import { callCommand } from '@/shell/bridge';
import { useSave } from '@/shell/useCommand';
import { useBeautyColors } from '@/shell/themeStore';
import { useAiErrorContent } from '@/features/ai/errors';
import { cardStyle, preWrap } from '@/features/ai/styles';
import { improvementText, SCENARIO_PRESETS, scenarioReply, type CompassDimension } from '@/features/ai/compass';
import { ERROR_SECONDS } from './shared';

type Obj = Record<string, unknown>;

const asObj = (v: unknown): Obj => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Obj) : {});

const shownText = (v: unknown): string => (v === undefined || v === null ? '' : typeof v === 'string' ? v : JSON.stringify(v));

export function ScenarioPanel({ dimensions }: { dimensions: CompassDimension[] }) {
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
