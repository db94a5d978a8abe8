// The store's own setup (backups, updates, feedback) as the settings tabs and the login notice
// write it, where that differs from the map generated from the rows (commands.gen.ts): the
// pages' own forms over it.
import type {
  BackupInfo,
  FeedbackResult,
  UpdateInfo,
} from '../records.gen';
import type { CommandSpec, Enveloped } from './spec';

export interface StoreCommands {
  create_backup: CommandSpec<{ backupType: string; destination?: string | null }, Enveloped<BackupInfo>>;
  verify_backup: CommandSpec<{ backupPath: string }, unknown>;
  restore_backup: CommandSpec<{ backupPath: string }, unknown>;
  delete_backup: CommandSpec<{ backupPath: string }, unknown>;
  get_restore_loss: CommandSpec<{ backupPath: string }, unknown>;
  check_for_updates: CommandSpec<Record<string, never>, Enveloped<UpdateInfo>>;
  submit_feedback: CommandSpec<{ feedbackType: string; feedbackContent: string; feedbackContact?: string }, Enveloped<FeedbackResult>>;
}
