// The settings family's commands as the shell, the settings page and the wizard use them.
import type { CommandSpec } from './spec';

/** Every setting by key, all values texts; over the LAN bridge wrapped in {success, data}. */
export type SettingsMap = Record<string, unknown>;

export interface IndustryTemplate {
  id: string;
  name: string;
  category: string;
  description: string;
}

/** One device login as the connected-devices list answers it; never carries the token. */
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

/** Where phones open the phone pages: this PC's network addresses, the LAN port, one address each. */
export interface MobileAccessAddress {
  addresses: string[];
  port: number;
  urls: string[];
}

export interface SettingsCommands {
  get_settings: CommandSpec<void, SettingsMap | { success: boolean; data: SettingsMap }>;
  update_setting: CommandSpec<{ key: string; value: string }, unknown>;
  check_onboarding: CommandSpec<void, boolean>;
  complete_onboarding: CommandSpec<void, unknown>;
  get_industry_templates: CommandSpec<void, IndustryTemplate[] | { success: boolean; data: IndustryTemplate[] }>;
  apply_industry_template: CommandSpec<{ templateId: string }, unknown>;
  get_module_config: CommandSpec<void, unknown>;
  update_mobile_config: CommandSpec<{ accessEnabled?: boolean; mobileTheme?: string }, unknown>;
  get_connected_devices: CommandSpec<void, ConnectedDevice[] | { success: boolean; data: ConnectedDevice[] }>;
  disconnect_device: CommandSpec<{ deviceId: string }, unknown>;
  get_mobile_access_address: CommandSpec<void, MobileAccessAddress>;
}
