import type { ReactNode } from 'react';
import { Input, TimePicker } from 'antd';
import { PHONE_MAX } from '@/lib/fieldRules';
import { AppstoreOutlined, CheckCircleFilled, ShopOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import customParseFormat from 'dayjs/plugin/customParseFormat';
import type { BeautyColors } from '@/shell/themes';

dayjs.extend(customParseFormat);

export const TIME_FORMAT = 'HH:mm';
export const DEFAULT_START = '09:00';
export const DEFAULT_END = '21:00';

/** One built-in industry template as `get_industry_templates` lists it. */
import type { IndustryTemplate } from '@/shell/commands/settings';

export type { IndustryTemplate };

function StepHeading({ icon, title, hint, colors }: { icon: ReactNode; title: string; hint: string; colors: BeautyColors }) {
  return (
    <div style={{ marginBottom: 24 }}>
      <h3 style={{ margin: 0, color: colors.darkText, display: 'flex', alignItems: 'center', gap: 8 }}>
        <span style={{ color: colors.roseGold }}>{icon}</span>
        {title}
      </h3>
      <div style={{ marginTop: 6, color: colors.secondaryText, fontSize: 13 }}>{hint}</div>
    </div>
  );
}

const TILES = [
  ['📋', '预约管理'],
  ['💰', '快速收银'],
  ['👥', '客户管理'],
  ['📊', '数据分析'],
] as const;

export function WelcomeStep({ storeName, colors }: { storeName: string; colors: BeautyColors }) {
  return (
    <div className="onboarding-welcome" style={{ textAlign: 'center', paddingTop: 16 }}>
      <div style={{ fontSize: 48 }}>✨</div>
      <h2 style={{ color: colors.darkText, margin: '12px 0 4px' }}>欢迎使用</h2>
      <div style={{ color: colors.secondaryText, fontSize: 15, marginBottom: 28 }}>{storeName}管理系统</div>
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 12 }}>
        {TILES.map(([icon, label]) => (
          <div
            key={label}
            className="onboarding-tile"
            style={{ padding: '16px 12px', borderRadius: 12, background: colors.warmWhite, border: `1px solid ${colors.borderColor}` }}
          >
            <div style={{ fontSize: 24 }}>{icon}</div>
            <div style={{ marginTop: 6, color: colors.darkText, fontSize: 14 }}>{label}</div>
          </div>
        ))}
      </div>
    </div>
  );
}

export interface StoreFields {
  name: string;
  address: string;
  phone: string;
  start: string;
  end: string;
}

function FieldLabel({ children, colors }: { children: ReactNode; colors: BeautyColors }) {
  return <div style={{ marginBottom: 6, color: colors.darkText, fontSize: 14 }}>{children}</div>;
}

/** A time of day "HH:mm"; clearing it goes back to its default. */
function HourPicker({ className, value, fallback, onPick }: { className: string; value: string; fallback: string; onPick: (time: string) => void }) {
  return (
    <TimePicker
      className={className}
      format={TIME_FORMAT}
      placeholder={value}
      value={dayjs(value, TIME_FORMAT)}
      onChange={(v) => onPick(v ? v.format(TIME_FORMAT) : fallback)}
    />
  );
}

