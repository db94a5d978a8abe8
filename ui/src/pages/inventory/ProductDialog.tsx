import { useEffect } from 'react';
import { App as KitApp, Form, Input, InputNumber, Modal, Select } from 'antd';
import { FIELD_RULES } from '@/lib/fieldRules';
import { callCommand } from '@/shell/bridge';
import type { Category } from './CategoryDialog';
import { failText } from './GoodParts';
import { numberOr, type Good } from '@/features/inventory/stock';

interface Values {
  name?: string;
  brand?: string;
  category?: string;
  unit?: string;
  cost_price?: number | null;
  price?: number | null;
  stock_quantity?: number | null;
  barcode?: string;
  low_stock_threshold?: number | null;
}

/** The values a field never filled leaves out; a number field emptied by the user sends 0. */
export function productData(v: Values, touched: (name: keyof Values) => boolean) {
  const data: Record<string, unknown> = { type: 'product' };
  for (const key of ['name', 'category', 'brand', 'barcode', 'unit'] as const) if (v[key] !== undefined) data[key] = v[key];
  const n = (key: keyof Values, fallback: number) => (touched(key) && (v[key] === null || v[key] === undefined) ? 0 : numberOr(v[key], fallback));
  data.price = n('price', 0);
  data.cost_price = n('cost_price', 0);
  data.stock_quantity = Math.trunc(n('stock_quantity', 0));
  data.low_stock_threshold = Math.trunc(n('low_stock_threshold', 10));
  return data;
}

/** Adds or edits a good; the stock of an edited good is not changed by the save. */
export function ProductDialog({ open, good, categories, onClose, onSaved }: { open: boolean; good: Good | null; categories: Category[]; onClose: () => void; onSaved: () => void }) {
  const { message } = KitApp.useApp();
  const [form] = Form.useForm<Values>();

  useEffect(() => {
    if (!open) return;
    form.resetFields();
    if (good)
      form.setFieldsValue({
        name: good.name,
        brand: good.brand,
        category: good.category,
        unit: good.unit,
        cost_price: good.costPrice,
        price: good.price,
        stock_quantity: good.stock,
        barcode: good.barcode,
        low_stock_threshold: good.minStock,
      });
  }, [open, good, form]);

  const save = async () => {
    let values: Values;
    try {
      values = await form.validateFields();
    } catch {
      return;
    }
    const data = productData({ ...form.getFieldsValue(true), ...values }, (k) => form.isFieldTouched(k) || good !== null);
    try {
      if (good) await callCommand('update_product', { id: good.id, data });
      else await callCommand('create_product', { data });
      message.success(good ? '已更新' : '已添加');
      form.resetFields();
      onSaved();
    } catch (e) {
      message.error(failText(e, '操作失败'));
    }
  };

  return (
    <Modal className="product-dialog" open={open} title={good ? '编辑产品' : '添加产品'} okText={good ? '保存' : '添加'} cancelText="取消" onOk={() => void save()} onCancel={onClose} destroyOnHidden>
      <Form form={form} layout="vertical">
        <Form.Item label="产品名称" name="name" rules={[{ required: true, message: '请输入' }, ...FIELD_RULES.product.name]}>
          <Input placeholder="产品名称" />
        </Form.Item>
        <Form.Item label="品牌" name="brand">
          <Input placeholder="品牌" />
        </Form.Item>
        <Form.Item label="分类" name="category" rules={[{ required: true, message: '请选择' }]}>
          <Select placeholder="选择分类" options={categories.map((c) => ({ value: c.value, label: c.label }))} />
        </Form.Item>
        <Form.Item label="单位" name="unit">
          <Input placeholder="盒、瓶、支" />
        </Form.Item>
        <Form.Item label="成本价" name="cost_price" rules={[...FIELD_RULES.product.costPrice]}>
          <InputNumber prefix="¥" placeholder="0.00" style={{ width: '100%' }} />
        </Form.Item>
        <Form.Item label="售价" name="price" rules={[{ required: true, message: '请输入' }, ...FIELD_RULES.product.price]}>
          <InputNumber prefix="¥" placeholder="0.00" style={{ width: '100%' }} />
        </Form.Item>
        {/* An edited good's stock moves through stock-in, stock-out and stock-taking only. */}
        <Form.Item label="当前库存" name="stock_quantity" rules={good ? [] : [...FIELD_RULES.product.stock]} extra={good ? '库存请通过入库、出库或盘点调整' : undefined}>
          <InputNumber className="stock-field" placeholder="0" disabled={good !== null} style={{ width: '100%' }} />
        </Form.Item>
        <Form.Item label="条形码" name="barcode">
          <Input placeholder="扫描或输入条码" />
        </Form.Item>
        <Form.Item label="最低库存" name="low_stock_threshold" rules={[...FIELD_RULES.product.lowStockThreshold]}>
          <InputNumber placeholder="库存预警阈值" style={{ width: '100%' }} />
        </Form.Item>
      </Form>
    </Modal>
  );
}
