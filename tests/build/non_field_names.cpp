// Built only by the test record_columns_refuse_non_fields, which expects it not to compile: a
// shape or a write list that names no field of its record is refused while compiling.
#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "db/partial_update.hpp"
#include "db/row_json.hpp"

namespace {

struct Item {
    std::string name;
    std::string label;

    static constexpr auto fields() {
        return std::tuple{pos::field("name", &Item::name), pos::field("label", &Item::label)};
    }
};

}  // namespace

void refused() {
#if defined(REFUSE_SHAPE)
    static constexpr std::array<std::string_view, 2> kKeys{"name", "lable"};
    static const pos::db::RowShape shape = pos::db::RowShape::of<Item>({.keys = kKeys});
#elif defined(REFUSE_WRITE)
    static constexpr std::array<pos::db::NamePair, 1> kRenamed{{{"lable", "title"}}};
    pos::db::PartialUpdate u;
    u.given(Item{}, {.renamed = kRenamed});
#else
    static constexpr std::array<std::string_view, 2> kKeys{"name", "label"};
    static const pos::db::RowShape shape = pos::db::RowShape::of<Item>({.keys = kKeys});
#endif
}
