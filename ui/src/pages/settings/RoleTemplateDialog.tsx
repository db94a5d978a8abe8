import { Button, Input, Modal, Popconfirm, Select } from 'antd';
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import type { RolesState } from './useRoles';

/** The dialog 保存权限模板: the chosen account's keys saved to a template, a new template, or one deleted. */
export function RoleTemplateDialog({ dialog, templates }: { dialog: RolesState['dialog']; templates: RolesState['templates'] }) {
  return (
    <Modal
      title="保存权限模板"
      open={dialog.open}
      okText="保存到模板"
      cancelText="取消"
      confirmLoading={dialog.busy}
      onOk={() => void dialog.saveToTemplate()}
      onCancel={dialog.close}
    >
      <div style={{ fontWeight: 500, marginBottom: 6 }}>选择模板</div>
      <Select
        className="template-choice"
        style={{ width: '100%' }}
        placeholder="请选择模板"
        value={dialog.templateChoice}
        onChange={dialog.setTemplateChoice}
        options={templates.map((t) => ({ value: t.id, label: t.is_system ? `${t.name}（系统模板）` : t.name }))}
      />
      <div style={{ display: 'flex', gap: 8, margin: '12px 0' }}>
        <Input className="new-template-name" placeholder="输入新模板名称" value={dialog.newName} onChange={(e) => dialog.setNewName(e.target.value)} onPressEnter={() => void dialog.createTemplate()} />
        <Button icon={<PlusOutlined />} loading={dialog.busy} onClick={() => void dialog.createTemplate()}>
          新建模板
        </Button>
      </div>
      <Popconfirm title="确定删除这个模板吗？" description="系统模板和正在被员工账号使用的模板不能删除。" okText="删除" cancelText="取消" onConfirm={() => void dialog.deleteTemplate()}>
        <Button danger icon={<DeleteOutlined />} disabled={!dialog.chosenTemplate || Boolean(dialog.chosenTemplate.is_system)}>
          删除模板
        </Button>
      </Popconfirm>
    </Modal>
  );
}
