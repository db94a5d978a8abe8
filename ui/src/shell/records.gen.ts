// Written by `pos-harness records` from the records' field lists; do not edit.
// Rebuild and run `build/pos-harness records > ui/src/shell/records.gen.ts`.

export interface AccountPermissions {
  account_id: string;
  permissions: string[];
  data_scopes: Record<string, string>;
}

export interface AiConversation {
  id: string;
  title: string;
  created_at: string;
}

export interface AiInsight {
  title: string;
  description: string;
  insight_type: string;
}

export interface AnalyticsSummary {
  today_revenue: number;
  today_orders: number;
  today_customers: number;
  today_appointments: number;
}

export interface Appointment {
  id: string;
  customer_id: string;
  technician_id: string | null;
  service_id: string | null;
  appointment_time: string;
  duration: number;
  status: string;
  source: string;
  notes: string;
  created_at: string;
}

export interface AppointmentData {
  customer_id: string;
  technician_id?: string | null;
  service_id?: string | null;
  appointment_time: string;
  duration?: number | null;
  source?: string | null;
  notes?: string | null;
}

export interface AppointmentEntry {
  id: string;
  customer_id: string;
  technician_id: string | null;
  service_id: string | null;
  appointment_time: string;
  duration: number;
  status: string;
  source: string | null;
  notes: string | null;
  customer_name: string | null;
  employee_name: string | null;
}

export interface AppointmentWithDetails {
  appointment: Appointment;
  customer_name: string | null;
  customer_phone: string | null;
  technician_name: string | null;
  service_name: string | null;
}

export interface Attendance {
  id: string;
  employee_id: string;
  date: string;
  check_in_time: string | null;
  check_out_time: string | null;
  status: string;
  work_hours: number;
  notes: string;
  created_at: string;
  employee_name: string | null;
}

export interface AttendanceSummary {
  total_active: number;
  checked_in: number;
  late: number;
  absent: number;
  leave: number;
  not_checked_in: number;
}

export interface BackupInfo {
  id: string;
  filename: string;
  path: string;
  size_bytes: number;
  size_display: string;
  created_at: string;
  backup_type: string;
  encrypted: boolean;
  verified: boolean;
  contains: string[];
  missing: boolean;
}

export interface BackupStats {
  total_backups: number;
  total_size_bytes: number;
  total_size_display: string;
  last_backup_time: string | null;
  last_backup_type: string | null;
  auto_backup_enabled: boolean;
  auto_backup_interval_hours: number;
  next_auto_backup: string | null;
}

export interface CategoryData {
  value: string;
  label: string;
  sort_order?: number | null;
}

export interface CloudBackupConfig {
  provider: string;
  url: string;
  username: string;
  password: string;
  auto_upload: boolean;
  interval_hours: number;
}

export interface CloudBackupEntry {
  name: string;
  url: string;
}

export interface CommissionRecord {
  id: string;
  order_id: string;
  order_no: string;
  order_status: string;
  item_name: string;
  commission_amount: number;
  subtotal: number;
  commission_rate: number;
  created_at: string;
}

export interface CommissionStats {
  total_service_commission: number;
  total_product_commission: number;
  total_card_commission: number;
  total_commission: number;
}

export interface ConnectedDevice {
  id: string;
  device_name: string;
  device_type: string;
  ip_address: string | null;
  user_account_id: string | null;
  employee_id: string | null;
  username: string | null;
  employee_name: string | null;
  connected_at: string;
  last_seen: string;
  status: string;
}

export interface ConversationMessage {
  id: string;
  role: string;
  content: string;
  created_at: string;
}

export interface Coupon {
  id: string;
  name: string;
  type: string;
  value: number;
  min_spend: number;
  max_discount: number | null;
  applicable_services: string;
  applicable_products: string;
  total_count: number;
  used_count: number;
  per_customer_limit: number;
  start_date: string;
  end_date: string;
  is_active: boolean;
  created_at: string;
}

