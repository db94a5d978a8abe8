// The account and role commands as the settings' staff and role tabs write them, where that
// differs from the map generated from the rows (commands.gen.ts): the pages' own forms over it.
import type { OperationLog, Role, UserAccount } from '../records.gen';
import type { CommandSpec, Enveloped, PageArgs, Paged } from './spec';

export interface AdminCommands {
  admin_create_user_account: CommandSpec<
    { username?: string; password?: string; accountType?: string; employeeId?: string | null; roleId?: string | null },
    UserAccount | { success: boolean; id: string }
  >;
  admin_update_user_account: CommandSpec<{ id: string; roleId?: string; isActive?: boolean }, unknown>;
  admin_create_role: CommandSpec<{ name: string; description?: string }, Enveloped<string | Role>>;
  get_operation_logs: CommandSpec<PageArgs, Enveloped<Paged<OperationLog>> | OperationLog[]>;
}
