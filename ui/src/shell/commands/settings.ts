// The settings commands as the shell, the settings page and the wizard write and read them,
// where that differs from the map generated from the rows (commands.gen.ts): the pages' own
// forms over it.
import type { CommandSpec } from './spec';
import type { ConnectedDevice, MobileAccessAddress } from '../records.gen';

// A device login as the connected-devices list answers it (never its token), and where phones
// open the phone pages: records the generator writes from their field lists.
export type { ConnectedDevice, MobileAccessAddress };

export interface IndustryTemplate {
  id: string;
  name: string;
  category: string;
  description: string;
}

export interface SettingsCommands {
  check_onboarding: CommandSpec<void, boolean>;
  get_industry_templates: CommandSpec<void, IndustryTemplate[] | { success: boolean; data: IndustryTemplate[] }>;
  apply_industry_template: CommandSpec<{ templateId: string }, unknown>;
  update_mobile_config: CommandSpec<{ accessEnabled?: boolean; mobileTheme?: string }, unknown>;
  disconnect_device: CommandSpec<{ deviceId: string }, unknown>;
}
