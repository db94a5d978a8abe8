// Written by `pos-harness commands` from the registry's rows; do not edit.
// Rebuild and run `build/pos-harness commands > ui/src/shell/commands.gen.ts`.
import type {
  AccountPermissions,
  AiConversation,
  AiInsight,
  AnalyticsSummary,
  Appointment,
  AppointmentData,
  AppointmentWithDetails,
  Attendance,
  AttendanceSummary,
  BackupInfo,
  BackupStats,
  CategoryData,
  CloudBackupConfig,
  CloudBackupEntry,
  CommissionStats,
  ConnectedDevice,
  ConversationMessage,
  Coupon,
  CouponInput,
  CreateOrderData,
  CurrentUser,
  Customer,
  CustomerData,
  CustomerFollowup,
  CustomerInsight,
  CustomerPhoto,
  CustomerPhotoData,
  DashboardStats,
  Employee,
  EmployeeCommissions,
  EmployeeData,
  FeedbackResult,
  IndustryAiConfig,
  IndustrySyncResult,
  IndustryType,
  InventoryAlert,
  InventoryStats,
  LoginResponse,
  MarketingScheduled,
  MarketingTemplate,
  MemberLevelConfig,
  MemberLevelConfigInput,
  MemberLevelStats,
  MobileAccessAddress,
  ModuleConfig,
  Notification,
  OperationLog,
  OrderDetail,
  PackageCard,
  PackageCardInput,
  Payroll,
  PayrollUpdateData,
  PermissionFlags,
  PermissionModule,
  PrintResult,
  PrinterInfo,
  Product,
  ProductCategory,
  ProductData,
  RestoreLoss,
  RevenuePoint,
  Role,
  ScheduleData,
  ServiceCommissionRate,
  ServiceConsumable,
  ServiceConsumableInput,
  ServiceRanking,
  StockAdjustItem,
  StockRecord,
  StockTaking,
  StockTakingResult,
  StoredCloudConfig,
  Tag,
  TechnicianPerformance,
  TechnicianSchedule,
  TimeSlotStat,
  TodaySummary,
  UpdateInfo,
  UserAccount,
} from './records.gen';
import type { CommandSpec, Enveloped, Paged } from './commands/spec';

