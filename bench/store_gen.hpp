// Generates a large store for benchmarks: customers in bulk, and a small catalogue for the
// till (services with a technician's commission and a consumable, goods, a coupon).
#pragma once

#include <cstdint>
#include <string>

#include "db/sqlite.hpp"

namespace pos::bench {

struct StoreShape {
    std::int64_t customers = 200000;
};

// The ids of what the till sells; all exist after generate_store.
struct TillCatalogue {
    std::string member = "cust-000100";
    std::string technician = "emp-1";
    std::string service_a = "svc-a", service_b = "svc-b";
    std::string good_a = "good-a", good_b = "good-b";
    std::string consumable = "cons-1";
    std::string coupon = "coupon-1";
};

// Writes the rows into a store whose schema exists; one transaction.
Status generate_store(db::Connection& conn, const StoreShape& shape, const TillCatalogue& till);

}  // namespace pos::bench
