import { useState } from 'react';
import { App as KitApp } from 'antd';
import { callCommand } from '@/shell/bridge';
import { useCommand, useSave, useSaveGroup } from '@/shell/useCommand';
import { commandErrorText, unwrapList, type AnswerRecord } from '@/shell/reply';
import { editableAccounts, overDefaults, templateAfterCreate, visibleTree, withoutHidden, type PermissionModule } from './rolesEditor';
import type { UserAccount } from '@/shell/records.gen';

/** A login account as the account list answers it. */
export type Account = AnswerRecord<UserAccount>;

/** The shared account of the passwordless guest login on phones and tablets. */
const GUEST_ACCOUNT = 'public';

export interface Template {
  id: string;
  name: string;
  is_system?: boolean;
}

const NOTHING_LOADED: { accounts: Account[]; templates: Template[]; tree: PermissionModule[] } = { accounts: [], templates: [], tree: [] };

/** The roles tab's state: the accounts, templates and key tree, the chosen account's keys and scopes, and the saves. */
export function useRoles() {
  const { message } = KitApp.useApp();
  const [chosen, setChosen] = useState<string | null>(null);
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [scopes, setScopes] = useState<Record<string, string>>({});
  const [changed, setChanged] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [templateChoice, setTemplateChoice] = useState<string | undefined>(undefined);
  const [newName, setNewName] = useState('');

  // Without the accounts the tab has nothing to edit; templates and the tree may be missing.
  const loaded = useCommand(
    async () => {
      const [acc, roles, perms] = await Promise.allSettled([callCommand('admin_get_user_accounts'), callCommand('admin_get_roles'), callCommand('admin_get_permission_tree')]);
      if (acc.status === 'rejected') throw acc.reason;
      return {
        accounts: editableAccounts(unwrapList<Account>(acc.value)),
        templates: roles.status === 'fulfilled' ? unwrapList<Template>(roles.value) : [],
        tree: perms.status === 'fulfilled' ? visibleTree(unwrapList<PermissionModule>(perms.value)) : [],
      };
    },
    [],
    { onError: (e) => message.error(commandErrorText(e)) },
  );
  const { accounts, templates, tree } = loaded.data ?? NOTHING_LOADED;

  const loadTemplates = async (): Promise<Template[]> => {
    let list: Template[] = [];
    try {
      list = unwrapList<Template>(await callCommand('admin_get_roles'));
    } catch {
      list = [];
    }
    loaded.set({ accounts, tree, templates: list });
    return list;
  };

  // Reading an account and applying a template to it share the permission panel's spinner.
  const accountWork = useSaveGroup();
  const accountLoad = useSave(
    async (accountId: string) => {
      const answer = (await callCommand('admin_get_account_permissions', { account_id: accountId })) as { permissions?: string[]; data_scopes?: Record<string, string> };
      setSelection(new Set(withoutHidden(answer?.permissions ?? [])));
      setScopes(overDefaults(answer?.data_scopes));
      setChosen(accountId);
      setChanged(false);
    },
    { group: accountWork },
  );
  const loadAccount = (accountId: string) => accountLoad.run(accountId);

  const keysToSave = () => withoutHidden([...selection]);

  const saving = useSave(
    (accountId: string) => callCommand('admin_set_account_permissions', { account_id: accountId, permission_keys: keysToSave(), data_scopes: overDefaults(scopes) }),
    { success: '权限已保存' },
  );
  const saveAccount = async () => {
    if (chosen && (await saving.run(chosen))) setChanged(false);
  };

  const applying = useSave((accountId: string, roleId: string) => callCommand('admin_apply_role_template', { account_id: accountId, role_id: roleId }), {
    success: '模板已应用',
    group: accountWork,
  });
  const applyTemplate = async (roleId: string | undefined) => {
    if (!chosen || !roleId) return;
    if (await applying.run(chosen, roleId)) await loadAccount(chosen);
  };

  // The template dialog's buttons wait for one another.
  const dialogWork = useSaveGroup();
  const creating = useSave(
    async (name: string) => {
      const answer = await callCommand('admin_create_role', { name, description: '权限模板' });
      const list = await loadTemplates();
      setTemplateChoice(templateAfterCreate(answer, name, list));
      setNewName('');
    },
    { success: '模板已新建', group: dialogWork },
  );
  const createTemplate = async () => {
    const name = newName.trim();
    if (name === '') {
      message.warning('请输入模板名称');
      return;
    }
    await creating.run(name);
  };

  const deleting = useSave(
    async (roleId: string) => {
      await callCommand('admin_delete_role', { id: roleId });
      const list = await loadTemplates();
      setTemplateChoice(list[0]?.id);
    },
    { success: '模板已删除', group: dialogWork },
  );
  const deleteTemplate = async () => {
    if (templateChoice) await deleting.run(templateChoice);
  };

  const savingTemplate = useSave(
    async (roleId: string) => {
      await callCommand('admin_set_role_template_permissions', { role_id: roleId, permission_keys: keysToSave(), data_scopes: overDefaults(scopes) });
      await loadTemplates();
      setDialogOpen(false);
    },
    { success: '权限模板已保存', group: dialogWork },
  );
  const saveToTemplate = async () => {
    if (!templateChoice) {
      message.warning('请选择要保存的模板');
      return;
    }
    await savingTemplate.run(templateChoice);
  };

  const guest = accounts.find((a) => a.username === GUEST_ACCOUNT);
  // Switching the guest road off deactivates the shared account, which ends its sessions.
  const guestRoad = useSave(
    async (guestId: string, on: boolean) => {
      await callCommand('admin_update_user_account', { id: guestId, isActive: on });
      loaded.set({ accounts: accounts.map((a) => (a.id === guestId ? { ...a, is_active: on } : a)), templates, tree });
    },
    { success: (_answer, _guestId, on) => (on ? '公共账号登录已开启' : '公共账号登录已关闭') },
  );
  const setGuestRoad = async (on: boolean) => {
    if (guest) await guestRoad.run(guest.id, on);
  };
  const loading = loaded.loading || accountWork.busy;
  const dialogBusy = dialogWork.busy;
  const guestBusy = guestRoad.busy;

  const account = accounts.find((a) => a.id === chosen);
  const chosenTemplate = templates.find((t) => t.id === templateChoice);

  return {
    accounts,
    templates,
    tree,
    chosen,
    account,
    guest,
    guestBusy,
    setGuestRoad,
    loading,
    loadAccount,
    selection,
    setSelection,
    scopes,
    setScopes,
    changed,
    setChanged,
    saveAccount,
    saveBusy: saving.busy,
    applyTemplate,
    dialog: {
      open: dialogOpen,
      show: () => {
        setTemplateChoice(templates[0]?.id);
        setNewName('');
        setDialogOpen(true);
      },
      close: () => setDialogOpen(false),
      busy: dialogBusy,
      templateChoice,
      setTemplateChoice,
      chosenTemplate,
      newName,
      setNewName,
      createTemplate,
      deleteTemplate,
      saveToTemplate,
    },
  };
}

export type RolesState = ReturnType<typeof useRoles>;