export interface GeneratedCommands {
  admin_apply_role_template: CommandSpec<{ account_id: string; role_id: string }, unknown>;
  admin_create_role: CommandSpec<{ name: string; description?: string | null }, Enveloped<string>>;
  admin_create_user_account: CommandSpec<{ username: string; password: string; account_type: string; employee_id?: string | null; role_id?: string | null }, Enveloped<string>>;
  admin_delete_role: CommandSpec<{ id: string }, unknown>;
  admin_get_account_permissions: CommandSpec<{ account_id: string }, Enveloped<AccountPermissions>>;
  admin_get_permission_tree: CommandSpec<void, Enveloped<PermissionModule[]>>;
  admin_get_roles: CommandSpec<void, Enveloped<Role[]>>;
  admin_get_user_accounts: CommandSpec<void, Enveloped<UserAccount[]>>;
  admin_reset_password: CommandSpec<{ id: string; new_password: string }, unknown>;
  admin_set_account_permissions: CommandSpec<{ account_id: string; permission_keys: string[]; data_scopes: Record<string, string> }, unknown>;
  admin_set_employee_overrides: CommandSpec<{ employee_id: string; permissions: string[] }, unknown>;
  admin_set_role_permissions: CommandSpec<{ role_id: string; permissions: Record<string, PermissionFlags> }, unknown>;
  admin_set_role_template_permissions: CommandSpec<{ role_id: string; permission_keys: string[]; data_scopes: Record<string, string> }, unknown>;
  admin_update_role: CommandSpec<{ id: string; name?: string | null; description?: string | null }, unknown>;
  admin_update_user_account: CommandSpec<{ id: string; username?: string | null; account_type?: string | null; employee_id?: string | null; role_id?: string | null; is_active?: boolean | null }, unknown>;
  ai_adapt_content_for_platform: CommandSpec<{ content: string; source_platform: string; target_platform: string; style?: string | null }, Enveloped<string>>;
  ai_batch_generate_marketing: CommandSpec<{ items: unknown[]; shared_style?: string | null; platform?: string | null }, Enveloped<string>>;
  ai_compass_analysis: CommandSpec<void, unknown>;
  ai_compass_scenario: CommandSpec<{ scenario: string; current_metrics: unknown }, unknown>;
  ai_customer_care: CommandSpec<{ customer_id: string; care_type: string; tone?: string | null }, Enveloped<string>>;
  ai_customer_forecast: CommandSpec<void, Enveloped<string>>;
  ai_dormant_wakeup: CommandSpec<{ customer_ids: string[] }, Enveloped<string>>;
  ai_generate_image_prompt: CommandSpec<{ content: string; platform?: string | null; style?: string | null }, Enveloped<string>>;
  ai_generate_marketing_content: CommandSpec<{ content_type: string; style?: string | null; related_item?: string | null; length?: string | null; occasion?: string | null; custom_prompt?: string | null; platforms?: string[] | null; generate_variations?: boolean | null; script_mode?: string | null; hook_type?: string | null; video_duration?: string | null; script_outline?: string | null; title_input?: string | null; optimize_title?: boolean | null; format_type?: string | null; article_type?: string | null; article_outline?: string | null; cta_type?: string | null; cta_text?: string | null }, Enveloped<string>>;
  ai_generate_seasonal_campaign: CommandSpec<{ season: string; campaign_name: string; discount_info?: string | null; date_range?: string | null; platform?: string | null; style?: string | null }, Enveloped<string>>;
  ai_memory_analyze: CommandSpec<{ customer_id: string }, Enveloped<string>>;
  ai_sales_scripts: CommandSpec<{ customer_id: string; dilemma: string; target_product_id?: string | null; tone?: string | null; scenario?: string | null }, Enveloped<string>>;
  ai_service_extract: CommandSpec<{ customer_id: string; service_text: string }, Enveloped<string>>;
  ai_upsell_recommend: CommandSpec<{ customer_id: string }, Enveloped<string>>;
  analyze_customer: CommandSpec<{ customer_id: string }, Enveloped<string>>;
  apply_industry_template: CommandSpec<{ template_id: string }, unknown>;
  ask_about_customer: CommandSpec<{ customer_id: string; question: string }, Enveloped<string>>;
  auto_mark_absent: CommandSpec<void, Enveloped<number>>;
  batch_stock_adjust: CommandSpec<{ items: StockAdjustItem[]; notes?: string | null; operator_id?: string | null }, Enveloped<StockTakingResult>>;
  chat_with_ai: CommandSpec<{ message: string; context?: string | null }, Enveloped<string>>;
  check_for_updates: CommandSpec<void, Enveloped<UpdateInfo | null>>;
  check_in: CommandSpec<{ employee_id: string }, Enveloped<Attendance>>;
  check_onboarding: CommandSpec<void, Enveloped<boolean>>;
  check_out: CommandSpec<{ employee_id: string }, Enveloped<Attendance>>;
  clear_notifications: CommandSpec<void, unknown>;
  complete_onboarding: CommandSpec<void, unknown>;
  create_appointment: CommandSpec<{ data: AppointmentData }, Enveloped<Appointment>>;
  create_backup: CommandSpec<{ backup_type: string; destination: string }, Enveloped<BackupInfo>>;
  create_blank_store: CommandSpec<void, Enveloped<string>>;
  create_category: CommandSpec<{ data: CategoryData }, Enveloped<ProductCategory>>;
  create_coupon: CommandSpec<{ coupon: CouponInput }, Enveloped<Coupon>>;
  create_customer: CommandSpec<{ data: CustomerData }, Enveloped<Customer>>;
  create_customer_tag: CommandSpec<{ name: string; color?: string | null }, Enveloped<Tag>>;
  create_employee: CommandSpec<{ data: EmployeeData }, Enveloped<Employee>>;
  create_marketing_scheduled: CommandSpec<{ content: string; platform?: string | null; category?: string | null; status?: string | null; scheduled_at?: string | null; hashtags?: string | null; style?: string | null; related_item?: string | null; notes?: string | null }, Enveloped<string>>;
  create_marketing_template: CommandSpec<{ name: string; category: string; industry_type: string; platform?: string | null; content: string; variables?: string | null; style_tags?: string | null; image_prompt_hint?: string | null }, Enveloped<string>>;
  create_notification: CommandSpec<{ title: string; message: string; type?: string | null; related_id?: string | null }, Enveloped<Notification>>;
  create_order: CommandSpec<{ data: CreateOrderData; appointment_id?: string | null }, Enveloped<OrderDetail>>;
  create_package_card: CommandSpec<{ card: PackageCardInput }, Enveloped<PackageCard>>;
  create_product: CommandSpec<{ data: ProductData }, Enveloped<Product>>;
  delete_ai_conversation: CommandSpec<{ id: string }, unknown>;
  delete_appointment: CommandSpec<{ id: string }, unknown>;
  delete_backup: CommandSpec<{ backup_path: string }, unknown>;
  delete_category: CommandSpec<{ id: string }, unknown>;
  delete_coupon: CommandSpec<{ id: string }, unknown>;
  delete_customer: CommandSpec<{ id: string }, unknown>;
  delete_customer_photo: CommandSpec<{ photo_id: string }, unknown>;
  delete_employee: CommandSpec<{ id: string }, unknown>;
  delete_marketing_scheduled: CommandSpec<{ id: string }, unknown>;
  delete_marketing_template: CommandSpec<{ id: string }, unknown>;
  delete_notification: CommandSpec<{ id: string }, unknown>;
  delete_package_card: CommandSpec<{ id: string }, unknown>;
  delete_product: CommandSpec<{ id: string }, unknown>;
  delete_schedule: CommandSpec<{ id: string }, unknown>;
  disconnect_device: CommandSpec<{ device_id: string }, Enveloped<boolean>>;
  download_and_install_update: CommandSpec<{ download_url: string; expected_hash?: string | null; target_version?: string | null; expected_size?: number | null }, Enveloped<string>>;
  download_cloud_backup: CommandSpec<{ url: string; filename: string; config: CloudBackupConfig }, Enveloped<string>>;
  forecast_revenue: CommandSpec<{ months: number }, Enveloped<string>>;
  generate_birthday_message: CommandSpec<{ customer_id: string; template_type: string }, Enveloped<string>>;
  generate_daily_briefing: CommandSpec<void, Enveloped<string>>;
  generate_marketing_plan: CommandSpec<void, Enveloped<string>>;
  generate_payroll: CommandSpec<{ month: string }, Enveloped<Payroll[]>>;
  get_ai_conversations: CommandSpec<void, Enveloped<AiConversation[]>>;
  get_ai_insights: CommandSpec<void, Enveloped<AiInsight[]>>;
  get_analytics_summary: CommandSpec<void, Enveloped<AnalyticsSummary>>;
  get_appointment: CommandSpec<{ id: string }, Enveloped<AppointmentWithDetails>>;
  get_appointments: CommandSpec<{ date?: string | null; technician_id?: string | null; status?: string | null }, Enveloped<AppointmentWithDetails[]>>;
  get_attendance_records: CommandSpec<{ date?: string | null }, Enveloped<Attendance[]>>;
  get_attendance_summary: CommandSpec<{ date?: string | null }, Enveloped<AttendanceSummary>>;
  get_available_coupons: CommandSpec<{ customer_id: string }, Enveloped<Coupon[]>>;
  get_backup_stats: CommandSpec<void, Enveloped<BackupStats>>;
  get_birthday_reminders: CommandSpec<{ days_ahead?: number | null }, Enveloped<Customer[]>>;
  get_cloud_backup_config: CommandSpec<void, Enveloped<StoredCloudConfig>>;
  get_commission_summary: CommandSpec<{ month?: string | null }, Enveloped<CommissionStats>>;
  get_connected_devices: CommandSpec<void, Enveloped<ConnectedDevice[]>>;
  get_customer: CommandSpec<{ id: string }, Enveloped<Customer>>;
  get_customer_analysis: CommandSpec<{ start_date: string; end_date: string }, Enveloped<MemberLevelStats[]>>;
  get_customer_appointments: CommandSpec<{ customer_id: string }, Enveloped<AppointmentWithDetails[]>>;
  get_customer_follow_ups: CommandSpec<{ customer_id: string }, Enveloped<CustomerFollowup[]>>;
  get_customer_insights: CommandSpec<{ id: string }, Enveloped<CustomerInsight>>;
  get_customer_orders: CommandSpec<{ customer_id: string }, Enveloped<OrderDetail[]>>;
  get_customer_photos: CommandSpec<{ customer_id: string }, Enveloped<CustomerPhoto[]>>;
  get_customer_tags: CommandSpec<void, Enveloped<Tag[]>>;
  get_customers: CommandSpec<{ page?: number | null; per_page?: number | null; search?: string | null; member_level?: string | null; tag?: string | null }, Enveloped<Paged<Customer>>>;
  get_dashboard_stats: CommandSpec<{ start_date?: string | null; end_date?: string | null }, Enveloped<DashboardStats>>;
  get_employee_attendance_history: CommandSpec<{ employee_id: string; month?: string | null }, Enveloped<Attendance[]>>;
  get_employee_attendance_record: CommandSpec<{ employee_id: string; date?: string | null }, Enveloped<Attendance | null>>;
  get_employee_commissions: CommandSpec<{ employee_id: string; start_date?: string | null; end_date?: string | null }, Enveloped<EmployeeCommissions>>;
  get_employees: CommandSpec<{ role?: string | null; status?: string | null }, Enveloped<Employee[]>>;
  get_industry_ai_config: CommandSpec<{ industry_type: string; config_key: string }, Enveloped<string | null>>;
  get_industry_templates: CommandSpec<void, unknown>;
  get_industry_types_cached: CommandSpec<void, Enveloped<IndustryType[]>>;
  get_inventory_alerts: CommandSpec<void, Enveloped<InventoryAlert[]>>;
  get_inventory_stats: CommandSpec<void, Enveloped<InventoryStats>>;
  get_inventory_suggestions: CommandSpec<void, unknown>;
  get_marketing_suggestions: CommandSpec<void, Enveloped<string>>;
  get_member_levels: CommandSpec<void, Enveloped<MemberLevelConfig[]>>;
  get_mobile_access_address: CommandSpec<void, Enveloped<MobileAccessAddress>>;
  get_module_config: CommandSpec<void, Enveloped<ModuleConfig>>;
  get_notifications: CommandSpec<void, Enveloped<Notification[]>>;
  get_operation_logs: CommandSpec<{ page?: number | null; per_page?: number | null; action_type?: string | null; date_range?: string | null }, Enveloped<Paged<OperationLog>>>;
  get_order: CommandSpec<{ id: string }, Enveloped<OrderDetail>>;
  get_orders: CommandSpec<{ page?: number | null; per_page?: number | null; customer_id?: string | null; date_range?: string | null }, Enveloped<Paged<OrderDetail>>>;
  get_payrolls: CommandSpec<{ month?: string | null }, Enveloped<Payroll[]>>;
  get_product_categories: CommandSpec<void, Enveloped<ProductCategory[]>>;
  get_products: CommandSpec<{ category?: string | null; product_type?: string | null; search?: string | null; stock_status?: string | null; page?: number | null; per_page?: number | null }, Enveloped<Paged<Product>>>;
  get_restore_loss: CommandSpec<{ backup_path: string }, Enveloped<RestoreLoss>>;
  get_revenue_trend: CommandSpec<{ start_date: string; end_date: string }, Enveloped<RevenuePoint[]>>;
  get_schedule: CommandSpec<{ week_start: string }, Enveloped<TechnicianSchedule[]>>;
  get_schedule_suggestions: CommandSpec<void, unknown>;
  get_service_commission_rates: CommandSpec<{ service_id?: string | null }, Enveloped<ServiceCommissionRate[]>>;
  get_service_consumables: CommandSpec<{ service_id: string }, Enveloped<ServiceConsumable[]>>;
  get_service_ranking: CommandSpec<{ start_date: string; end_date: string }, Enveloped<ServiceRanking[]>>;
  get_settings: CommandSpec<void, Enveloped<Record<string, string>>>;
  get_signature_base64: CommandSpec<{ order_id: string }, Enveloped<string | null>>;
  get_stock_records: CommandSpec<{ page?: number | null; per_page?: number | null; product_id?: string | null; record_type?: string | null; type?: string | null; date_from?: string | null; date_to?: string | null }, Enveloped<Paged<StockRecord>>>;
  get_stock_takings: CommandSpec<{ page?: number | null; per_page?: number | null }, Enveloped<Paged<StockTaking>>>;
  get_technician_performance: CommandSpec<{ start_date: string; end_date: string }, Enveloped<TechnicianPerformance[]>>;
  get_technician_schedule: CommandSpec<{ technician_id: string; week_start: string }, Enveloped<TechnicianSchedule[]>>;
  get_time_slot_analysis: CommandSpec<{ start_date: string; end_date: string }, Enveloped<TimeSlotStat[]>>;
  get_today_summary: CommandSpec<void, Enveloped<TodaySummary>>;
  increment_template_usage: CommandSpec<{ id: string }, unknown>;
  is_admin_default_password: CommandSpec<void, Enveloped<boolean>>;
  list_backups: CommandSpec<void, Enveloped<BackupInfo[]>>;
  list_cloud_backups: CommandSpec<{ config: CloudBackupConfig }, Enveloped<CloudBackupEntry[]>>;
  list_coupons: CommandSpec<void, Enveloped<Coupon[]>>;
  list_industry_ai_configs: CommandSpec<{ industry_type: string }, Enveloped<IndustryAiConfig[]>>;
  list_marketing_scheduled: CommandSpec<{ status?: string | null; date_from?: string | null; date_to?: string | null }, Enveloped<MarketingScheduled[]>>;
  list_marketing_templates: CommandSpec<{ industry_type?: string | null; category?: string | null }, Enveloped<MarketingTemplate[]>>;
  list_package_cards: CommandSpec<void, Enveloped<PackageCard[]>>;
  list_printers: CommandSpec<void, Enveloped<PrinterInfo[]>>;
  load_compass_result: CommandSpec<void, unknown>;
  mark_all_notifications_read: CommandSpec<void, unknown>;
  mark_notification_read: CommandSpec<{ id: string }, unknown>;
  onboarding_change_password: CommandSpec<{ new_password: string }, unknown>;
  pc_change_password: CommandSpec<{ old_password: string; new_password: string }, unknown>;
  pc_check_permission: CommandSpec<{ permission_key: string }, Enveloped<boolean>>;
  pc_get_current_user: CommandSpec<void, Enveloped<CurrentUser | null>>;
  pc_login: CommandSpec<{ username: string; password: string }, Enveloped<LoginResponse>>;
  pc_logout: CommandSpec<void, unknown>;
  refresh_customer_insight: CommandSpec<{ customer_id: string }, unknown>;
  reset_admin_password: CommandSpec<void, Enveloped<string>>;
  restore_backup: CommandSpec<{ backup_path: string }, Enveloped<string>>;
  save_compass_result: CommandSpec<{ result: string }, unknown>;
  save_report_csv: CommandSpec<{ filename: string; content: string }, unknown>;
  save_schedule: CommandSpec<{ data: ScheduleData }, unknown>;
  save_test_print: CommandSpec<{ content: string }, Enveloped<string>>;
  send_ai_message: CommandSpec<{ conversation_id: string; message: string }, Enveloped<ConversationMessage>>;
  set_service_commission_rate: CommandSpec<{ service_id: string; employee_id?: string | null; commission_rate: number }, Enveloped<boolean>>;
  set_service_consumables: CommandSpec<{ service_id: string; consumables: ServiceConsumableInput[] }, unknown>;
  stock_adjust: CommandSpec<{ product_id: string; actual_quantity: number; reason?: string | null; operator_id?: string | null }, unknown>;
  stock_in: CommandSpec<{ product_id: string; quantity: number; purchase_order_id?: string | null; operator_id?: string | null }, unknown>;
  stock_out: CommandSpec<{ product_id: string; quantity: number; reason?: string | null; employee_id?: string | null; operator_id?: string | null }, unknown>;
  submit_feedback: CommandSpec<{ feedback_type: string; feedback_content: string; feedback_contact?: string | null }, Enveloped<FeedbackResult>>;
  sync_industry_configs: CommandSpec<void, Enveloped<IndustrySyncResult>>;
  test_cloud_connection: CommandSpec<{ config: CloudBackupConfig }, Enveloped<string>>;
  test_print: CommandSpec<void, Enveloped<PrintResult>>;
  toggle_scheduled_favorite: CommandSpec<{ id: string }, unknown>;
  update_appointment: CommandSpec<{ id: string; customer_id?: string | null; technician_id?: string | null; service_id?: string | null; appointment_time?: string | null; duration?: number | null; notes?: string | null }, unknown>;
  update_appointment_status: CommandSpec<{ id: string; status: string }, unknown>;
  update_category: CommandSpec<{ id: string; data: CategoryData }, Enveloped<ProductCategory>>;
  update_coupon: CommandSpec<{ id: string; coupon: CouponInput }, unknown>;
  update_customer: CommandSpec<{ id: string; data: CustomerData }, Enveloped<Customer>>;
  update_employee: CommandSpec<{ id: string; data: EmployeeData }, Enveloped<Employee>>;
  update_industry_ai_config: CommandSpec<{ industry_type: string; config_key: string; config_value: string }, unknown>;
  update_marketing_scheduled: CommandSpec<{ id: string; content?: string | null; platform?: string | null; category?: string | null; status?: string | null; scheduled_at?: string | null; hashtags?: string | null; style?: string | null; notes?: string | null }, unknown>;
  update_marketing_template: CommandSpec<{ id: string; name?: string | null; category?: string | null; platform?: string | null; content?: string | null; variables?: string | null; style_tags?: string | null; image_prompt_hint?: string | null }, unknown>;
  update_member_level: CommandSpec<{ config: MemberLevelConfigInput }, unknown>;
  update_mobile_config: CommandSpec<{ access_enabled?: boolean | null; mobile_theme?: string | null }, Enveloped<boolean>>;
  update_modules: CommandSpec<{ module_ids: string[] }, unknown>;
  update_package_card: CommandSpec<{ id: string; card: PackageCardInput }, unknown>;
  update_payroll: CommandSpec<{ id: string; data: PayrollUpdateData }, Enveloped<Payroll>>;
  update_product: CommandSpec<{ id: string; data: ProductData }, Enveloped<Product>>;
  update_setting: CommandSpec<{ key: string; value: string }, unknown>;
  upload_backup_to_cloud: CommandSpec<{ config: CloudBackupConfig }, Enveloped<string>>;
  upload_customer_photo: CommandSpec<{ customer_id: string; data: CustomerPhotoData }, Enveloped<CustomerPhoto>>;
  verify_backup: CommandSpec<{ backup_path: string }, Enveloped<string>>;
  void_order: CommandSpec<{ id: string; operator_id?: string | null }, unknown>;
}
