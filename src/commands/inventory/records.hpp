// The records of the products and inventory family: what the commands return and the argument
// records they decode. Records are written and read from their field lists (declared
// order; the LAN bridge sorts the keys itself).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/decode.hpp"
#include "core/fields.hpp"
#include "core/json.hpp"
#include "core/record_json.hpp"

namespace pos::commands::inventory {

// One row of the products table: a service or a stocked good.
struct Product {
    std::string id;
    std::string name;
    std::string category;
    std::string brand;
    // Optional like barcode below, so that a product without a code stays distinct from one whose
    // code is the empty text.
    std::optional<std::string> sku;
    std::optional<std::string> barcode;
    // The queries tell rows apart by this text: the stock counters skip 'service', and the alerts
    // take only 'product' and 'consumable'. A new kind would therefore enter the counters but not
    // the alerts.
    std::string type;
    // A binary floating-point amount like cost_price, so decimal prices such as 0.1 are not held
    // exactly and sums should not be compared with ==.
    double price = 0.0;
    double cost_price = 0.0;
    std::int64_t duration = 0;
    std::string description;
    std::string image;
    // add_stock, take_stock and set_stock change this together with a ledger row. A write that
    // bypasses them leaves the ledger's before and after amounts out of step with the product.
    std::int64_t stock_quantity = 0;
    // The comparison with the stock is inclusive: with a threshold of 10, a stock of 10 already
    // counts as low and 11 does not.
    std::int64_t low_stock_threshold = 10;
    std::string unit;
    // Inactive products stay in the table, but the inventory counters and the alerts leave them
    // out.
    bool is_active = true;
    std::int64_t sort_order = 0;
    std::string created_at;
    // A stock change sets this to the same time text as the created_at of its ledger row, since
    // both come from one LedgerNote.
    std::string updated_at;

    // These names double as column names when db::read_row fills a Product. load_product selects
    // *, so a field added here needs a column of the same name in products.
    static constexpr auto fields() {
        using R = Product;
        return std::tuple{field("id", &R::id),
                          field("name", &R::name),
                          field("category", &R::category),
                          field("brand", &R::brand),
                          field("sku", &R::sku),
                          field("barcode", &R::barcode),
                          field("type", &R::type),
                          field("price", &R::price),
                          field("cost_price", &R::cost_price),
                          field("duration", &R::duration),
                          field("description", &R::description),
                          field("image", &R::image),
                          field("stock_quantity", &R::stock_quantity),
                          field("low_stock_threshold", &R::low_stock_threshold),
                          field("unit", &R::unit),
                          field("is_active", &R::is_active).only_one_is_true(),
                          field("sort_order", &R::sort_order),
                          field("created_at", &R::created_at),
                          field("updated_at", &R::updated_at)};
    }
    // The names of the phones' product list.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 1> camel_names{
        {{"stock_quantity", "stockQuantity"}}};
};

// The argument of create_product and update_product. An absent or null optional key is
// "not given"; each command says what that means for its column.
struct ProductData {
    std::string name;
    std::string category;
    std::optional<std::string> brand;
    std::optional<std::string> sku;
    std::optional<std::string> barcode;
    std::string type;
    double price = 0.0;
    // Optional, so that a given 0 can be told from no cost price at all; the plain double of
    // Product cannot carry that difference.
    std::optional<double> cost_price;
    std::optional<std::int64_t> duration;
    std::optional<std::string> description;
    std::optional<std::string> image;
    // A given 0 is a real amount here and differs from a key that was left out. Code that reads
    // this has to test for presence, not for a non-zero value.
    std::optional<std::int64_t> stock_quantity;
    std::optional<std::int64_t> low_stock_threshold;
    std::optional<std::string> unit;
    std::optional<std::int64_t> sort_order;

    // The argument records of this header carry a record_name and build their entries with
    // decode::field; the returned records do neither.
    static constexpr std::string_view record_name = "ProductData";
    // The using-declaration inside the body hides the outer field. Without it the same spelling
    // would resolve to the field function that Product uses, and the record would no longer be
    // described for decoding.
    static constexpr auto fields() {
        using decode::field;
        using R = ProductData;
        return std::tuple{field("name", &R::name),
                          field("category", &R::category),
                          field("brand", &R::brand),
                          field("sku", &R::sku),
                          field("barcode", &R::barcode),
                          field("type", &R::type),
                          field("price", &R::price),
                          field("cost_price", &R::cost_price),
                          field("duration", &R::duration),
                          field("description", &R::description),
                          field("image", &R::image),
                          field("stock_quantity", &R::stock_quantity),
                          field("low_stock_threshold", &R::low_stock_threshold),
                          field("unit", &R::unit),
                          field("sort_order", &R::sort_order)};
    }
};

