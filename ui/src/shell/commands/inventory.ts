// The product and inventory family's commands as the inventory, billing and services pages use them.
import type {
  InventoryAlert,
  InventoryStats,
  Product,
  ProductCategory,
  ProductData,
  ServiceCommissionRate,
  ServiceConsumable,
  ServiceConsumableInput,
  StockAdjustItem,
  StockRecord,
  StockTaking,
  CategoryData,
} from '../records.gen';
import type { CommandSpec, Enveloped, Fields, PageArgs, Paged } from './spec';

/** Who moved the stock, as the desktop inventory page adds it. */
interface Operator {
  operator_id?: string;
  operatorId?: string;
}

export interface InventoryCommands {
  get_products: CommandSpec<PageArgs & { productType?: string; product_type?: string; search?: string }, Enveloped<Paged<Product>> | Product[]>;
  create_product: CommandSpec<{ data: Fields<ProductData> }, Enveloped<Product>>;
  update_product: CommandSpec<{ id: string; data: Fields<ProductData> }, Enveloped<Product>>;
  delete_product: CommandSpec<{ id: string }, unknown>;
  get_product_categories: CommandSpec<void, Enveloped<ProductCategory[]>>;
  create_category: CommandSpec<{ data: Fields<CategoryData> }, Enveloped<ProductCategory>>;
  update_category: CommandSpec<{ id: string; data: Fields<CategoryData> }, Enveloped<ProductCategory>>;
  delete_category: CommandSpec<{ id: string }, unknown>;
  stock_in: CommandSpec<{ product_id: string; quantity: number } & Operator, unknown>;
  stock_out: CommandSpec<{ product_id: string; quantity: number; reason?: string } & Operator, unknown>;
  batch_stock_adjust: CommandSpec<{ items: StockAdjustItem[] } & Operator, unknown>;
  get_stock_records: CommandSpec<PageArgs & { product_id?: string; productId?: string; type?: string; [key: string]: unknown }, Enveloped<Paged<StockRecord>> | StockRecord[]>;
  get_stock_takings: CommandSpec<PageArgs, Enveloped<Paged<StockTaking>> | StockTaking[]>;
  get_inventory_stats: CommandSpec<void, Enveloped<InventoryStats>>;
  get_inventory_alerts: CommandSpec<void, Enveloped<InventoryAlert[]>>;
  get_service_consumables: CommandSpec<{ service_id: string }, Enveloped<ServiceConsumable[]>>;
  set_service_consumables: CommandSpec<{ service_id: string; consumables: ServiceConsumableInput[] }, unknown>;
  get_service_commission_rates: CommandSpec<void, Enveloped<ServiceCommissionRate[]>>;
  set_service_commission_rate: CommandSpec<{ service_id: string; commission_rate: number }, unknown>;
}
