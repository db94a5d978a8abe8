// The phone's care messages: a customer, the occasion and the tone in; the message out.
import { useEffect, useRef, useState } from 'react';
import { CopyOutlined, HeartOutlined } from '@ant-design/icons';
import type { CustomerRecord } from '@/features/customer/records';
import { callCommand } from '@/shell/bridge';
import { ActionButton, ChipGroup, CustomerCard, CustomerPicker, GrownTextArea, labelStyle, PhoneCard, usePhoneRun, usePhoneToasts } from './parts';
import { careText, replyText } from './mobileAi';

const CARE_TYPES = [
  { label: '生日', value: 'birthday' },
  { label: '术后关怀', value: 'post_service' },
  { label: '换季', value: 'season' },
  { label: '节日', value: 'holiday' },
  { label: '周年', value: 'anniversary' },
];

const CARE_TONES = ['温暖', '专业', '活泼'].map((t) => ({ label: t, value: t }));

export function CareTab({ customers, selected, onSelect, customerPicks }: { customers: CustomerRecord[]; selected: CustomerRecord | null; onSelect: (c: CustomerRecord) => void; customerPicks: number }) {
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
