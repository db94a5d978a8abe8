// The settings family's commands as the shell, the settings page and the wizard use them.
import type { CommandSpec } from './spec';
import type { ConnectedDevice, MobileAccessAddress } from '../records.gen';

// A device login as the connected-devices list answers it (never its token), and where phones
// open the phone pages: records the generator writes from their field lists.
export type { ConnectedDevice, MobileAccessAddress };

/** Every setting by key, all values texts; over the LAN bridge wrapped in {success, data}. */
export type SettingsMap = Record<string, unknown>;

export interface IndustryTemplate {
  id: string;
  name: string;
  category: string;
  description: string;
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