export function StoreInfoStep({
  fields,
  onChange,
  colors,
  phoneRefusal = null,
}: {
  fields: StoreFields;
  onChange: (patch: Partial<StoreFields>) => void;
  colors: BeautyColors;
  /** The refusal of the phone the user tried to go on with, shown under the field. */
  phoneRefusal?: string | null;
}) {
  return (
    <div className="onboarding-store">
      <StepHeading icon={<ShopOutlined />} title="门店信息" hint="请填写您的基本门店信息" colors={colors} />
      <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
        <div>
          <FieldLabel colors={colors}>
            门店名称 <span style={{ color: '#FF4D4F' }}>*</span>
          </FieldLabel>
          <Input size="large" placeholder="请输入门店名称" value={fields.name} onChange={(e) => onChange({ name: e.target.value })} />
        </div>
        <div>
          <FieldLabel colors={colors}>门店地址</FieldLabel>
          <Input size="large" placeholder="请输入门店地址" value={fields.address} onChange={(e) => onChange({ address: e.target.value })} />
        </div>
        <div>
          <FieldLabel colors={colors}>联系电话</FieldLabel>
          <Input
            size="large"
            placeholder="请输入联系电话"
            maxLength={PHONE_MAX}
            status={phoneRefusal ? 'error' : undefined}
            aria-invalid={phoneRefusal ? true : undefined}
            value={fields.phone}
            onChange={(e) => onChange({ phone: e.target.value })}
          />
          {phoneRefusal && (
            <div className="onboarding-phone-error" role="alert" style={{ color: '#ff4d4f', fontSize: 13, marginTop: 4 }}>
              {phoneRefusal}
            </div>
          )}
        </div>
        <div>
          <FieldLabel colors={colors}>营业时间</FieldLabel>
          <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
            <HourPicker className="onboarding-start" value={fields.start} fallback={DEFAULT_START} onPick={(start) => onChange({ start })} />
            <span style={{ color: colors.secondaryText }}>—</span>
            <HourPicker className="onboarding-end" value={fields.end} fallback={DEFAULT_END} onPick={(end) => onChange({ end })} />
          </div>
        </div>
      </div>
    </div>
  );
}

export function IndustryTemplateStep({
  templates,
  selected,
  onSelect,
  colors,
}: {
  templates: IndustryTemplate[];
  selected: string;
  onSelect: (id: string) => void;
  colors: BeautyColors;
}) {
  return (
    <div className="onboarding-industry">
      <StepHeading icon={<AppstoreOutlined />} title="选择行业类型" hint="选择后将自动预填服务项目" colors={colors} />
      <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 12 }}>
        {templates.map((t) => {
          const chosen = t.id === selected;
          return (
            <div
              key={t.id}
              className="template-card"
              data-template-id={t.id}
              data-selected={chosen ? 'true' : 'false'}
              onClick={() => onSelect(chosen ? '' : t.id)}
              style={{
                cursor: 'pointer',
                padding: '14px 16px',
                borderRadius: 12,
                border: `1px solid ${chosen ? colors.roseGold : colors.borderColor}`,
                background: chosen ? colors.roseGold : colors.surface,
                transition: 'all 0.2s',
              }}
            >
              <div style={{ fontWeight: 700, fontSize: 18, color: chosen ? '#fff' : colors.darkText }}>{t.name}</div>
              <div style={{ fontSize: 13, marginTop: 4, color: chosen ? 'rgba(255,255,255,0.7)' : colors.secondaryText }}>{t.description}</div>
            </div>
          );
        })}
      </div>
    </div>
  );
}

function SummaryRow({ label, done, colors }: { label: string; done: boolean; colors: BeautyColors }) {
  return (
    <div className="onboarding-summary-row" style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '10px 0' }}>
      <CheckCircleFilled style={{ color: done ? '#52C41A' : '#D9D9D9', fontSize: 18 }} />
      <span style={{ flex: 1, color: colors.darkText }}>{label}</span>
      <span style={{ color: done ? '#52C41A' : colors.secondaryText }}>{done ? '已完成' : '已跳过'}</span>
    </div>
  );
}

export function CompletionStep({ storeSaved, templateApplied, colors }: { storeSaved: boolean; templateApplied: boolean; colors: BeautyColors }) {
  return (
    <div className="onboarding-done" style={{ textAlign: 'center', paddingTop: 16 }}>
      <div style={{ fontSize: 48 }}>🎉</div>
      <h2 style={{ color: colors.darkText, margin: '12px 0 20px' }}>设置完成！</h2>
      <div style={{ maxWidth: 320, margin: '0 auto', textAlign: 'left' }}>
        <SummaryRow label="门店信息" done={storeSaved} colors={colors} />
        <SummaryRow label="行业模板" done={templateApplied} colors={colors} />
      </div>
      <div style={{ marginTop: 20, color: colors.secondaryText, fontSize: 13 }}>您可以随时在「设置」中修改</div>
    </div>
  );
}
