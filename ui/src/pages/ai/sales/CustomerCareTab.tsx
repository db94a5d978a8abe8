// The customer care tab: a queue of care occasions built from every customer, and a care
// message of the chosen kind and tone written by the AI.
import { useMemo, useState, type ReactNode } from 'react';
import { App as KitApp, Button, Tag } from 'antd';
import { CalendarOutlined, CloudOutlined, GiftOutlined, HeartOutlined, MedicineBoxOutlined, SendOutlined, ShoppingOutlined, SmileOutlined, StarOutlined, EyeOutlined } from '@ant-design/icons';
import { callCommand } from '@/shell/bridge';
import { useBeautyColors } from '@/shell/themeStore';
import { CustomerCard } from '@/features/ai/CustomerCard';
import { useCopy } from '@/features/ai/clipboard';
import { AiLoading, CharCount, EditableText, EmptyState, ModuleHeader, ResultActions, SectionTitle, StatTile } from '@/features/ai/components';
import { useAiRun } from '@/features/ai/errors';
import { cardStyle } from '@/features/ai/styles';
import { useAllCustomers } from '@/features/customer/loaders';
import { type CustomerRecord } from '@/features/customer/records';
import { CARE_KINDS, CARE_TONES, URGENCY_COLORS, careMessage, careQueue, type CareKind } from '@/features/ai/retention';

const KIND_ICONS: Record<CareKind, ReactNode> = {
  birthday: <GiftOutlined />,
  post_service: <MedicineBoxOutlined />,
  season: <CloudOutlined />,
  holiday: <StarOutlined />,
  anniversary: <CalendarOutlined />,
};

/** The queue's length on screen; the rest waits until these are done. */
const SHOWN_TASKS = 15;

export default function CustomerCareTab() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const copy = useCopy();
  const { customers, loading } = useAllCustomers();
  const tasks = useMemo(() => careQueue(customers), [customers]);
  const [kind, setKind] = useState<CareKind>('birthday');
  const [tone, setTone] = useState('温暖');
  const [customer, setCustomer] = useState<CustomerRecord | null>(null);
  const { running, run } = useAiRun();
  const [result, setResult] = useState('');
  const kindInfo = CARE_KINDS.find((k) => k.value === kind);

  const generate = () => {
    if (!customer) return void message.warning('请先选择客户');
    return run('生成失败', async () => {
      setResult('');
      setResult(careMessage(await callCommand('ai_customer_care', { customerId: customer.id, careType: kind, tone })));
    });
  };

  const chip = (on: boolean, color: string | undefined) => ({
    cursor: 'pointer',
    padding: '6px 14px',
    borderRadius: 16,
    display: 'inline-flex',
    alignItems: 'center',
    gap: 6,
    fontWeight: on ? 700 : 400,
    color: on ? (color ? color : '#fff') : colors.secondaryText,
    background: on ? (color ? `${color}1A` : colors.gradientPrimary) : 'transparent',
    border: `1px solid ${on && color ? color : colors.cardBorder}`,
  });

  return (
    <div className="ai-care" style={{ height: '100%', overflowY: 'auto', color: colors.darkText }}>
      <ModuleHeader icon={<HeartOutlined />} gradient="linear-gradient(135deg, #FF6B8A 0%, #FF9AA2 100%)" title="AI 客户关怀" subtitle="智能生成个性化关怀内容" />
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8, marginBottom: 12 }}>
        {CARE_KINDS.map((k) => (
          <span key={k.value} className="ai-care-kind" data-kind={k.value} data-on={k.value === kind ? 'true' : 'false'} style={chip(k.value === kind, k.color)} onClick={() => setKind(k.value)}>
            {KIND_ICONS[k.value]}
            {k.label}
          </span>
        ))}
      </div>
      <div style={{ display: 'flex', gap: 16, alignItems: 'flex-start' }}>
        <div style={{ flex: 2, minWidth: 0 }}>
          {loading ? (
            <AiLoading text="加载客户数据..." />
          ) : (
            tasks.length > 0 && (
              <div style={{ ...cardStyle(colors), marginBottom: 10 }}>
                <SectionTitle icon={<CalendarOutlined />}>关怀任务队列</SectionTitle>
                <div className="ai-care-queue" style={{ height: 180, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 4 }}>
                  {tasks.slice(0, SHOWN_TASKS).map((t, i) => {
                    const info = CARE_KINDS.find((k) => k.value === t.type)!;
                    const on = customer?.id === t.customerId;
                    return (
                      <div
                        key={`${t.customerId}-${t.type}-${i}`}
                        className="ai-care-task"
                        data-id={t.customerId}
                        data-kind={t.type}
                        data-urgency={t.urgency}
                        data-on={on ? 'true' : 'false'}
                        onClick={() => {
                          setCustomer(customers.find((c) => c.id === t.customerId) ?? null);
                          setKind(t.type);
                          setResult('');
                        }}
                        style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '6px 8px', borderRadius: 8, cursor: 'pointer', background: on ? `${colors.roseGold}22` : undefined }}
                      >
                        <span style={{ color: info.color }}>{KIND_ICONS[t.type]}</span>
                        <span className="ai-care-task-name" style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                          {t.customerName}
                        </span>
                        <Tag className="ai-care-task-detail" color={URGENCY_COLORS[t.urgency]}>
                          {t.detail}
                        </Tag>
                      </div>
                    );
                  })}
                </div>
              </div>
            )
          )}
          <div style={cardStyle(colors)}>
            <SectionTitle icon={<SmileOutlined />}>语气风格</SectionTitle>
            <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
              {CARE_TONES.map((t) => (
                <span key={t.value} className="ai-care-tone" data-tone={t.value} data-on={t.value === tone ? 'true' : 'false'} style={chip(t.value === tone, undefined)} onClick={() => setTone(t.value)}>
                  {t.label}
                </span>
              ))}
            </div>
          </div>
        </div>
        <div style={{ flex: 3, minWidth: 0 }}>
          <CustomerCard customer={customer} />
          {customer && (
            <Button className="ai-care-generate" type="primary" icon={<SendOutlined />} loading={running} style={{ marginTop: 10 }} onClick={generate}>
              {kindInfo ? `生成${kindInfo.label}内容` : '生成关怀内容'}
            </Button>
          )}
          {running ? (
            <AiLoading text="AI 正在创作关怀内容..." />
          ) : result !== '' ? (
            <div className="ai-care-result" style={{ ...cardStyle(colors), marginTop: 10 }}>
              <SectionTitle icon={<HeartOutlined />}>关怀内容</SectionTitle>
              <EditableText value={result} onChange={setResult} />
              <CharCount text={result} max={200} label="微信适宜" />
              <ResultActions onCopy={() => copy(result)} onRegenerate={generate} />
            </div>
          ) : (
            !customer && <EmptyState icon={<HeartOutlined />} text="从任务队列选择或搜索客户" />
          )}
        </div>
      </div>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 10, marginTop: 12 }}>
        <StatTile label="本周发送" value="--" color="#1890FF" icon={<SendOutlined />} />
        <StatTile label="打开率" value="--" color="#52C41A" icon={<EyeOutlined />} />
        <StatTile label="复购转化" value="--" color="#FF6B8A" icon={<ShoppingOutlined />} />
      </div>
    </div>
  );
}
