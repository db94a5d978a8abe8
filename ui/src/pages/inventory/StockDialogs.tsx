import { useEffect, useMemo, useState } from 'react';
import { Form, Input, InputNumber, Modal, Select, Tag } from 'antd';
import type { Rule } from 'antd/es/form';
import { ExportOutlined, ImportOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { GoodBadge } from './GoodParts';
import { stockQuantityRefusal, STOCK_OUT_REASONS, type Good } from '@/features/inventory/stock';

/** Chooses the good of a stock-in or stock-out: name or brand search over the loaded goods. */
export function StockPicker({ kind, goods, onClose, onPick }: { kind: 'in' | 'out' | null; goods: Good[]; onClose: () => void; onPick: (g: Good) => void }) {
  const colors = useBeautyColors();
  const [search, setSearch] = useState('');
  useEffect(() => setSearch(''), [kind]);
  const shown = useMemo(() => goods.filter((g) => g.name.includes(search) || g.brand.includes(search)), [goods, search]);
  return (
    <Modal className="stock-picker" open={kind !== null} title={kind === 'in' ? '选择入库产品' : '选择出库产品'} footer={null} onCancel={onClose}>
      <Input className="picker-search" placeholder="搜索产品名称或品牌" allowClear value={search} onChange={(e) => setSearch(e.target.value)} style={{ marginBottom: 12 }} />
      <div style={{ maxHeight: 420, overflowY: 'auto' }}>
        {shown.map((g) => (
          <div key={g.id} className="picker-row" role="button" onClick={() => onPick(g)} style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '8px 4px', cursor: 'pointer', borderBottom: `1px solid ${colors.borderColor}` }}>
            <GoodBadge good={g} />
            <div style={{ flex: 1 }}>
              <div style={{ color: colors.darkText }}>{g.name}</div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>{g.brand}</div>
            </div>
            <Tag color={g.stock <= g.minStock ? 'warning' : 'success'}>
              库存 {g.stock} {g.unit}
            </Tag>
            <span>›</span>
          </div>
        ))}
      </div>
    </Modal>
  );
}

/** A quantity is a whole number above 0, and a stock-out takes no more than is left. */
const quantityRules = (kind: 'in' | 'out', good: Good): Rule[] => [
  { required: true, message: '请输入' },
  {
    validator: (_rule, value: unknown) => {
      const refusal = stockQuantityRefusal(kind, good, value);
      return refusal ? Promise.reject(new Error(refusal)) : Promise.resolve();
    },
  },
];

interface StockValues {
  quantity: number;
  reason?: string;
  note?: string;
}

/** Books stock in or out of one good; the note of a stock-out is collected only. */
export function StockDialog({
  moving,
  onClose,
  onSubmit,
}: {
  moving: { kind: 'in' | 'out'; good: Good } | null;
  onClose: () => void;
  onSubmit: (kind: 'in' | 'out', good: Good, quantity: number, reason?: string) => Promise<boolean>;
}) {
  const colors = useBeautyColors();
  const [form] = Form.useForm<StockValues>();
  useEffect(() => {
    if (moving) form.setFieldsValue({ quantity: 1, reason: '领用', note: undefined });
  }, [moving, form]);
  if (!moving) return null;
  const { kind, good } = moving;
  const submit = async () => {
    let v: StockValues;
    try {
      v = await form.validateFields();
    } catch {
      return;
    }
    await onSubmit(kind, good, v.quantity, kind === 'out' ? v.reason : undefined);
  };
  return (
    <Modal
      className={kind === 'in' ? 'stock-in-dialog' : 'stock-out-dialog'}
      open
      title={
        <span>
          {kind === 'in' ? <ImportOutlined /> : <ExportOutlined />} {kind === 'in' ? '入库' : '出库'}
        </span>
      }
      okText={kind === 'in' ? '确认入库' : '确认出库'}
      cancelText="取消"
      onOk={() => void submit()}
      onCancel={onClose}
    >
      <div style={{ fontWeight: 600, color: colors.darkText }}>{good.name}</div>
      <div style={{ color: colors.secondaryText, marginBottom: 12 }}>
        当前库存: {good.stock} {good.unit}
      </div>
      <Form form={form} layout="vertical" initialValues={{ quantity: 1, reason: '领用' }}>
        {/* No min or max on the field: it would silently change what was typed. */}
        <Form.Item label={kind === 'in' ? '入库数量' : '出库数量'} name="quantity" rules={quantityRules(kind, good)}>
          <InputNumber className="stock-quantity" style={{ width: '100%' }} />
        </Form.Item>
        {kind === 'out' && (
          <>
            <Form.Item label="出库原因" name="reason" rules={[{ required: true, message: '请选择' }]}>
              <Select options={STOCK_OUT_REASONS.map((r) => ({ value: r, label: r }))} />
            </Form.Item>
            <Form.Item label="备注" name="note">
              <Input.TextArea rows={2} placeholder="可选备注" />
            </Form.Item>
          </>
        )}
      </Form>
    </Modal>
  );
}
