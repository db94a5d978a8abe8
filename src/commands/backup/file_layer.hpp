// The file layers the backup commands put under SQLite: each takes its own open and passes
// the rest on to the standard layer. Only for the backup sources that include it.
#pragma once

#include <sqlite3.h>

namespace pos::commands::backup {

// A layer named `name` whose files take `file_size` bytes, opened by `open`; deleting, access
// checks, names, randomness, sleep and time are the standard layer's.
sqlite3_vfs forwarding_layer(const char* name, int file_size,
                             int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*));
// Registers the layer once (it must live for the whole program); nullptr when SQLite refuses.
sqlite3_vfs* register_layer(sqlite3_vfs& layer);

}  // namespace pos::commands::backup
