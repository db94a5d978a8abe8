// The two JSON writers of a record from its one field writer: a record whose fields are written
// by a template `write(j, v)` (declared order for the desktop's OJson, sorted keys for the
// bridge's Json) gets both `to_json` overloads with POS_RECORD_JSON(Type), in the record's own
// namespace so that nlohmann finds them.
#pragma once

#include "core/json.hpp"

#define POS_RECORD_JSON(T)               \
    void to_json(OJson& j, const T& v) { \
        write(j, v);                     \
    }                                    \
    void to_json(Json& j, const T& v) {  \
        write(j, v);                     \
    }
