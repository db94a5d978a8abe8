// The customer activation tab: customers away 15 days or more, in three churn tiers, and a
// wake-up message written by the AI for the chosen one.
import { useMemo, useState, type ReactNode } from 'react';
import { App as KitApp, Button, Tag } from 'antd';
import { AlertOutlined, ClockCircleOutlined, FireOutlined, ThunderboltOutlined, UserOutlined, WarningOutlined } from '@ant-design/icons';
import { callCommand } from '@/shell/bridge';
import { useBeautyColors } from '@/shell/themeStore';
import { useCopy } from '@/features/ai/clipboard';
import { AiLoading, EditableText, ModuleHeader, ResultActions, SectionTitle } from '@/features/ai/components';
import { useAiRun } from '@/features/ai/errors';
import { cardStyle } from '@/features/ai/styles';
import { useAllCustomers } from '@/features/customer/loaders';
import { CHURN_TIERS, dormantCustomers, wakeupMessage, type ChurnTier, type DormantCustomer } from '@/features/ai/retention';

const TIER_ICONS: Record<ChurnTier, ReactNode> = {
  light: <ClockCircleOutlined />,
  medium: <WarningOutlined />,
  heavy: <AlertOutlined />,
};

export default function CustomerActivationTab() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const copy = useCopy();
  const { customers, loading } = useAllCustomers();
  const dormant = useMemo(() => dormantCustomers(customers), [customers]);
  const [tier, setTier] = useState<ChurnTier>('light');
  const [chosen, setChosen] = useState<DormantCustomer | null>(null);
  const { running, run } = useAiRun();
  const [result, setResult] = useState('');

  const tierInfo = CHURN_TIERS.find((t) => t.key === tier)!;
  const shown = dormant.filter((d) => d.tier === tier);

  const generate = () => {
    if (!chosen) return void message.warning('请先选择客户');
    return run('生成失败', async () => {
      setResult('');
      setResult(wakeupMessage(await callCommand('ai_dormant_wakeup', { customerIds: [chosen.id] })));
    });
  };

  return (
    <div className="ai-activation" style={{ height: '100%', overflowY: 'auto', color: colors.darkText }}>
      <ModuleHeader icon={<FireOutlined />} gradient="linear-gradient(135deg, #FA8C16 0%, #FFC53D 100%)" title="客户激活" subtitle="自动识别流失客户，生成个性化激活话术" />
      <div style={{ display: 'flex', gap: 8, marginBottom: 12 }}>
        {CHURN_TIERS.map((t) => {
          const on = t.key === tier;
          return (
            <div
              key={t.key}
              className="ai-tier-chip"
              data-tier={t.key}
              data-on={on ? 'true' : 'false'}
              onClick={() => {
                setTier(t.key);
                setChosen(null);
                setResult('');
              }}
              style={{
                cursor: 'pointer',
                padding: '6px 14px',
                borderRadius: 16,
                fontWeight: on ? 700 : 400,
                color: on ? t.color : colors.secondaryText,
                background: on ? t.background : 'transparent',
                border: `1px solid ${on ? t.color : colors.cardBorder}`,
              }}
            >
              {`${t.label} (${dormant.filter((d) => d.tier === t.key).length})`}
            </div>
          );
        })}
      </div>
      <div style={{ display: 'flex', gap: 16, alignItems: 'flex-start' }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          <div className="ai-activation-count" style={{ color: colors.secondaryText, marginBottom: 8 }}>{`共 ${shown.length} 位流失客户，点击选择一位生成话术`}</div>
          {loading ? (
            <AiLoading text="加载客户数据..." />
          ) : shown.length === 0 ? (
            <div className="ai-activation-none" style={{ ...cardStyle(colors), textAlign: 'center', color: colors.secondaryText }}>
              该层级暂无流失客户
            </div>
          ) : (
            <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
              {shown.map((d) => {
                const on = chosen?.id === d.id;
                return (
                  <div
                    key={d.id}
                    className="ai-dormant-row"
                    data-id={d.id}
                    data-on={on ? 'true' : 'false'}
                    onClick={() => {
                      setChosen(on ? null : d);
                      setResult('');
                    }}
                    style={{ ...cardStyle(colors), padding: 10, cursor: 'pointer', borderLeft: on ? `3px solid ${tierInfo.color}` : cardStyle(colors).border }}
                  >
                    <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                      <span style={{ color: tierInfo.color }}>{TIER_ICONS[d.tier]}</span>
                      <span className="ai-dormant-name" style={{ fontWeight: 600 }}>
                        {d.name}
                      </span>
                      <Tag className="ai-dormant-days" style={{ color: tierInfo.color, background: tierInfo.background, borderColor: 'transparent' }}>{`${d.days}天未到店`}</Tag>
                    </div>
                    <div className="ai-dormant-line" style={{ fontSize: 14, color: colors.secondaryText }}>{`上次：${d.lastVisit.slice(0, 10)} · 累计 ¥${Math.round(d.totalSpending)}`}</div>
                  </div>
                );
              })}
            </div>
          )}
        </div>
        <div style={{ flex: 1.5, minWidth: 0 }}>
          {chosen && (
            <div className="ai-activation-chosen" style={{ ...cardStyle(colors), marginBottom: 10, display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 10 }}>
              <div>
                <div style={{ fontSize: 18, fontWeight: 700 }}>{chosen.name}</div>
                <div style={{ color: colors.secondaryText }}>{`${chosen.days}天未到店 · 累计消费 ¥${Math.round(chosen.totalSpending)}`}</div>
              </div>
              <Button className="ai-activation-generate" type="primary" icon={<ThunderboltOutlined />} disabled={running} onClick={generate}>
                {running ? 'AI 正在分析...' : '生成激活话术'}
              </Button>
            </div>
          )}
          {running ? (
            <AiLoading text="AI 正在分析客户画像，生成最优话术..." />
          ) : result !== '' ? (
            <div className="ai-activation-result" style={cardStyle(colors)}>
              <SectionTitle icon={<ThunderboltOutlined />}>激活话术</SectionTitle>
              <EditableText value={result} onChange={setResult} />
              <ResultActions onCopy={() => copy(result)} onRegenerate={generate} />
            </div>
          ) : (
            !chosen && (
              <div className="ai-activation-empty" style={{ ...cardStyle(colors), textAlign: 'center', padding: '40px 16px', color: colors.secondaryText }}>
                <UserOutlined style={{ fontSize: 32, opacity: 0.4 }} />
                <div style={{ fontSize: 18 }}>从左侧选择一位流失客户</div>
                <div>AI 将为其生成个性化激活话术</div>
              </div>
            )
          )}
        </div>
      </div>
    </div>
  );
}
