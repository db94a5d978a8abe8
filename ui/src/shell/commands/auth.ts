// The desktop login's commands as the login page and the session read them, where that
// differs from the map generated from the rows (commands.gen.ts): the pages' own forms over it.
import type { CurrentUser, LoginResponse } from '../records.gen';
import type { CommandSpec } from './spec';

/**
 * An account as the session's mapper reads it: the desktop's CurrentUser, or a phone answer that
 * may carry a plain `name` and its permissions as a map of module flags.
 */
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

export interface AuthCommands {
  pc_login: CommandSpec<{ username: string; password: string }, LoginResponse>;
  pc_get_current_user: CommandSpec<void, CurrentUser | null>;
  pc_change_password: CommandSpec<{ oldPassword: string; newPassword: string }, unknown>;
}
