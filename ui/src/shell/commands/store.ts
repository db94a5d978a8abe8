// The store's own setup beyond the settings map: member levels, coupons, package cards, printers,
// backups, updates and feedback, as the settings tabs and the login notice use them.
import type {
  BackupInfo,
  BackupStats,
  Coupon,
  CouponInput,
  FeedbackResult,
  MemberLevelConfig,
  MemberLevelConfigInput,
  PackageCard,
  PackageCardInput,
  PrintResult,
  PrinterInfo,
  UpdateInfo,
} from '../records.gen';
import type { CommandSpec, Enveloped } from './spec';

export interface StoreCommands {
  get_member_levels: CommandSpec<void, Enveloped<MemberLevelConfig[]>>;
  update_member_level: CommandSpec<{ config: MemberLevelConfigInput }, unknown>;
  list_coupons: CommandSpec<void, Enveloped<Coupon[]>>;
  create_coupon: CommandSpec<{ coupon: CouponInput }, Enveloped<Coupon>>;
  update_coupon: CommandSpec<{ id: string; coupon: CouponInput }, Enveloped<Coupon>>;
  delete_coupon: CommandSpec<{ id: string }, unknown>;
  get_available_coupons: CommandSpec<{ customer_id: string }, Enveloped<Coupon[]>>;
  list_package_cards: CommandSpec<void, Enveloped<PackageCard[]>>;
  create_package_card: CommandSpec<{ card: PackageCardInput }, Enveloped<PackageCard>>;
  update_package_card: CommandSpec<{ id: string; card: PackageCardInput }, Enveloped<PackageCard>>;
  delete_package_card: CommandSpec<{ id: string }, unknown>;
  list_printers: CommandSpec<void, Enveloped<PrinterInfo[]>>;
  test_print: CommandSpec<void, Enveloped<PrintResult>>;
  save_test_print: CommandSpec<{ content: string }, unknown>;
  list_backups: CommandSpec<void, Enveloped<BackupInfo[]>>;
  get_backup_stats: CommandSpec<void, Enveloped<BackupStats>>;
  create_backup: CommandSpec<{ backupType: string; destination?: string | null }, Enveloped<BackupInfo>>;
  verify_backup: CommandSpec<{ backupPath: string }, unknown>;
  restore_backup: CommandSpec<{ backupPath: string }, unknown>;
  delete_backup: CommandSpec<{ backupPath: string }, unknown>;
  get_restore_loss: CommandSpec<{ backupPath: string }, unknown>;
  create_blank_store: CommandSpec<void, unknown>;
  check_for_updates: CommandSpec<Record<string, never>, Enveloped<UpdateInfo>>;
  download_and_install_update: CommandSpec<{ download_url: string; expected_hash: string; target_version: string; expected_size?: number }, unknown>;
  submit_feedback: CommandSpec<{ feedbackType: string; feedbackContent: string; feedbackContact?: string }, Enveloped<FeedbackResult>>;
}
