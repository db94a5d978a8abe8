// The desktop login's commands.
import type { ServerUser } from '../appStore';
import type { CommandSpec } from './index';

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
