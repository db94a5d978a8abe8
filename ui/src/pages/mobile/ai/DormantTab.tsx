// The phone's wake-up messages for customers who stopped coming, by churn tier.
import { useMemo, useState } from 'react';
import { ThunderboltOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { dormantCustomers } from '@/features/ai/retention';
import type { CustomerRecord } from '@/features/customer/records';
import { callCommand } from '@/shell/bridge';
import { useBeautyColors } from '@/shell/themeStore';
import { ActionButton, PhoneCard, PlainText, usePhoneRun, usePhoneToasts } from './parts';
import { readWakeup, replyText, tierColor, type Wakeup } from './mobileAi';

export function DormantTab({ customers }: { customers: CustomerRecord[] }) {
  const colors = useBeautyColors();
  const { message } = usePhoneToasts();
  const { running: busy, run: start } = usePhoneRun();
  const [chosen, setChosen] = useState<string | null>(null);
  const [result, setResult] = useState<Wakeup | null>(null);
  const dormant = useMemo(() => dormantCustomers(customers, dayjs()), [customers]);

  const wake = () => {
    if (dormant.length === 0) return void message.info('没有超过15天未到店的客户');
    if (!chosen || !dormant.some((d) => d.id === chosen)) return void message.warning('请先选择一位客户');
    void start('唤醒失败', async () => {
      setResult(null);
      setResult(readWakeup(replyText(await callCommand('ai_dormant_wakeup', { customerIds: [chosen] }))));
    });
  };

  return (
    <div className="phone-dormant">
      <PhoneCard title="客户激活列表" extra={<span style={{ fontSize: 12, color: colors.secondaryText }}>已选 {chosen ? 1 : 0} 位</span>}>
        <div className="phone-dormant-list" style={{ maxHeight: 280, overflowY: 'auto' }}>
          {dormant.length === 0 && <div style={{ fontSize: 13, color: colors.secondaryText }}>暂无需要激活的客户</div>}
          {dormant.map((d) => (
            <div
              key={d.id}
              className={`phone-dormant-row${chosen === d.id ? ' selected' : ''}`}
              data-id={d.id}
              onClick={() => setChosen(d.id)}
              style={{ padding: '8px 10px', borderRadius: 10, cursor: 'pointer', marginBottom: 4, background: chosen === d.id ? `${colors.roseGold}1f` : undefined }}
            >
              <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                <b>{d.name}</b>
                <span className="phone-dormant-days" style={{ color: '#fa8c16', fontSize: 12 }}>
                  {d.days}天未到店
                </span>
              </div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>
                上次 {d.lastVisit.slice(0, 10)} · 累计 ¥{Math.round(d.totalSpending)}
              </div>
            </div>
          ))}
        </div>
      </PhoneCard>
      <ActionButton className="phone-dormant-run" block icon={<ThunderboltOutlined />} label=" 分析沉睡客户" busy={busy} onClick={wake} />
      <div style={{ fontSize: 12, color: colors.secondaryText, margin: '6px 0 12px', textAlign: 'center' }}>自动识别超过15天未到店的客户，生成个性化唤醒话术</div>
      {result && (
        <PhoneCard className="phone-wakeup" title="沉睡客户唤醒方案">
          {result.plain !== '' && <PlainText className="phone-wakeup-plain" text={result.plain} />}
          {result.messages.map((m, i) => (
            <div key={i} className="phone-wakeup-message" style={{ padding: '8px 0', borderTop: i > 0 ? `1px solid ${colors.cardBorder}` : undefined }}>
              <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
                {m.tier !== '' && <span style={{ color: tierColor(m.tier), fontWeight: 600, fontSize: 12 }}>{m.tier}</span>}
                <b className="phone-wakeup-name">{m.name}</b>
              </div>
              <PlainText className="phone-wakeup-text" text={m.text} />
            </div>
          ))}
          {result.summary !== '' && <PlainText text={result.summary} />}
        </PhoneCard>
      )}
    </div>
  );
}
