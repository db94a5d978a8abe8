// The phone's performance engine: sales scripts for one customer (with a service to recommend),
// wake-up messages for a customer who stopped coming, and care messages.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Input, Select, Tabs } from 'antd';
import { CopyOutlined, DownOutlined, HeartOutlined, MessageOutlined, RightOutlined, ThunderboltOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { displayPhone } from '@/lib/phone';
import { dormantCustomers } from '@/features/ai/retention';
import { STEPS, normalizeSalesScript, type SalesScript, type StepKey } from '@/features/ai/scripts';
import type { CustomerRecord } from '@/features/customer/records';
import { callCommand } from '@/shell/bridge';
import { collectPages } from '@/shell/reply';
import type { SalesScriptArgs } from '@/shell/commands/ai';
import { useBeautyColors } from '@/shell/themeStore';
import { ActionButton, ChipGroup, CustomerCard, CustomerPicker, GrownTextArea, PhoneCard, PlainText, labelStyle, usePhoneRun, usePhoneToasts, useSeesPhones } from './parts';
import { PHONE_TONES, careText, phoneOf, phoneScriptCopyText, readWakeup, replyText, tierColor, type Wakeup } from './mobileAi';

type Tab = 'scripts' | 'dormant' | 'care';

const CARE_TYPES = [
  { label: '生日', value: 'birthday' },
  { label: '术后关怀', value: 'post_service' },
  { label: '换季', value: 'season' },
  { label: '节日', value: 'holiday' },
  { label: '周年', value: 'anniversary' },
];
const CARE_TONES = ['温暖', '专业', '活泼'].map((t) => ({ label: t, value: t }));

interface Service {
  id: string;
  name: string;
}

export default function SalesModule({ customers, careCustomer, onCareSelect, customerPicks }: { customers: CustomerRecord[]; careCustomer: CustomerRecord | null; onCareSelect: (c: CustomerRecord) => void; customerPicks: number }) {
  const [tab, setTab] = useState<Tab>('scripts');
  return (
    <div className="phone-sales-module">
      <Tabs
        className="phone-sales-tabs"
        activeKey={tab}
        onChange={(k) => setTab(k as Tab)}
        items={[
          { key: 'scripts', label: <span><MessageOutlined /> 销售话术</span> },
          { key: 'dormant', label: <span><ThunderboltOutlined /> 客户激活</span> },
          { key: 'care', label: <span><HeartOutlined /> 客户关怀</span> },
        ]}
      />
      <div style={{ display: tab === 'scripts' ? 'block' : 'none' }}>
        <ScriptsTab customers={customers} />
      </div>
      <div style={{ display: tab === 'dormant' ? 'block' : 'none' }}>
        <DormantTab customers={customers} />
      </div>
      <div style={{ display: tab === 'care' ? 'block' : 'none' }}>
        <CareTab customers={customers} selected={careCustomer} onSelect={onCareSelect} customerPicks={customerPicks} />
      </div>
    </div>
  );
}

function ScriptsTab({ customers }: { customers: CustomerRecord[] }) {
  const colors = useBeautyColors();
  const sees = useSeesPhones();
  const { message, copy } = usePhoneToasts();
  const { running: busy, run: start } = usePhoneRun();
  const [customer, setCustomer] = useState<CustomerRecord | null>(null);
  const [dilemma, setDilemma] = useState('');
  const [services, setServices] = useState<Service[]>([]);
  const [serviceId, setServiceId] = useState<string | undefined>();
  const [tone, setTone] = useState('warm');
  const [result, setResult] = useState<SalesScript | null>(null);
  const [openStep, setOpenStep] = useState<StepKey | null>(null);

  useEffect(() => {
    // A device that may not read products gets the picker empty.
    collectPages<Service>((page) => callCommand('get_products', { productType: 'service', page, perPage: 200 })).then(
      (rows) => setServices(rows.map((r) => ({ id: String(r.id), name: String(r.name ?? '') }))),
      () => setServices([]),
    );
  }, []);

  const generate = () => {
    if (!customer) return void message.warning('请选择客户');
    void start('生成失败', async () => {
      setResult(null);
      setOpenStep(null);
      const args: SalesScriptArgs = { customerId: customer.id, tone };
      if (dilemma.trim() !== '') args.dilemma = dilemma.trim();
      if (serviceId) args.targetProductId = serviceId;
      setResult(normalizeSalesScript(await callCommand('ai_sales_scripts', args)));
    });
  };

  const steps = result ? STEPS.filter((s) => result.script[s.key] !== '') : [];
  return (
    <div className="phone-scripts">
      <CustomerPicker className="phone-scripts-picker" customers={customers} selectedId={customer?.id ?? null} onSelect={setCustomer} />
      {customer && (
        <div className="phone-scripts-chosen" style={{ fontSize: 13, marginBottom: 8 }}>
          已选: {customer.name} ({displayPhone(phoneOf(customer), sees)})
        </div>
      )}
      <Input.TextArea className="phone-dilemma" value={dilemma} onChange={(e) => setDilemma(e.target.value)} placeholder="描述客户的痛点或犹豫点..." autoSize={{ minRows: 2, maxRows: 4 }} style={{ borderRadius: 10, marginBottom: 10 }} />
      <div style={labelStyle}>推荐产品/项目（可选）</div>
      <Select
        className="phone-service"
        showSearch
        allowClear
        placeholder="产品ID或名称"
        value={serviceId}
        onChange={(v) => setServiceId(v)}
        options={services.map((s) => ({ value: s.id, label: s.name }))}
        filterOption={(input, o) => `${o?.label ?? ''} ${o?.value ?? ''}`.toLowerCase().includes(input.toLowerCase())}
        style={{ width: '100%', marginBottom: 10 }}
      />
      <div style={labelStyle}>话术风格</div>
      <ChipGroup className="phone-tone" options={PHONE_TONES} value={tone} onChange={setTone} />
      <ActionButton className="phone-scripts-run" block icon={<MessageOutlined />} label=" 生成销售话术" busy={busy} disabled={!customer} onClick={generate} />
      {result && (
        <div className="phone-script-result" style={{ marginTop: 12 }}>
          {steps.map((s) => {
            const open = openStep === s.key;
            return (
              <div key={s.key} className="phone-script-step" data-step={s.key} style={{ border: `1px solid ${colors.cardBorder}`, borderRadius: 12, marginBottom: 8, background: colors.surface }}>
                <div className="phone-script-step-header" onClick={() => setOpenStep(open ? null : s.key)} style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '10px 12px', cursor: 'pointer' }}>
                  <span style={{ flex: 1, fontWeight: 600 }}>{s.label}</span>
                  <CopyOutlined
                    className="phone-script-step-copy"
                    onClick={(e) => {
                      e.stopPropagation();
                      void copy(result.script[s.key]);
                    }}
                  />
                  {open ? <DownOutlined /> : <RightOutlined />}
                </div>
                {open && <PlainText className="phone-script-step-text" text={result.script[s.key]} style={{ padding: '0 12px 10px' }} />}
              </div>
            );
          })}
          {result.follow_up !== '' && (
            <PhoneCard className="phone-script-follow" title="跟进建议">
              <PlainText text={result.follow_up} />
            </PhoneCard>
          )}
          <ActionButton className="phone-script-copy-all" block icon={<CopyOutlined />} label=" 复制全部话术" onClick={() => void copy(phoneScriptCopyText(result.script))} />
        </div>
      )}
    </div>
  );
}