export interface CouponInput {
  name: string;
  type: string;
  value: number;
  min_spend?: number | null;
  max_discount?: number | null;
  applicable_services?: string | null;
  applicable_products?: string | null;
  total_count: number;
  per_customer_limit?: number | null;
  start_date: string;
  end_date: string;
  is_active?: boolean | null;
}

export interface CreateOrderData {
  customer_id?: string | null;
  items: CreateOrderItemData[];
  payments: CreatePaymentData[];
  coupon_id?: string | null;
  discount_amount?: number | null;
  points_used?: number | null;
  notes?: string | null;
  created_by?: string | null;
}

export interface CreateOrderItemData {
  type: string;
  item_id: string;
  item_name: string;
  price: number;
  quantity?: number | null;
  discount_rate?: number | null;
  technician_id?: string | null;
  notes?: string | null;
}

export interface CreatePaymentData {
  method: string;
  amount: number;
  reference_no?: string | null;
  notes?: string | null;
}

export interface CurrentUser {
  id: string;
  username: string;
  account_type: string;
  employee_id: string | null;
  employee_name: string | null;
  role_id: string | null;
  role_name: string | null;
  must_change_password: boolean;
  permissions: string[];
  data_scopes: Record<string, string>;
}

export interface Customer {
  id: string;
  name: string;
  phone: string | null;
  gender: string | null;
  birthday: string | null;
  avatar: string | null;
  member_level: string;
  points: number;
  balance: number;
  join_date: string;
  tags: string;
  personality_tags: string;
  allergy_history: string;
  preferred_technician: string | null;
  preferences: string;
  notes: string;
  total_spending: number;
  visit_count: number;
  last_visit: string | null;
  memory_bank: string | null;
  ai_tags: string | null;
  created_at: string;
  updated_at: string;
}

export interface CustomerData {
  name?: string | null;
  phone?: string | null;
  gender?: string | null;
  birthday?: string | null;
  avatar?: string | null;
  member_level?: string | null;
  points?: number | null;
  balance?: number | null;
  tags?: string | null;
  personality_tags?: string | null;
  allergy_history?: string | null;
  preferred_technician?: string | null;
  preferences?: string | null;
  notes?: string | null;
  memory_bank?: string | null;
  ai_tags?: string | null;
}

export interface CustomerFollowup {
  id: string;
  customer_id: string;
  employee_id: string | null;
  type: string;
  content: string;
  next_followup_date: string | null;
  created_at: string;
}

export interface CustomerInsight {
  customer: Customer;
  visit_frequency: number;
  average_spending: number;
  preferred_services: string[];
  preferred_technician_name: string | null;
  spending_trend: MonthlySpending[];
  risk_level: string;
  suggestions: string[];
}

export interface CustomerPhoto {
  id: string;
  customer_id: string;
  file_name: string;
  file_path: string;
  note: string;
  source: string;
  created_by: string | null;
  created_at: string;
  updated_at: string;
  image_data: string | null;
}

export interface CustomerPhotoData {
  image_data: string;
  note?: string | null;
  source?: string | null;
  created_by?: string | null;
}

export interface DashboardStats {
  today_revenue: number;
  today_orders: number;
  today_customers: number;
  today_appointments: number;
  month_revenue: number;
  month_orders: number;
  new_customers_month: number;
  pending_appointments: number;
  low_stock_products: number;
  top_services: TopService[];
  hourly_distribution: HourlyCount[];
  today_new_customers: number;
}

export interface Employee {
  id: string;
  name: string;
  phone: string | null;
  gender: string | null;
  role: string;
  avatar: string;
  hire_date: string | null;
  base_salary: number;
  commission_rate: number;
  skills: string;
  certifications: string;
  status: string;
  notes: string;
  can_book: boolean;
  created_at: string;
  updated_at: string;
  monthly_revenue: number;
  monthly_orders: number;
  monthly_commission: number;
}

export interface EmployeeCommissions {
  total_commission: number;
  today_commission: number;
  month_commission: number;
  records: CommissionRecord[];
}

