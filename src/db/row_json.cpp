#include "db/row_json.hpp"

#include <algorithm>

#include "core/phone_mask.hpp"

namespace pos::db {

namespace detail {

std::string finish_columns(std::vector<WireColumn>& cols) {
    std::ranges::sort(cols, {}, &WireColumn::key);
    std::string select;
    for (auto& c : cols) {
        select += (select.empty() ? "" : ", ") + c.select;
        c.written_key = "\"" + c.key + "\":";
    }
    return select;
}

}  // namespace detail

namespace {

// The two sinks of a shape's row: the streamed text and the Json value.
struct StreamSink {
    JsonWriter& w;
    // The writer checks each text's bytes as it copies them, so they are read unchecked.
    static constexpr bool checks_text = true;
    void key(const WireColumn& c) { w.written_key(c.written_key); }
    void null() { w.null(); }
    bool text(std::string_view v) { return w.checked_string(v); }
    void real(double v) { w.number(v); }
    void integer(std::int64_t v) { w.integer(v); }
    void flag(bool v) { w.boolean(v); }
};

struct TreeSink {
    Json& j;
    const std::string* at = nullptr;
    static constexpr bool checks_text = false;
    void key(const WireColumn& c) { at = &c.key; }
    void null() { j[*at] = nullptr; }
    bool text(std::string_view v) {
        j[*at] = std::string(v);
        return true;
    }
    void real(double v) { j[*at] = v; }
    void integer(std::int64_t v) { j[*at] = v; }
    void flag(bool v) { j[*at] = v; }
};

// The columns' values into the sink; the first read that fails, or a NULL that may not be.
template <class Sink>
Status write_columns(Sink& out, const std::vector<WireColumn>& cols, const Row& r,
                     bool show_phones) {
    // The shape's own SELECT gives its columns: the width is checked once, and each column
    // is read by its place.
    const int width = r.column_count();
    if (width < static_cast<int>(cols.size()))
        return fail("Invalid column index: " + std::to_string(width));
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        const WireColumn& c = cols[static_cast<std::size_t>(i)];
        out.key(c);
        auto absent = [&]() -> Status {
            if (c.on_null == OnNull::fail) return fail("NULL in column " + std::string(c.key));
            if (c.on_null == OnNull::null)
                out.null();
            else if (c.kind == WireKind::real)
                out.real(0.0);
            else if (c.kind == WireKind::flag)
                out.flag(false);
            else
                out.integer(0);
            return ok();
        };
        auto number = [&](const auto& v, auto write) -> Status {
            if (!v) return absent();
            write(*v);
            return ok();
        };
        switch (c.kind) {
            case WireKind::text: {
                // A phone is masked from its checked text; any other text the sink may check
                // itself. Either way a text that is not UTF-8 fails the row.
                auto v = POS_TRY(r.text_at(i, !Sink::checks_text || c.phone));
                if (!v) {
                    POS_TRY(absent());
                } else if (c.phone) {
                    out.text(*mask_phone(std::string(*v), show_phones));
                } else if (!out.text(*v)) {
                    return fail("Conversion error from type Text at index: " + std::to_string(i) +
                                ", invalid utf-8");
                }
                break;
            }
            case WireKind::real:
                POS_TRY(number(POS_TRY(r.real_at(i)), [&](double v) { out.real(v); }));
                break;
            case WireKind::integer:
                POS_TRY(number(POS_TRY(r.i64_at(i)), [&](std::int64_t v) { out.integer(v); }));
                break;
            case WireKind::flag:
                POS_TRY(number(POS_TRY(r.i64_at(i)),
                               [&](std::int64_t v) { out.flag(c.one_is_true ? v == 1 : v != 0); }));
                break;
        }
    }
    return ok();
}

}  // namespace

bool RowShape::write(JsonWriter& w, const Row& r, bool show_phones) const {
    w.begin_object();
    StreamSink sink{w};
    if (!write_columns(sink, cols_, r, show_phones)) return false;
    w.end_object();
    return true;
}

Result<Json> RowShape::json(const Row& r, bool show_phones) const {
    Json j = Json::object();
    TreeSink sink{j};
    POS_TRY(write_columns(sink, cols_, r, show_phones));
    return j;
}

}  // namespace pos::db