function DormantTab({ customers }: { customers: CustomerRecord[] }) {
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

function CareTab({ customers, selected, onSelect, customerPicks }: { customers: CustomerRecord[]; selected: CustomerRecord | null; onSelect: (c: CustomerRecord) => void; customerPicks: number }) {
  const { message, copy } = usePhoneToasts();
  const { running: busy, run: start } = usePhoneRun();
  const [careType, setCareType] = useState('birthday');
  const [tone, setTone] = useState('温暖');
  const [text, setText] = useState<string | null>(null);

  // A customer chosen in the customer module empties the care text; one chosen here does not.
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    setText(null);
  }, [customerPicks]);

  const generate = () => {
    if (!selected) return void message.warning('请先选择客户');
    void start('生成失败', async () => {
      setText(null);
      setText(careText(replyText(await callCommand('ai_customer_care', { customerId: selected.id, careType, tone }), 'content')));
    });
  };

  return (
    <div className="phone-care">
      <CustomerPicker className="phone-care-picker" customers={customers} selectedId={selected?.id ?? null} onSelect={onSelect} />
      {selected && <CustomerCard customer={selected} />}
      <div style={labelStyle}>关怀类型</div>
      <ChipGroup className="phone-care-type" options={CARE_TYPES} value={careType} onChange={setCareType} />
      <div style={labelStyle}>语气风格</div>
      <ChipGroup className="phone-care-tone" options={CARE_TONES} value={tone} onChange={setTone} />
      <ActionButton className="phone-care-run" block icon={<HeartOutlined />} label=" 生成关怀文案" busy={busy} disabled={!selected} onClick={generate} />
      {text !== null && (
        <div style={{ marginTop: 12 }}>
          <PhoneCard className="phone-care-card" title="关怀文案" extra={<ActionButton small className="phone-care-copy" icon={<CopyOutlined />} label=" 复制" onClick={() => void copy(text)} />}>
            <GrownTextArea className="phone-care-text" value={text} onChange={setText} />
          </PhoneCard>
        </div>
      )}
    </div>
  );
}