// The returned side of a category. CategoryData shares value, label and sort_order but has no id
// or product_count, so a caller cannot set those two through the argument record.
struct ProductCategory {
    std::string id;
    std::string value;
    std::string label;
    // A plain number with 0 as its start, while CategoryData keeps it optional: a returned
    // category has some order, but a request may leave it out.
    std::int64_t sort_order = 0;
    std::int64_t product_count = 0;

    static constexpr auto fields() {
        using R = ProductCategory;
        return std::tuple{field("id", &R::id), field("value", &R::value), field("label", &R::label),
                          field("sort_order", &R::sort_order),
                          field("product_count", &R::product_count)};
    }
};

// The argument of create_category and update_category; texts are trimmed by the commands.
struct CategoryData {
    std::string value;
    std::string label;
    // Absent differs from 0 here, because 0 is itself a usable position.
    std::optional<std::int64_t> sort_order;

    static constexpr std::string_view record_name = "CategoryData";
    static constexpr auto fields() {
        using decode::field;
        return std::tuple{field("value", &CategoryData::value),
                          field("label", &CategoryData::label),
                          field("sort_order", &CategoryData::sort_order)};
    }
};

// One ledger row with its product's name ("" when the product row is gone).
struct StockRecord {
    // The ledger row's own id, a fresh UUID made by record() for each movement; the product is
    // named by product_id.
    std::string id;
    std::string product_id;
    std::string product_name;
    // The direction of the movement, 'in' or 'out' for the movements made by hand and by
    // set_stock. It is needed to read quantity, which has no sign of its own there.
    std::string type;
    // The size of the change, not the resulting stock. Correcting a stock of 12 to a count of 9 is
    // stored as type 'out', quantity 3, before 12 and after 9.
    std::int64_t quantity = 0;
    std::int64_t before_quantity = 0;
    std::int64_t after_quantity = 0;
    std::string reason;
    // stock_in stores its purchase order id here; stock_out and stock_adjust leave it null.
    std::optional<std::string> reference_id;
    // stock_in and stock_adjust fall back to kSystemOperator when no operator is given, while
    // stock_out passes the missing value on, so readers have to expect null.
    std::optional<std::string> operator_id;
    // The ledger is filtered and ordered by comparing this as text, so the stored texts need one
    // fixed format in which text order is time order.
    std::string created_at;

    // The names have to match the columns selected by ledger_rows, including its alias
    // product_name, because the rows are read by column name.
    static constexpr auto fields() {
        using R = StockRecord;
        return std::tuple{field("id", &R::id),
                          field("product_id", &R::product_id),
                          field("product_name", &R::product_name),
                          field("type", &R::type),
                          field("quantity", &R::quantity),
                          field("before_quantity", &R::before_quantity),
                          field("after_quantity", &R::after_quantity),
                          field("reason", &R::reason),
                          field("reference_id", &R::reference_id),
                          field("operator_id", &R::operator_id),
                          field("created_at", &R::created_at)};
    }
};
// The bytes of the OJson form, written into the ledger's page as it is read.

// One counted product of a stock-taking.
struct StockAdjustItem {
    std::string product_id;
    // The amount found on counting, not a change to apply; the change follows from comparing it
    // with the recorded stock.
    std::int64_t actual_quantity = 0;

    static constexpr std::string_view record_name = "StockAdjustItem";
    static constexpr auto fields() {
        using decode::field;
        return std::tuple{field("product_id", &StockAdjustItem::product_id),
                          field("actual_quantity", &StockAdjustItem::actual_quantity)};
    }
};

// One element of a stock-taking's stored item list; its keys are written in byte order.
struct StockTakingItem {
    std::string product_id;
    std::int64_t system_quantity = 0;
    std::int64_t actual_quantity = 0;
    std::int64_t difference = 0;

    // This tuple, not the order of the members above, decides the written key order. A new key has
    // to be inserted at its sorted place: "note", for example, would go between difference and
    // product_id.
    static constexpr auto fields() {
        using R = StockTakingItem;
        return std::tuple{field("actual_quantity", &R::actual_quantity),
                          field("difference", &R::difference), field("product_id", &R::product_id),
                          field("system_quantity", &R::system_quantity)};
    }
};

// Holds only totals and an id; the lines for the single products are StockTakingItem records, kept
// as text in StockTaking::items.
struct StockTakingResult {
    std::int64_t total_items = 0;
    std::int64_t adjusted_count = 0;
    std::int64_t total_discrepancy = 0;
    std::string taking_id;

