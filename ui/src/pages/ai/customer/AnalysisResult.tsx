// What the memory analysis of a customer found, shown under the customer's texts.
import { TagsOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { useCopy } from '@/features/ai/clipboard';
import { EditableText, FeedbackButtons, ResultActions } from '@/features/ai/components';
import type { MemoryAnalysis, TagGroups } from '@/features/ai/memory';
import { cardStyle, preWrap } from '@/features/ai/styles';
import { Chips } from './chips';
import type { Insights } from './useInsights';

/** The memory analysis: tags, visits, care, the summary (editable) and the recommended items with their scripts. */
export function AnalysisResult({ ins, analysis }: { ins: Insights; analysis: MemoryAnalysis & { tags: TagGroups } }) {
  const colors = useBeautyColors();
  const copy = useCopy();
  const { setAnalysis, expanded, setExpanded } = ins;
  const panel = { ...cardStyle(colors), marginBottom: 12 };
  return (
    <div className="ai-analysis-result" style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 12 }}>
      <div>
        <div className="ai-analysis-tags" style={panel}>
          <div style={{ fontWeight: 700, marginBottom: 8 }}>
            <TagsOutlined /> AI 智能标签
          </div>
          <Chips tags={analysis.tags} labelled />
        </div>
        {analysis.visit_summary.length > 0 && (
          <div className="ai-analysis-visits" style={panel}>
            <div style={{ fontWeight: 700, marginBottom: 8 }}>消费摘要</div>
            {analysis.visit_summary.map((v, i) => (
              <div key={i} style={preWrap}>{v}</div>
            ))}
          </div>
        )}
        {analysis.care_suggestions.length > 0 && (
          <div className="ai-analysis-care" style={panel}>
            <div style={{ fontWeight: 700, marginBottom: 8 }}>关怀建议</div>
            {analysis.care_suggestions.map((v, i) => (
              <div key={i} style={preWrap}>{`${i + 1}. ${v}`}</div>
            ))}
          </div>
        )}
        {analysis.summary !== '' && (
          <div className="ai-analysis-summary" style={panel}>
            <div style={{ fontWeight: 700, marginBottom: 8 }}>AI 综合分析</div>
            <EditableText value={analysis.summary} onChange={(v) => setAnalysis((a) => (a ? { ...a, summary: v } : a))} />
            <FeedbackButtons onFeedback={() => {}} />
          </div>
        )}
      </div>
      <div>
        {analysis.recommendations.length > 0 && (
          <div className="ai-analysis-recommendations" style={panel}>
            <div style={{ fontWeight: 700, marginBottom: 8 }}>推荐项目</div>
            {analysis.recommendations.map((r, i) => {
              const color = [colors.roseGold, '#1890FF', '#52C41A', '#FA8C16', '#7C6EEA'][i % 5];
              return (
                <div key={i} className="ai-recommendation" style={{ marginBottom: 10, cursor: r.script ? 'pointer' : undefined }} onClick={() => r.script && setExpanded((x) => (x === i ? null : i))}>
                  <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
                    <span style={{ width: 24, height: 24, borderRadius: 6, background: color, color: '#fff', textAlign: 'center', lineHeight: '24px' }}>{i + 1}</span>
                    <span style={{ fontWeight: 700 }}>{r.name}</span>
                    {r.estimated_price !== undefined && <span className="ai-recommendation-price">{`¥${r.estimated_price}`}</span>}
                  </div>
                  <div style={{ color: colors.secondaryText, ...preWrap }}>{r.reason}</div>
                  {expanded === i && (
                    <div className="ai-recommendation-script" onClick={(e) => e.stopPropagation()} style={{ marginTop: 6, padding: 8, borderRadius: 8, background: colors.isDark ? 'rgba(255,255,255,0.04)' : '#FAFAFA' }}>
                      <div style={{ fontWeight: 600 }}>推荐话术：</div>
                      <div style={preWrap}>{r.script}</div>
                      <ResultActions onCopy={() => copy(r.script)} />
                    </div>
                  )}
                </div>
              );
            })}
          </div>
        )}
      </div>
    </div>
  );
}
