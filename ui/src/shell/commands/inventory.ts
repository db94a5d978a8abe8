// The product and inventory commands as the inventory, billing and services pages write them,
// where that differs from the map generated from the rows (commands.gen.ts): the pages' own
// forms over it.
import type {
  Product,
  ProductCategory,
  ProductData,
  ServiceCommissionRate,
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
  create_category: CommandSpec<{ data: Fields<CategoryData> }, Enveloped<ProductCategory>>;
  update_category: CommandSpec<{ id: string; data: Fields<CategoryData> }, Enveloped<ProductCategory>>;
  stock_in: CommandSpec<{ product_id: string; quantity: number } & Operator, unknown>;
  stock_out: CommandSpec<{ product_id: string; quantity: number; reason?: string } & Operator, unknown>;
  batch_stock_adjust: CommandSpec<{ items: StockAdjustItem[] } & Operator, unknown>;
  get_stock_records: CommandSpec<PageArgs & { product_id?: string; productId?: string; type?: string; [key: string]: unknown }, Enveloped<Paged<StockRecord>> | StockRecord[]>;
  get_stock_takings: CommandSpec<PageArgs, Enveloped<Paged<StockTaking>> | StockTaking[]>;
  get_service_commission_rates: CommandSpec<void, Enveloped<ServiceCommissionRate[]>>;
}
