// The phone's sales scripts: a customer, a service to recommend, a dilemma and a tone in; the
// four-step script out, copied whole.
import { useEffect, useState } from 'react';
import { Input, Select } from 'antd';
import { CopyOutlined, DownOutlined, MessageOutlined, RightOutlined } from '@ant-design/icons';
import { displayPhone } from '@/lib/phone';
import { normalizeSalesScript, STEPS, type SalesScript, type StepKey } from '@/features/ai/scripts';
import type { CustomerRecord } from '@/features/customer/records';
import { callCommand } from '@/shell/bridge';
import { collectPages } from '@/shell/reply';
import type { SalesScriptArgs } from '@/shell/commands/ai';
import { useBeautyColors } from '@/shell/themeStore';
import { ActionButton, ChipGroup, CustomerPicker, labelStyle, PhoneCard, PlainText, usePhoneRun, usePhoneToasts, useSeesPhones } from './parts';
import { PHONE_TONES, phoneOf, phoneScriptCopyText } from './mobileAi';

interface Service {
  id: string;
  name: string;
}

export function ScriptsTab({ customers }: { customers: CustomerRecord[] }) {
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
