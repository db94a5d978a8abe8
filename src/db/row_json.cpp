#include "db/row_json.hpp"

#include <algorithm>

#include "core/phone_mask.hpp"

namespace pos::db {

namespace detail {

std::string finish_columns(std::vector<WireColumn>& cols) {
    std::ranges::sort(cols, {}, &WireColumn::key);
    std::string select;
    for (const auto& c : cols) select += (select.empty() ? "" : ", ") + c.select;
    return select;
}

}  // namespace detail

namespace {

// The two sinks of a shape's row: the streamed text and the Json value.
struct StreamSink {
    JsonWriter& w;
    void key(const std::string& k) { w.plain_key(k); }
    void null() { w.null(); }
    void text(std::string_view v) { w.string(v); }
    void real(double v) { w.number(v); }
    void integer(std::int64_t v) { w.integer(v); }
    void flag(bool v) { w.boolean(v); }
};

struct TreeSink {
    Json& j;
    const std::string* at = nullptr;
    void key(const std::string& k) { at = &k; }
    void null() { j[*at] = nullptr; }
    void text(std::string_view v) { j[*at] = std::string(v); }
    void real(double v) { j[*at] = v; }
    void integer(std::int64_t v) { j[*at] = v; }
    void flag(bool v) { j[*at] = v; }
};

// The columns' values into the sink; the first read that fails, or a NULL that may not be.
template <class Sink>
Status write_columns(Sink& out, const std::vector<WireColumn>& cols, const Row& r,
                     bool show_phones) {
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        const WireColumn& c = cols[static_cast<std::size_t>(i)];
        out.key(c.key);
        auto absent = [&]() -> Status {
            if (c.on_null == OnNull::fail)
                return fail("NULL in column " + std::string(c.key));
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
                auto v = POS_TRY(r.opt_text_view(i));
                if (!v) {
                    POS_TRY(absent());
                } else if (c.phone) {
                    out.text(*mask_phone(std::string(*v), show_phones));
                } else {
                    out.text(*v);
                }
                break;
            }
            case WireKind::real:
                POS_TRY(number(POS_TRY(r.opt_real(i)), [&](double v) { out.real(v); }));
                break;
            case WireKind::integer:
                POS_TRY(number(POS_TRY(r.opt_i64(i)), [&](std::int64_t v) { out.integer(v); }));
                break;
            case WireKind::flag:
                POS_TRY(number(POS_TRY(r.opt_i64(i)), [&](std::int64_t v) {
                    out.flag(c.one_is_true ? v == 1 : v != 0);
                }));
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
