#include "db/init.hpp"

#include "db/store.hpp"

namespace pos::db {

// Placeholder until the schema lands: opens the store so the file and its folder exist.
Status init_db() {
    auto conn = POS_TRY(get_connection());
    (void)conn;
    return ok();
}

}  // namespace pos::db
