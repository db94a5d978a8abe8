// Customer insights: one customer's profile, figures, memory bank and AI tags; a service record
// the AI turns into a memory entry, the memory analysis, and hand edits of both texts.
import { UserOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { AiLoading } from '@/features/ai/components';
import { AnalysisResult } from './AnalysisResult';
import { CustomerList } from './CustomerList';
import { CustomerProfile } from './CustomerProfile';
import { CustomerTexts } from './CustomerTexts';
import { ServiceRecordDialog } from './ServiceRecordDialog';
import { useInsights } from './useInsights';

export default function CustomerInsights() {
  const colors = useBeautyColors();
  const ins = useInsights();
  const { selected, analyzing, analysis } = ins;
  return (
    <div className="ai-customer-insights" style={{ display: 'flex', height: '100%', color: colors.darkText }}>
      <CustomerList ins={ins} />
      <div style={{ flex: 1, overflowY: 'auto', padding: 16 }}>
        <div style={{ maxWidth: 1100, margin: '0 auto' }}>
          {!selected ? (
            <div className="ai-customer-empty" style={{ textAlign: 'center', padding: 80, color: colors.secondaryText }}>
              <UserOutlined style={{ fontSize: 56, opacity: 0.3 }} />
              <div style={{ fontSize: 18, marginTop: 10 }}>从左侧列表选择一位客户</div>
              <div>查看完整客户画像与 AI 智能关怀</div>
            </div>
          ) : (
            <>
              <CustomerProfile ins={ins} selected={selected} />
              <CustomerTexts ins={ins} selected={selected} />
              {analyzing && <AiLoading text="AI 正在基于记忆库分析客户..." />}
              {!analyzing && analysis?.tags && <AnalysisResult ins={ins} analysis={{ ...analysis, tags: analysis.tags }} />}
            </>
          )}
        </div>
      </div>
      <ServiceRecordDialog ins={ins} />
    </div>
  );
}
