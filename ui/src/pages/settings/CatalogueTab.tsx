import { useEffect, useState, type ReactNode } from 'react';
import { App as KitApp, Button, Card, Form, Modal, Space, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { PlusOutlined } from '@ant-design/icons';
import { useAppStore } from '@/shell/appStore';
import { commandErrorText } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';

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
  const { modal } = KitApp.useApp();
  const canEdit = useAppStore((s) => s.hasPerm(props.permission));
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<Row | null>(null);
  const [form] = Form.useForm<Values>();

  // The catalogue is read once when the tab opens and after each write.
  const loaded = useCommand(list, [], { onError: (e) => console.error(loadErrorText, commandErrorText(e)) });
  const rows = loaded.data ?? [];
  const saving = useSave((row: Row | null, values: Values) => props.save(row, values), { success: props.savedText(editing) });
  const removing = useSave((row: Row) => props.remove(row), { success: '已删除' });

  useEffect(() => {
    onMount?.();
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
    if (!(await saving.run(editing, values))) return;
    setFormOpen(false);
    void loaded.reload();
  };

  const remove = (row: Row) => {
    modal.confirm({
      title: '确认删除',
      content: `确定要删除${props.removeName(row)}吗？`,
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        if (await removing.run(row)) void loaded.reload();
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
      <Table rowKey="id" dataSource={rows} columns={columns} loading={loaded.loading} pagination={false} />
      <Modal
        className={props.formClassName}
        title={editing ? props.editTitle : props.addLabel}
        open={formOpen}
        width={props.formWidth}
        okText="保存"
        cancelText="取消"
        confirmLoading={saving.busy}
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
