/*
 * Builds the row shape for customers on the LAN, passing the caller's keys and wire names through
 * and fixing the required fields and the phone field.
 */
#include "lan/records.hpp"

#include "core/record_json.hpp"

namespace pos::lan {

db::RowShape customer_shape(db::FieldNames<commands::customer::Customer> keys,
                            db::FieldPairs<commands::customer::Customer> names) {
    // Static storage, so the arrays outlive this call and views of them stay valid.
    static constexpr std::array<std::string_view, 2> kRequired{"id", "name"};
    static constexpr std::array<std::string_view, 1> kPhones{"phone"};
    return db::RowShape::of<commands::customer::Customer>({.keys = keys,
                                                           .names = names,
                                                           .nulls_allowed = true,
                                                           .required = kRequired,
                                                           .phones = kPhones});
}

}  // namespace pos::lan
