#pragma once

#include "core/result.hpp"

namespace pos::db {

// Creates or migrates the store database and writes its seed data.
Status init_db();

}  // namespace pos::db
