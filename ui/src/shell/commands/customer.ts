// The customer commands as the customer pages, the pickers and the AI workbench write them,
// where that differs from the map generated from the rows (commands.gen.ts): the pages' own
// forms over it.
import type { Customer, CustomerData } from '../records.gen';
import type { CommandSpec, Enveloped, PageArgs, Paged } from './spec';

/** A customer record's fields as a form or an AI result writes them: texts, numbers or null. */
type CustomerFields = { [K in keyof CustomerData]?: string | number | null };

export interface CustomerCommands {
  get_customers: CommandSpec<PageArgs & { search?: string; member_level?: string }, Enveloped<Paged<Customer>> | Customer[]>;
  get_customer: CommandSpec<{ id: string }, Enveloped<Customer | null>>;
  create_customer: CommandSpec<{ data: CustomerFields }, Enveloped<Customer>>;
  update_customer: CommandSpec<{ id: string; data: CustomerFields }, Enveloped<Customer>>;
}
