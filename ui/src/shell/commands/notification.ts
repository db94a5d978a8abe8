// The notification commands behind the header's bell, where the bell's forms differ from the
// map generated from the rows (commands.gen.ts): its own forms over it.
import type { Notification } from '../records.gen';
import type { AnswerRecord } from '../reply';
import type { CommandSpec } from './spec';

/** A notification as get_notifications answers it. */
export type NotificationRow = AnswerRecord<Notification>;

export interface NotificationCommands {
  get_notifications: CommandSpec<void, NotificationRow[] | { success: boolean; data: NotificationRow[] }>;
  create_notification: CommandSpec<{ title: string; message: string; type?: string; relatedId?: string }, unknown>;
}
