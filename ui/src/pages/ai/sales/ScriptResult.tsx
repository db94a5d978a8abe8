// The generated script: the strategy, what the AI read of the customer, the four steps (each
// editable and copied on its own), the follow-up, and the actions under it.
import { Tag } from 'antd';
import { CopyOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { useCopy } from '@/features/ai/clipboard';
import { EditableText, FeedbackButtons, ResultActions } from '@/features/ai/components';
import { STEPS, scriptCopyText, type SalesScript } from '@/features/ai/scripts';
import { cardStyle, preWrap } from '@/features/ai/styles';
import type { SalesScripts } from './useSalesScripts';

export function ScriptResult({ state, result }: { state: SalesScripts; result: SalesScript }) {
  const colors = useBeautyColors();
  const copy = useCopy();
  const { setResult, generate, favorite, favorited } = state;
  return (
    <div className="ai-scripts-result" style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      {result.analysis !== '' && (
        <div style={cardStyle(colors)}>
          <div style={{ fontWeight: 700 }}>AI 话术策略分析</div>
          <div style={preWrap}>{result.analysis}</div>
        </div>
      )}
      {(result.customer_reading.preferences.length > 0 || result.customer_reading.communication_tip !== '' || result.customer_reading.spending_level !== '') && (
        <div style={cardStyle(colors)}>
          <div style={{ fontWeight: 700 }}>客户洞察</div>
          {result.customer_reading.preferences.length > 0 && (
            <div>
              偏好特征 {result.customer_reading.preferences.map((p, i) => <Tag key={i}>{p}</Tag>)}
            </div>
          )}
          {result.customer_reading.communication_tip !== '' && <div style={preWrap}>{`沟通建议 ${result.customer_reading.communication_tip}`}</div>}
          {result.customer_reading.spending_level !== '' && <div style={preWrap}>{`消费水平 ${result.customer_reading.spending_level}`}</div>}
        </div>
      )}
      <div style={cardStyle(colors)}>
        <div style={{ fontWeight: 700 }}>
          最优话术 <span style={{ fontWeight: 400, color: colors.secondaryText }}>· 点击可编辑</span>
        </div>
        {STEPS.filter((s) => result.script[s.key] !== '').map((s, i) => (
          <div key={s.key} className="ai-script-step" data-step={s.key} style={{ marginTop: 8 }}>
            <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
              <span style={{ width: 22, height: 22, borderRadius: 11, color: '#fff', textAlign: 'center', lineHeight: '22px', background: [colors.roseGold, '#1890FF', '#FA8C16', '#52C41A'][s.badge - 1] }}>{s.badge}</span>
              <span style={{ fontWeight: 600 }}>{s.label}</span>
              <CopyOutlined className="ai-script-step-copy" style={{ cursor: 'pointer' }} onClick={() => copy(result.script[s.key])} />
            </div>
            <EditableText key={`${i}-${result.script[s.key]}`} value={result.script[s.key]} minHeight={40} onChange={(v) => setResult((r) => (r ? { ...r, script: { ...r.script, [s.key]: v } } : r))} />
          </div>
        ))}
      </div>
      {result.follow_up !== '' && (
        <div style={cardStyle(colors)}>
          <div style={{ fontWeight: 700 }}>后续跟进建议</div>
          <div style={preWrap}>{result.follow_up}</div>
        </div>
      )}
      <ResultActions onCopy={() => copy(scriptCopyText(result.script))} onRegenerate={generate} onFavorite={favorite} isFavorited={favorited} extra={<FeedbackButtons onFeedback={() => {}} />} />
    </div>
  );
}