export interface EmployeeData {
  name: string;
  phone?: string | null;
  gender?: string | null;
  role?: string | null;
  avatar?: string | null;
  hireDate?: string | null;
  baseSalary?: number | null;
  commissionRate?: number | null;
  skills?: string | null;
  certifications?: string | null;
  status?: string | null;
  notes?: string | null;
  canBook?: boolean | null;
}

export interface FeedbackResult {
  success: boolean;
}

export interface HourlyCount {
  hour: number;
  count: number;
}

export interface IndustryAiConfig {
  industry_type: string;
  config_key: string;
  config_value: string;
}

export interface IndustrySyncResult {
  synced: boolean;
  types_count: number;
  configs_count: number;
}

export interface IndustryType {
  name: string;
  label: string;
  sort_order: number;
}

export interface InventoryAlert {
  product_id: string;
  product_name: string;
  sku: string | null;
  current_stock: number;
  threshold: number;
  shortage: number;
  category: string;
  type: string;
}

export interface InventoryStats {
  today_in: number;
  today_out: number;
  total_products: number;
  low_stock_count: number;
}

export interface LoginResponse {
  success: boolean;
  message: string;
  user: CurrentUser | null;
}

export interface MarketingScheduled {
  id: string;
  content: string;
  platform: string;
  category: string;
  status: string;
  scheduled_at: string | null;
  published_at: string | null;
  image_prompt: string;
  hashtags: string;
  style: string;
  related_item: string;
  is_favorite: number;
  notes: string;
  created_at: string;
  updated_at: string;
}

export interface MarketingTemplate {
  id: string;
  name: string;
  category: string;
  industry_type: string;
  platform: string;
  content: string;
  variables: string;
  style_tags: string;
  image_prompt_hint: string;
  is_builtin: number;
  is_active: number;
  usage_count: number;
  created_at: string;
  updated_at: string;
}

export interface MemberLevelConfig {
  level: string;
  label: string;
  color: string;
  min_spending: number;
  discount_rate: number;
  points_rate: number;
  benefits: string;
  icon: string;
  sort_order: number;
}

export interface MemberLevelConfigInput {
  level: string;
  label: string;
  color?: string | null;
  min_spending?: number | null;
  discount_rate?: number | null;
  points_rate?: number | null;
  benefits?: string | null;
  icon?: string | null;
  sort_order?: number | null;
}

export interface MemberLevelStats {
  member_level: string;
  customer_count: number;
  total_spending: number;
  avg_spending: number;
  visit_count: number;
  avg_visits: number;
}

export interface MobileAccessAddress {
  addresses: string[];
  port: number;
  urls: string[];
  disk_free_bytes: number;
  uploads_stopped: boolean;
}

export interface ModuleConfig {
  modules: ModuleInfo[];
  store_name: string;
  mobile_access_enabled: boolean;
  mobile_phone_modules: string[];
  mobile_tablet_modules: string[];
  mobile_theme: string;
}

export interface ModuleFlags {
  module_id: string;
  flags: PermissionFlags;
}

export interface ModuleInfo {
  id: string;
  label: string;
  category: string;
  enabled: boolean;
}

export interface MonthlySpending {
  month: string;
  amount: number;
}

export interface Notification {
  id: string;
  type: string;
  title: string;
  message: string;
  is_read: boolean;
  related_id: string | null;
  created_at: string;
}

export interface OperationLog {
  id: string;
  action_type: string;
  module: string;
  description: string;
  operator_id: string | null;
  operator_name: string | null;
  target_id: string | null;
  target_type: string | null;
  extra_data: string;
  ip_address: string | null;
  created_at: string;
}

export interface Order {
  id: string;
  order_no: string;
  customer_id: string | null;
  total_amount: number;
  discount_amount: number;
  final_amount: number;
  points_used: number;
  points_earned: number;
  status: string;
  payment_status: string;
  notes: string;
  created_at: string;
  created_by: string;
}

export interface OrderDetail {
  order: Order;
  items: OrderItem[];
  payments: Payment[];
  customer_name: string | null;
  has_signature?: boolean;
  created_by_name?: string;
}

