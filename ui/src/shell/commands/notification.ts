// The notification commands behind the header's bell.
import type { Notification } from '../records.gen';
import type { AnswerRecord } from '../reply';
import type { CommandSpec } from './spec';

/** A notification as get_notifications answers it. */
export type NotificationRow = AnswerRecord<Notification>;

export interface NotificationCommands {
  get_notifications: CommandSpec<void, NotificationRow[] | { success: boolean; data: NotificationRow[] }>;
  create_notification: CommandSpec<{ title: string; message: string; type?: string; relatedId?: string }, unknown>;
  mark_notification_read: CommandSpec<{ id: string }, unknown>;
  mark_all_notifications_read: CommandSpec<void, unknown>;
  delete_notification: CommandSpec<{ id: string }, unknown>;
  clear_notifications: CommandSpec<void, unknown>;
}
