// The account and role commands of the settings' staff and role tabs.
import type { AccountPermissions, OperationLog, PermissionModule, Role, UserAccount } from '../records.gen';
import type { CommandSpec, Enveloped, PageArgs, Paged } from './spec';

export interface AdminCommands {
  admin_get_user_accounts: CommandSpec<void, Enveloped<UserAccount[]>>;
  admin_create_user_account: CommandSpec<
    { username?: string; password?: string; accountType?: string; employeeId?: string | null; roleId?: string | null },
    UserAccount | { success: boolean; id: string }
  >;
  admin_update_user_account: CommandSpec<{ id: string; roleId?: string; isActive?: boolean }, unknown>;
  admin_reset_password: CommandSpec<{ id: string; new_password: string }, unknown>;
  admin_get_roles: CommandSpec<void, Enveloped<Role[]>>;
  admin_create_role: CommandSpec<{ name: string; description?: string }, Enveloped<string | Role>>;
  admin_delete_role: CommandSpec<{ id: string }, unknown>;
  admin_get_permission_tree: CommandSpec<void, Enveloped<PermissionModule[]>>;
  admin_get_account_permissions: CommandSpec<{ account_id: string }, Enveloped<AccountPermissions>>;
  admin_set_account_permissions: CommandSpec<{ account_id: string; permission_keys: string[]; data_scopes: Record<string, string> }, unknown>;
  admin_apply_role_template: CommandSpec<{ account_id: string; role_id: string }, unknown>;
  admin_set_role_template_permissions: CommandSpec<{ role_id: string; permission_keys: string[]; data_scopes: Record<string, string> }, unknown>;
  get_operation_logs: CommandSpec<PageArgs, Enveloped<Paged<OperationLog>> | OperationLog[]>;
}