export interface OrderEntry {
  id: string;
  order_no: string;
  customer_id: string | null;
  total_amount: number;
  discount_amount: number;
  final_amount: number;
  status: string;
  created_at: string;
  customer_name: string | null;
  items: OrderEntryLine[];
}

export interface OrderEntryLine {
  name: string;
  type: string;
  price: number;
  quantity: number;
  subtotal: number;
  technician_name: string | null;
}

export interface OrderItem {
  id: string;
  order_id: string;
  type: string;
  item_id: string;
  item_name: string;
  price: number;
  quantity: number;
  discount_rate: number;
  subtotal: number;
  technician_id: string | null;
  commission_rate: number;
  commission_amount: number;
  notes: string;
  created_at: string;
  technician_name?: string;
}

export interface OrderLookupResponse {
  success: boolean;
  order: unknown;
}

export interface PackageCard {
  id: string;
  name: string;
  price: number;
  original_price: number;
  type: string;
  total_count: number;
  duration_days: number;
  items: string;
  is_active: boolean;
  sort_order: number;
  description: string;
  created_at: string;
  updated_at: string;
}

export interface PackageCardInput {
  name: string;
  price: number;
  original_price?: number | null;
  type?: string | null;
  total_count?: number | null;
  duration_days?: number | null;
  items?: string | null;
  is_active?: boolean | null;
  sort_order?: number | null;
  description?: string | null;
}

export interface Payment {
  id: string;
  order_id: string;
  method: string;
  amount: number;
  reference_no: string | null;
  notes: string;
  created_at: string;
}

export interface Payroll {
  id: string;
  employee_id: string;
  employee_name: string | null;
  month: string;
  base_salary: number;
  commission_amount: number;
  bonus: number;
  deduction: number;
  total_amount: number;
  status: string;
  notes: string;
  created_at: string;
  updated_at: string;
}

export interface PayrollUpdateData {
  bonus?: number | null;
  deduction?: number | null;
  status?: string | null;
  notes?: string | null;
}

export interface PermissionFlags {
  can_view?: boolean | null;
  can_create?: boolean | null;
  can_edit?: boolean | null;
  can_delete?: boolean | null;
}

export interface PermissionItem {
  key: string;
  label: string;
}

export interface PermissionModule {
  module_id: string;
  module_label: string;
  permissions: PermissionItem[];
}

export interface PhoneAppointment {
  id: string;
  scheduledAt: string;
  duration: number;
  status: string;
  notes: string | null;
  customerName: string | null;
  customerPhone: string | null;
  technicianName: string | null;
}

export interface PhoneEmployee {
  id: string;
  name: string;
  phone: string | null;
  role: string;
  status: string;
}

export interface PhotoUploadResponse {
  success: boolean;
  photo_id: string;
  url: string;
  message: string;
}

export interface PrintResult {
  success: boolean;
  message: string;
  content: string;
}

export interface PrinterInfo {
  name: string;
  is_default: boolean;
}

export interface Product {
  id: string;
  name: string;
  category: string;
  brand: string;
  sku: string | null;
  barcode: string | null;
  type: string;
  price: number;
  cost_price: number;
  duration: number;
  description: string;
  image: string;
  stock_quantity: number;
  low_stock_threshold: number;
  unit: string;
  is_active: boolean;
  sort_order: number;
  created_at: string;
  updated_at: string;
}

export interface ProductCategory {
  id: string;
  value: string;
  label: string;
  sort_order: number;
  product_count: number;
}

export interface ProductData {
  name: string;
  category: string;
  brand?: string | null;
  sku?: string | null;
  barcode?: string | null;
  type: string;
  price: number;
  cost_price?: number | null;
  duration?: number | null;
  description?: string | null;
  image?: string | null;
  stock_quantity?: number | null;
  low_stock_threshold?: number | null;
  unit?: string | null;
  sort_order?: number | null;
}

export interface RestoreLoss {
  since: string;
  orders: number | null;
  payments: number | null;
  customers: number | null;
}

export interface RevenuePoint {
  date: string;
  revenue: number;
  orders: number;
}

export interface Role {
  id: string;
  name: string;
  description: string | null;
  permissions: Record<string, PermissionFlags>;
  is_system: boolean;
  created_at: string;
}

