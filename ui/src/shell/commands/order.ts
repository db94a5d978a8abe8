// The order commands as the cashier and the report pages write and read them, where that
// differs from the map generated from the rows (commands.gen.ts): the pages' own forms over it.
import type { CreateOrderData, OrderDetail } from '../records.gen';
import type { CommandSpec } from './spec';

export interface OrderPage {
  data: OrderDetail[];
  total: number;
  page: number;
  per_page: number;
  total_pages: number;
}

export interface OrderCommands {
  // The phone reports page writes the page size as perPage.
  get_orders: CommandSpec<{ page: number; per_page?: number; perPage?: number; customer_id?: string; date_range?: string }, OrderPage>;
  // An order booked from an appointment carries its id, which the order completes.
  // The phone cashier still builds its order as a loose object.
  create_order: CommandSpec<{ data: CreateOrderData | Record<string, unknown>; appointment_id?: string }, OrderDetail | { success: boolean; data: OrderDetail }>;
  get_signature_base64: CommandSpec<{ orderId: string }, string | null | { success: boolean; data: string | null }>;
}
