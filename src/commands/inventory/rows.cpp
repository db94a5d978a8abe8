/*
 * Fetches a single product by its id and turns the row into a Product.
 */
#include "commands/inventory/rows.hpp"

namespace pos::commands::inventory {

Result<Product> load_product(db::Connection& conn, const std::string& id) {
    return conn.query_row("SELECT * FROM products WHERE id = ?1", {id}, db::read_row<Product>);
}

}  // namespace pos::commands::inventory