export interface ScheduleData {
  technician_id: string;
  entries: ScheduleEntryData[];
}

export interface ScheduleEntryData {
  date: string;
  start_time: string;
  end_time: string;
  is_available?: boolean | null;
  max_appointments?: number | null;
  note?: string | null;
}

export interface ServiceCommissionRate {
  category: string;
  commission_rate: number;
  employee_id: string | null;
  employee_name: string | null;
  id: string;
  price: number;
  service_id: string;
  service_name: string;
}

export interface ServiceConsumable {
  id: string;
  service_id: string;
  consumable_id: string;
  consumable_name: string;
  quantity: number;
  created_at: string;
  consumable_stock: number;
  consumable_active: boolean;
}

export interface ServiceConsumableInput {
  consumable_id: string;
  quantity?: number | null;
}

export interface ServiceRanking {
  service_name: string;
  category: string;
  count: number;
  revenue: number;
  avg_price: number;
}

export interface SignatureUploadResponse {
  success: boolean;
  order_id: string;
  message: string;
}

export interface StockAdjustItem {
  product_id: string;
  actual_quantity: number;
}

export interface StockRecord {
  id: string;
  product_id: string;
  product_name: string;
  type: string;
  quantity: number;
  before_quantity: number;
  after_quantity: number;
  reason: string;
  reference_id: string | null;
  operator_id: string | null;
  created_at: string;
}

export interface StockTaking {
  id: string;
  date: string;
  items: string;
  total_discrepancy: number;
  status: string;
  notes: string;
  created_by: string | null;
  created_at: string;
}

export interface StockTakingItem {
  actual_quantity: number;
  difference: number;
  product_id: string;
  system_quantity: number;
}

export interface StockTakingResult {
  total_items: number;
  adjusted_count: number;
  total_discrepancy: number;
  taking_id: string;
}

export interface StoredCloudConfig {
  provider: string;
  url: string;
  username: string;
  password: string;
  auto_upload: boolean;
  interval_hours: number;
  last_upload: string;
}

export interface SyncConfirmResponse {
  success: boolean;
  confirmed_count: number;
  message: string;
}

export interface SyncPendingResponse {
  success: boolean;
  pending_count: number;
  records: unknown;
}

export interface SyncRecord {
  id: string;
  action_type: string;
  module: string;
  description: string;
  created_at: string;
}

export interface Tag {
  id: string;
  name: string;
  color: string;
  created_at: string;
}

export interface TechnicianPerformance {
  technician_id: string;
  technician_name: string;
  service_count: number;
  revenue: number;
  commission: number;
  avg_rating: number;
  attendance_days: number;
}

export interface TechnicianSchedule {
  id: string;
  technician_id: string;
  date: string;
  start_time: string;
  end_time: string;
  is_available: boolean;
  max_appointments: number;
  note: string;
  created_at: string;
  technician_name: string | null;
}

export interface TimeSlotStat {
  time_slot: string;
  date: string;
  appointment_count: number;
  revenue: number;
}

export interface TodaySummary {
  today_revenue: number;
  today_orders: number;
  today_customers: number;
  total_customers: number;
  month_revenue: number;
}

export interface TopService {
  service_name: string;
  count: number;
  revenue: number;
}

export interface UpdateInfo {
  update_available: boolean;
  latest_version: string;
  download_url: string;
  release_notes: string;
  release_type: string;
  file_hash: string;
  force_update: boolean;
  min_version: string;
  file_size?: number;
}

export interface UpdateInstruction {
  app_data_dir: string;
  app_exe_path: string;
  app_pid?: number;
  backup_path: string;
  download_url: string;
  expected_hash: string;
  expected_size?: number | null;
  previous_version: string;
  target_version: string;
}

export interface UserAccount {
  id: string;
  username: string;
  account_type: string;
  employee_id: string | null;
  employee_name: string | null;
  role_id: string | null;
  role_name: string | null;
  is_active: boolean;
  must_change_password: boolean;
  last_login_at: string | null;
  created_at: string;
}
