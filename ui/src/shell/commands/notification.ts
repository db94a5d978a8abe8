// The notification commands behind the header's bell.
import type { CommandSpec } from './spec';

export interface NotificationRow {
  id: string;
  type?: string | null;
  title: string;
  message?: string | null;
  is_read?: unknown;
  created_at: string;
  related_id?: string | null;
}

export interface NotificationCommands {
  get_notifications: CommandSpec<void, NotificationRow[] | { success: boolean; data: NotificationRow[] }>;
  create_notification: CommandSpec<{ title: string; message: string; type?: string; relatedId?: string }, unknown>;
  mark_notification_read: CommandSpec<{ id: string }, unknown>;
  mark_all_notifications_read: CommandSpec<void, unknown>;
  delete_notification: CommandSpec<{ id: string }, unknown>;
  clear_notifications: CommandSpec<void, unknown>;
}
