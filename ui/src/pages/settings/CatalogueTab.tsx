import { useEffect, useState, type ReactNode } from 'react';
import { App as KitApp, Button, Card, Form, Modal, Space, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { PlusOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import { commandErrorText } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';

export interface CatalogueTabProps<Row extends { id: string }, Values> {
  /** Class names of the tab's card and of its form dialog. */
  className: string;
  formClassName: string;
  title: string;
  /** The add button's label, also the dialog's title for a new row. */
  addLabel: string;
  editTitle: string;
  formWidth: number;
  /** The key the bridge asks for the three writes: the window shows them to holders only. */
  permission: string;
  columns: ColumnsType<Row>;
  /** Reads the rows; a failure is logged with `loadErrorText`, the table stays as it was. */
  list: () => Promise<Row[]>;
  loadErrorText: string;
  /** Extra loading done once beside the list (choices the form needs). */
  onMount?: () => void;
  formValues: (row: Row | null) => Partial<Values>;
  /** Creates (editing null) or updates the row from the form's values. */
  save: (editing: Row | null, values: Values) => Promise<unknown>;
  savedText: (editing: Row | null) => string;
  remove: (row: Row) => Promise<unknown>;
  /** What the delete confirmation names, e.g. 优惠券「新客专享」. */
  removeName: (row: Row) => string;
  /** The dialog's form items. */
  children: ReactNode;
}

/** A settings tab listing one catalogue (coupons, package cards) with its add, edit and delete dialogs. */
export function CatalogueTab<Row extends { id: string }, Values>(props: CatalogueTabProps<Row, Values>) {
  const { list, loadErrorText, onMount } = props;
  const colors = useBeautyColors();
  const { message, modal } = KitApp.useApp();
  const canEdit = useAppStore((s) => s.hasPerm(props.permission));
  const [rows, setRows] = useState<Row[]>([]);
  const [loading, setLoading] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<Row | null>(null);
  const [saving, setSaving] = useState(false);
  const [form] = Form.useForm<Values>();

  const load = async () => {
    setLoading(true);
    try {
      setRows(await list());
    } catch (e) {
      console.error(loadErrorText, commandErrorText(e));
    } finally {
      setLoading(false);
    }
  };

  useEffect(() => {
    void load();
    onMount?.();
    // The catalogue is read once when the tab opens and after each write.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const open = (row: Row | null) => {
    setEditing(row);
    form.resetFields();
    form.setFieldsValue(props.formValues(row) as Parameters<typeof form.setFieldsValue>[0]);
    setFormOpen(true);
  };

  const save = async () => {
    let values: Values;
    try {
      values = await form.validateFields();
    } catch {
      return;
    }
    setSaving(true);
    try {
      await props.save(editing, values);
      message.success(props.savedText(editing));
      setFormOpen(false);
      void load();
    } catch (e) {
      message.error(commandErrorText(e));
    } finally {
      setSaving(false);
    }
  };

  const remove = (row: Row) => {
    modal.confirm({
      title: '确认删除',
      content: `确定要删除${props.removeName(row)}吗？`,
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await props.remove(row);
          message.success('已删除');
          void load();
        } catch (e) {
          message.error(commandErrorText(e));
        }
      },
    });
  };

  const columns: ColumnsType<Row> = [
    ...props.columns,
    ...(canEdit
      ? [
          {
            title: '操作',
            key: 'actions',
            render: (_: unknown, row: Row) => (
              <Space>
                <a onClick={() => open(row)}>编辑</a>
                <a style={{ color: '#ff4d4f' }} onClick={() => remove(row)}>
                  删除
                </a>
              </Space>
            ),
          },
        ]
      : []),
  ];

  return (
    <Card
      className={props.className}
      variant="borderless"
      title={props.title}
      extra={
        canEdit ? (
          <Button type="primary" icon={<PlusOutlined />} onClick={() => open(null)}>
            {props.addLabel}
          </Button>
        ) : null
      }
      style={{ borderRadius: 16, boxShadow: colors.shadowCard }}
    >
      <Table rowKey="id" dataSource={rows} columns={columns} loading={loading} pagination={false} />
      <Modal
        className={props.formClassName}
        title={editing ? props.editTitle : props.addLabel}
        open={formOpen}
        width={props.formWidth}
        okText="保存"
        cancelText="取消"
        confirmLoading={saving}
        onOk={save}
        onCancel={() => setFormOpen(false)}
        forceRender
      >
        <Form form={form} layout="vertical">
          {props.children}
        </Form>
      </Modal>
    </Card>
  );
}
