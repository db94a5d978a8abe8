// The phone's store compass: a diagnosis at most once a local day, stored whole (alerts and
// advice too) so the desktop shows it in full; the phone shows the score, radar, tiles and
// diagnoses, and simulates scenarios on the current scores.
import { useState } from 'react';
import { App as KitApp, Input } from 'antd';
import { CompassOutlined, ExperimentOutlined, RedoOutlined, ThunderboltOutlined } from '@ant-design/icons';
import { parseAiJson } from '@/lib/platformSpecs';
import { Chart } from '@/lib/charts';
import { nowText } from '@/lib/format';
import { UNPARSABLE_TEXT, isRawText, isToday, loadSavedCompass, normalizeCompassResult, radarOption } from '@/features/ai/compass';
import { AiLoading } from '@/features/ai/components';
import { callCommand } from '@/shell/bridge';
import { useBeautyColors } from '@/shell/themeStore';
import { ActionButton, PhoneCard, PlainText, phoneCardStyle, usePhoneRun, usePhoneToasts } from './parts';
import { currentMetrics, dimensionLabel, phoneScoreColor, readScenario, replyText } from './mobileAi';
import type { CompassState } from './mobileAi';

const ERROR_SECONDS = 8;

export default function CompassSection({ state, onChange }: { state: CompassState; onChange: (s: CompassState) => void }) {
  const colors = useBeautyColors();
  const { modal } = KitApp.useApp();
  const { message } = usePhoneToasts();
  const { running: busy, run } = usePhoneRun();
  const { running: simulating, run: runScenario } = usePhoneRun();
  const [scenario, setScenario] = useState('');
  const [simulation, setSimulation] = useState<{ text: string; impact: string } | null>(null);
  const { result, time } = state;

  const diagnose = async () => {
    if (busy) return;
    if (time !== '' && isToday(time)) {
      modal.warning({ title: '今日已诊断', content: '经营罗盘每日限一次，请明天再来', okText: '我知道了', centered: true });
      return;
    }
    await run('诊断失败', async () => {
      const answer = await callCommand('ai_compass_analysis', {});
      const normalized = normalizeCompassResult(parseAiJson(replyText(answer)) ?? answer);
      if (isRawText(normalized)) {
        // No diagnosis in the reply: neither saved nor counted, the one shown before stays.
        message.error({ content: UNPARSABLE_TEXT, duration: ERROR_SECONDS });
        return;
      }
      onChange({ result: normalized, time });
      await callCommand('save_compass_result', { result: JSON.stringify(normalized) });
      const saved = await loadSavedCompass();
      onChange({ result: normalized, time: saved?.time || nowText() });
    });
  };

  const simulate = () => {
    if (scenario.trim() === '') return void message.warning('请输入情景描述');
    if (!result) return void message.warning('请先完成经营诊断');
    void runScenario('模拟失败', async () => {
      setSimulation(null);
      const answer = await callCommand('ai_compass_scenario', { scenario: scenario.trim(), currentMetrics: currentMetrics(result.dimensions) });
      setSimulation(readScenario(replyText(answer)));
    });
  };

  if (busy && !result)
    return (
      <div className="phone-compass-waiting">
        <AiLoading text="正在分析全店经营数据..." />
      </div>
    );
  if (!result)
    return (
      <div className="phone-compass-start" style={{ textAlign: 'center', padding: '40px 12px' }}>
        <div style={{ width: 80, height: 80, borderRadius: 24, margin: '0 auto 16px', background: `linear-gradient(135deg, ${colors.roseGold}, ${colors.roseGoldLight})`, color: '#fff', fontSize: 40, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
          <CompassOutlined />
        </div>
        <div style={{ fontSize: 20, fontWeight: 800 }}>AI 经营罗盘</div>
        <div style={{ fontSize: 13, color: colors.secondaryText, margin: '8px 0 20px' }}>
          全方位诊断门店经营状况
          <br />
          六维度评分 + 改进建议
        </div>
        <ActionButton className="phone-compass-run" icon={<ThunderboltOutlined />} label=" 开始诊断" busy={busy} onClick={() => void diagnose()} />
      </div>
    );

  const withDiagnosis = result.dimensions.filter((d) => d.diagnosis !== '');
  return (
    <div className="phone-compass-result">
      {busy && <AiLoading text="正在分析全店经营数据..." />}
      <PhoneCard>
        <div style={{ textAlign: 'center' }}>
          <div className="phone-compass-score" style={{ fontSize: 48, fontWeight: 900, color: colors.roseGold, lineHeight: 1.1 }}>
            {result.overall_score}
          </div>
          <div style={{ fontSize: 13, color: colors.secondaryText, marginBottom: 10 }}>综合评分（满分100）</div>
          <ActionButton className="phone-compass-rerun" icon={<RedoOutlined />} label=" 重新诊断" busy={busy} onClick={() => void diagnose()} />
        </div>
      </PhoneCard>
      {result.dimensions.length > 0 && (
        <div className="phone-compass-radar" style={phoneCardStyle(colors)}>
          <Chart option={radarOption(result.dimensions, colors.roseGold, dimensionLabel)} style={{ height: 220 }} />
        </div>
      )}
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8, marginBottom: 12 }}>
        {result.dimensions.map((d, i) => {
          const color = phoneScoreColor(d.score, colors.roseGold);
          return (
            <div key={`${d.key}${i}`} className="phone-compass-tile" data-key={d.key} style={{ ...phoneCardStyle(colors), marginBottom: 0, padding: 12 }}>
              <div className="phone-compass-tile-label" style={{ fontSize: 12, color: colors.secondaryText }}>
                {dimensionLabel(d)}
              </div>
              <div className="phone-compass-tile-score" style={{ fontSize: 22, fontWeight: 800, color }}>
                {d.score}
              </div>
              <div style={{ height: 4, borderRadius: 2, background: colors.isDark ? 'rgba(255,255,255,0.08)' : '#f0f0f0' }}>
                <div style={{ width: `${Math.max(0, Math.min(100, d.score))}%`, height: 4, borderRadius: 2, background: color }} />
              </div>
            </div>
          );
        })}
      </div>
      {withDiagnosis.length > 0 && (
        <PhoneCard className="phone-compass-diagnoses" title="维度诊断">
          {withDiagnosis.map((d, i) => (
            <div key={i} className="phone-compass-diagnosis" style={{ marginBottom: 8 }}>
              <b>{dimensionLabel(d)}</b>
              <PlainText text={d.diagnosis} />
            </div>
          ))}
        </PhoneCard>
      )}
      <PhoneCard className="phone-compass-scenario" title="情景模拟">
        <div style={{ fontSize: 12, color: colors.secondaryText, marginBottom: 8 }}>模拟业务变化对当前评分的影响</div>
        <Input.TextArea className="phone-scenario-text" value={scenario} onChange={(e) => setScenario(e.target.value)} placeholder="如：提升客户留存率10%、推出会员卡体系..." autoSize={{ minRows: 2, maxRows: 4 }} style={{ borderRadius: 10, marginBottom: 10 }} />
        <ActionButton className="phone-scenario-run" block icon={<ExperimentOutlined />} label=" 模拟影响" busy={simulating} disabled={scenario.trim() === ''} onClick={simulate} />
        {simulation && (
          <div className="phone-scenario-result" style={{ marginTop: 10 }}>
            <PlainText className="phone-scenario-summary" text={simulation.text} />
            {simulation.impact !== '' && <PlainText className="phone-scenario-impact" text={`影响预测: ${simulation.impact}`} style={{ marginTop: 6, fontWeight: 600 }} />}
          </div>
        )}
      </PhoneCard>
    </div>
  );
}
