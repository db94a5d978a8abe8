// The AI workbench's commands as its panels write them, over the map generated from the rows
// (commands.gen.ts). Their replies are the AI's own text or JSON, untrusted and of no fixed
// shape, so each is `unknown` until the workbench's reply readers have made sense of it.
import type { CommandSpec, Enveloped } from './spec';

/** The marketing generator's arguments: the desktop panels write them snake_case, the phone camelCase. */
export interface MarketingContentArgs {
  content_type?: string;
  contentType?: string;
  article_type?: string;
  occasion?: string;
  custom_prompt?: string;
  customPrompt?: string;
  script_mode?: string;
  style?: string;
  length?: string;
  platforms?: string[];
}

export interface SalesScriptArgs {
  customerId: string;
  tone: string;
  dilemma?: string;
  targetProductId?: string;
}

/** A dimension's score as the desktop sends it, or the scores by key as the phone does. */
export type CompassMetrics = { key: string; label: string; score: number }[] | Record<string, number>;

export interface AiCommands {
  ai_memory_analyze: CommandSpec<{ customerId: string }, unknown>;
  ai_service_extract: CommandSpec<{ customerId: string; serviceText: string }, unknown>;
  ai_upsell_recommend: CommandSpec<{ customerId: string }, unknown>;
  ai_customer_forecast: CommandSpec<Record<string, never>, unknown>;
  ai_sales_scripts: CommandSpec<SalesScriptArgs, unknown>;
  ai_customer_care: CommandSpec<{ customerId: string; careType: string; tone: string }, unknown>;
  ai_dormant_wakeup: CommandSpec<{ customerIds: string[] }, unknown>;
  ai_generate_marketing_content: CommandSpec<MarketingContentArgs, unknown>;
  ai_compass_analysis: CommandSpec<Record<string, never>, unknown>;
  ai_compass_scenario: CommandSpec<{ scenario: string; currentMetrics: CompassMetrics }, unknown>;
  load_compass_result: CommandSpec<Record<string, never>, Enveloped<{ result?: unknown; time?: unknown } | null>>;
}
