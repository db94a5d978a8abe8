// The desktop login's commands.
import type { CommandSpec } from './spec';

/** An account as the login and the session answers carry it. */
export interface ServerUser {
  id: string;
  username: string;
  account_type?: string;
  employee_id?: string | null;
  employee_name?: string | null;
  name?: string | null;
  role_id?: string | null;
  role_name?: string | null;
  must_change_password?: boolean;
  permissions?: unknown;
  data_scopes?: Record<string, string> | null;
}

export interface LoginResponse {
  success: boolean;
  message: string;
  user: ServerUser | null;
}

export interface AuthCommands {
  pc_login: CommandSpec<{ username: string; password: string }, LoginResponse>;
  pc_logout: CommandSpec<void, unknown>;
  pc_get_current_user: CommandSpec<void, ServerUser | null>;
  pc_change_password: CommandSpec<{ oldPassword: string; newPassword: string }, unknown>;
  is_admin_default_password: CommandSpec<void, boolean>;
}
