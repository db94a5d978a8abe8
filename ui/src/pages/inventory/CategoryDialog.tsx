import { useState } from 'react';
import { App as KitApp, Button, Form, Input, InputNumber, Modal } from 'antd';
import { DeleteOutlined, EditOutlined } from '@ant-design/icons';
import { FIELD_RULES } from '@/lib/fieldRules';
import { callCommand } from '@/shell/bridge';
import { useBeautyColors } from '@/shell/themeStore';
import { failText } from './GoodParts';
import type { ProductCategory } from '@/shell/records.gen';

export type Category = ProductCategory;

/** Lists, adds, edits and deletes categories; a category's code is its label. */
export function CategoryDialog({ open, categories, onClose, onChanged }: { open: boolean; categories: Category[]; onClose: () => void; onChanged: () => void }) {
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  const [form] = Form.useForm<{ label?: string; sort_order?: number | null }>();
  const [editing, setEditing] = useState<Category | null>(null);

  const reset = () => {
    setEditing(null);
    form.resetFields();
  };

  const save = async () => {
    let v: { label?: string; sort_order?: number | null };
    try {
      v = await form.validateFields();
    } catch {
      return;
    }
    const data: Record<string, unknown> = { label: v.label, value: v.label };
    if (v.sort_order !== undefined) data.sort_order = v.sort_order;
    try {
      if (editing) await callCommand('update_category', { id: editing.id, data });
      else await callCommand('create_category', { data });
      message.success(editing ? '已更新' : '已添加');
      reset();
      onChanged();
    } catch (e) {
      message.error(failText(e, '操作失败'));
    }
  };

  const remove = (c: Category) =>
    modal.confirm({
      title: '删除分类',
      content: `确认删除 "${c.label}"？`,
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await callCommand('delete_category', { id: c.id });
          message.success('已删除');
          onChanged();
        } catch (e) {
          message.error(failText(e, '删除失败'));
        }
      },
    });

  return (
    <Modal className="category-dialog" open={open} title="分类管理" footer={null} onCancel={onClose}>
      {categories.length === 0 ? (
        <div style={{ color: colors.secondaryText }}>暂无分类</div>
      ) : (
        categories.map((c) => (
          <div key={c.id} className="category-row" style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '4px 0' }}>
            <span style={{ flex: 1, color: colors.darkText }}>{c.label}</span>
            <span style={{ color: colors.secondaryText }}>{c.product_count}个产品</span>
            <Button
              className="category-edit"
              type="text"
              icon={<EditOutlined />}
              onClick={() => {
                setEditing(c);
                form.setFieldsValue({ label: c.label, sort_order: c.sort_order });
              }}
            />
            <Button className="category-delete" type="text" danger icon={<DeleteOutlined />} onClick={() => remove(c)} />
          </div>
        ))
      )}
      <div style={{ marginTop: 16, padding: 12, border: `1px solid ${colors.borderColor}`, borderRadius: 8 }}>
        <div style={{ fontWeight: 600, marginBottom: 8 }}>{editing ? '编辑分类' : '添加分类'}</div>
        <Form form={form} layout="vertical">
          <Form.Item label="分类名称" name="label" rules={[{ required: true, message: '请输入' }, ...FIELD_RULES.category.label]}>
            <Input placeholder="如: 护肤类" />
          </Form.Item>
          <Form.Item label="排序" name="sort_order">
            <InputNumber min={0} placeholder="0" style={{ width: '100%' }} />
          </Form.Item>
        </Form>
        <Button type="primary" className="category-save" onClick={() => void save()}>
          {editing ? '保存修改' : '添加分类'}
        </Button>
        {editing && (
          <Button style={{ marginLeft: 8 }} onClick={reset}>
            取消编辑
          </Button>
        )}
      </div>
    </Modal>
  );
}