    static constexpr auto fields() {
        using R = StockTakingResult;
        return std::tuple{
            field("total_items", &R::total_items), field("adjusted_count", &R::adjusted_count),
            field("total_discrepancy", &R::total_discrepancy), field("taking_id", &R::taking_id)};
    }
};

// One stock-taking row; `items` is the stored JSON array text, unparsed.
struct StockTaking {
    std::string id;
    std::string date;
    // Whoever needs the single StockTakingItem elements has to parse this text first, since
    // reading the row does not check that it is well-formed.
    std::string items;
    std::int64_t total_discrepancy = 0;
    std::string status;
    std::string notes;
    std::optional<std::string> created_by;
    std::string created_at;

    static constexpr auto fields() {
        using R = StockTaking;
        return std::tuple{field("id", &R::id),
                          field("date", &R::date),
                          field("items", &R::items),
                          field("total_discrepancy", &R::total_discrepancy),
                          field("status", &R::status),
                          field("notes", &R::notes),
                          field("created_by", &R::created_by),
                          field("created_at", &R::created_at)};
    }
};

// get_inventory_stats fills each counter with its own query and puts 0 where a query fails, so a 0
// can mean "nothing" as well as "could not be read".
struct InventoryStats {
    // Counts ledger rows, not units: two receipts of 50 pieces each give 2. today_out counts the
    // same way.
    std::int64_t today_in = 0;
    std::int64_t today_out = 0;
    // Active products other than services, whatever their stock.
    std::int64_t total_products = 0;
    // A subset of total_products, taken with the inclusive threshold test. It can exceed the
    // number of alerts, which are limited to two product types.
    std::int64_t low_stock_count = 0;

    static constexpr auto fields() {
        using R = InventoryStats;
        return std::tuple{field("today_in", &R::today_in), field("today_out", &R::today_out),
                          field("total_products", &R::total_products),
                          field("low_stock_count", &R::low_stock_count)};
    }
};

// Filled straight from inventory_alerts_sql, whose column aliases are these field names; renaming
// one side alone breaks the reading by name.
struct InventoryAlert {
    std::string product_id;
    std::string product_name;
    std::optional<std::string> sku;
    std::int64_t current_stock = 0;
    std::int64_t threshold = 0;
    // Threshold minus stock, computed in SQL. The query keeps only rows with stock at or below the
    // threshold, so this is not negative: threshold 10 and stock 3 give 7, and stock 10 gives 0.
    std::int64_t shortage = 0;
    std::string category;
    std::string type;

    static constexpr auto fields() {
        using R = InventoryAlert;
        return std::tuple{field("product_id", &R::product_id),
                          field("product_name", &R::product_name),
                          field("sku", &R::sku),
                          field("current_stock", &R::current_stock),
                          field("threshold", &R::threshold),
                          field("shortage", &R::shortage),
                          field("category", &R::category),
                          field("type", &R::type)};
    }
};

// One consumable of a service's list.
struct ServiceConsumable {
    std::string id;
    std::string service_id;
    std::string consumable_id;
    std::string consumable_name;
    // Starts at 1, the same amount that a ServiceConsumableInput without a quantity stands for.
    std::int32_t quantity = 1;
    std::string created_at;
    // The consumable's stock and whether checkout still deducts it, so that the cashier names a
    // shortage when the service is added rather than at checkout.
    std::int64_t consumable_stock = 0;
    bool consumable_active = true;

    static constexpr auto fields() {
        using R = ServiceConsumable;
        return std::tuple{field("id", &R::id),
                          field("service_id", &R::service_id),
                          field("consumable_id", &R::consumable_id),
                          field("consumable_name", &R::consumable_name),
                          field("quantity", &R::quantity),
                          field("created_at", &R::created_at),
                          field("consumable_stock", &R::consumable_stock),
                          field("consumable_active", &R::consumable_active)};
    }
};

// One item of a service's list to save; a missing or null quantity means 1.
struct ServiceConsumableInput {
    std::string consumable_id;
    // Has the same 32-bit width as ServiceConsumable::quantity, so a decoded value fits there. An
    // explicit 0 counts as given and is not the missing case that means 1.
    std::optional<std::int32_t> quantity;

    static constexpr std::string_view record_name = "ServiceConsumableInput";
    static constexpr auto fields() {
        using decode::field;
        return std::tuple{field("consumable_id", &ServiceConsumableInput::consumable_id),
                          field("quantity", &ServiceConsumableInput::quantity)};
    }
};

}  // namespace pos::commands::inventory
