// The result cards of the phone's customer module: the tag chips, the memory analysis and the
// store's forecast.
import { Tag } from 'antd';
import { useBeautyColors } from '@/shell/themeStore';
import { labelStyle, PhoneCard, PlainText } from './parts';
import { isObj, listed, tagListsOf, textOf, type Forecast, type TagLists } from './mobileAi';

const TAG_LOOK = {
  positive: { color: '#52c41a', background: '#f6ffed', border: '#b7eb8f' },
  risk: { color: '#fa8c16', background: '#fff7e6', border: '#ffd591' },
  opportunity: { color: '#1890ff', background: '#e6f7ff', border: '#91d5ff' },
};

// In the analysis card the risks are red.
export const RESULT_RISK = { color: '#ff4d4f', background: '#fff2f0', border: '#ffccc7' };

export function TagChips({ tags, riskLook = TAG_LOOK.risk, className }: { tags: TagLists; riskLook?: typeof RESULT_RISK; className?: string }) {
  const looks = { ...TAG_LOOK, risk: riskLook };
  return (
    <div className={className} style={{ display: 'flex', flexWrap: 'wrap', gap: 6 }}>
      {(['positive', 'risk', 'opportunity'] as const).flatMap((k) =>
        tags[k].map((t, i) => (
          <span key={`${k}${i}`} className={`phone-tag phone-tag-${k}`} style={{ fontSize: 12, padding: '2px 10px', borderRadius: 12, color: looks[k].color, background: looks[k].background, border: `1px solid ${looks[k].border}` }}>
            {t}
          </span>
        )),
      )}
    </div>
  );
}

export function AnalysisCard({ analysis }: { analysis: Record<string, unknown> }) {
  const tags = 'tags' in analysis ? tagListsOf(analysis.tags) : null;
  return (
    <PhoneCard className="phone-analysis" title="AI 客户洞察">
      {textOf(analysis.summary) !== '' && <PlainText className="phone-analysis-summary" text={textOf(analysis.summary)} style={{ marginBottom: 8 }} />}
      {tags && <TagChips className="phone-analysis-tags" tags={tags} riskLook={RESULT_RISK} />}
      {listed(analysis.visit_summary).length > 0 && (
        <>
          <div style={labelStyle}>消费摘要</div>
          {listed(analysis.visit_summary).map((v, i) => (
            <PlainText key={i} text={`• ${textOf(v) || JSON.stringify(v)}`} />
          ))}
        </>
      )}
      {listed(analysis.recommendations).length > 0 && (
        <>
          <div style={labelStyle}>推荐建议</div>
          {listed(analysis.recommendations).map((r, i) => {
            const o = isObj(r) ? r : {};
            const name = textOf(o.name) || textOf(o.product) || (typeof r === 'string' ? r : `建议${i + 1}`);
            const reason = textOf(o.reason);
            return (
              <div key={i} className="phone-analysis-rec" style={{ fontSize: 13, whiteSpace: 'pre-wrap' }}>
                <b>{name}</b>
                {reason !== '' && `：${reason}`}
              </div>
            );
          })}
        </>
      )}
    </PhoneCard>
  );
}

export function ForecastCard({ forecast }: { forecast: Forecast }) {
  const colors = useBeautyColors();
  const box = { padding: '8px 10px', borderRadius: 10, background: colors.isDark ? 'rgba(255,255,255,0.04)' : '#fafafa', marginBottom: 6 };
  const grey = { fontSize: 12, color: colors.secondaryText };
  const priority: Record<string, { label: string; color: string }> = { high: { label: '高', color: 'red' }, medium: { label: '中', color: 'orange' }, low: { label: '低', color: 'blue' } };
  return (
    <PhoneCard className="phone-forecast-card" title="客户价值预测">
      {forecast.summary !== '' && <PlainText className="phone-forecast-summary" text={forecast.summary} style={{ marginBottom: 8 }} />}
      {forecast.segmentsText !== '' && <PlainText text={forecast.segmentsText} />}
      {forecast.segments.map((s, i) => (
        <div key={i} className="phone-forecast-segment" style={box}>
          <div style={{ display: 'flex', justifyContent: 'space-between', fontWeight: 600 }}>
            <span>{s.name}</span>
            <span>{s.count}</span>
          </div>
          {s.description !== '' && <PlainText text={s.description} style={grey} />}
          {s.advice !== '' && <PlainText text={`建议: ${s.advice}`} />}
        </div>
      ))}
      {forecast.customers.length > 0 && (
        <>
          <div style={labelStyle}>客户预测</div>
          {forecast.customers.map((c, i) => (
            <div key={i} className="phone-forecast-customer" style={box}>
              <div style={{ display: 'flex', justifyContent: 'space-between', fontWeight: 600 }}>
                <span>{c.name}</span>
                {c.segment !== '' && <Tag style={{ marginRight: 0 }}>{c.segment}</Tag>}
              </div>
              <div style={grey}>
                流失概率 {c.churn || '-'} · 升级概率 {c.upgrade || '-'}
              </div>
              {c.action !== '' && <PlainText text={`建议: ${c.action}`} />}
            </div>
          ))}
        </>
      )}
      {forecast.resourceAllocation !== '' && <PlainText text={`资源配置建议：${forecast.resourceAllocation}`} />}
      {forecast.resourceAdvice.length > 0 && (
        <>
          <div style={labelStyle}>资源配置建议：</div>
          {forecast.resourceAdvice.map((a, i) => (
            <div key={i} className="phone-forecast-advice" style={box}>
              <div style={{ display: 'flex', justifyContent: 'space-between', fontWeight: 600 }}>
                <span>{a.segment}</span>
                {a.priority !== '' && <Tag color={priority[a.priority]?.color ?? 'default'}>{priority[a.priority]?.label ?? a.priority}</Tag>}
              </div>
              <PlainText text={a.advice} />
            </div>
          ))}
        </>
      )}
    </PhoneCard>
  );
}
