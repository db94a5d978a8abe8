// The settings family's commands as the shell, the settings page and the wizard use them.
import type { CommandSpec } from './index';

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
}
