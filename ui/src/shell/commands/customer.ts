// The customer family's commands as the customer pages, the pickers and the AI workbench use them.
import type { Customer, CustomerData, CustomerFollowup, CustomerPhoto, CustomerPhotoData, OrderDetail, AppointmentWithDetails } from '../records.gen';
import type { CommandSpec, Enveloped, PageArgs, Paged } from './spec';

/** A customer record's fields as a form or an AI result writes them: texts, numbers or null. */
type CustomerFields = { [K in keyof CustomerData]?: string | number | null };

export interface CustomerCommands {
  get_customers: CommandSpec<PageArgs & { search?: string; member_level?: string }, Enveloped<Paged<Customer>> | Customer[]>;
  get_customer: CommandSpec<{ id: string }, Enveloped<Customer | null>>;
  create_customer: CommandSpec<{ data: CustomerFields }, Enveloped<Customer>>;
  update_customer: CommandSpec<{ id: string; data: CustomerFields }, Enveloped<Customer>>;
  delete_customer: CommandSpec<{ id: string }, unknown>;
  get_customer_orders: CommandSpec<{ customer_id: string }, Enveloped<OrderDetail[]>>;
  get_customer_appointments: CommandSpec<{ customer_id: string }, Enveloped<AppointmentWithDetails[]>>;
  get_customer_follow_ups: CommandSpec<{ customer_id: string }, Enveloped<CustomerFollowup[]>>;
  get_customer_photos: CommandSpec<{ customer_id: string }, Enveloped<CustomerPhoto[]>>;
  upload_customer_photo: CommandSpec<{ customer_id: string; data: CustomerPhotoData }, Enveloped<CustomerPhoto>>;
  delete_customer_photo: CommandSpec<{ photo_id: string }, unknown>;
}
