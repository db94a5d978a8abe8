// The JSON writers of a record from its one field writer: a record whose fields are written by
// a template `write(j, v)` (declared order for the desktop's OJson, sorted keys for the
// bridge's Json) gets both `to_json` overloads with POS_RECORD_JSON(Type), in the record's own
// namespace so that nlohmann finds them; RecordStream runs the same writer into a JsonWriter.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/result.hpp"

namespace pos {

// Adds a member that the object does not hold yet. The ordered object finds a key by walking
// every member before it, so a record of twenty members written with `j[key]` compares keys
// some two hundred times; a writer of many rows appends instead.
template <class J, class V>
void append_member(J& j, std::string_view key, V&& v) {
    assert(!j.contains(key));
    auto& members = j.template get_ref<typename J::object_t&>();
    if constexpr (std::is_same_v<J, OJson>)
        static_cast<typename J::object_t::Container&>(members).emplace_back(std::string(key),
                                                                            J(std::forward<V>(v)));
    else
        members.emplace(std::string(key), J(std::forward<V>(v)));
}

// Room for `n` members at once, where the object is a vector that would otherwise grow (and
// move its members) several times on the way.
template <class J>
void reserve_members(J& j, std::size_t n) {
    if constexpr (std::is_same_v<J, OJson>) j.template get_ref<typename J::object_t&>().reserve(n);
}

// The third writer of a record: straight into a JsonWriter, for a reply of many rows that
// need no tree. The record's own `write(j, v)` runs on it unchanged: `j = J::object()` opens
// the object, each append_member writes its member in declared order (the ordered object's
// bytes), and close() ends it.
class RecordStream {
  public:
    struct Object {};
    static Object object() { return {}; }
    explicit RecordStream(JsonWriter& w) : w_(w) {}
    RecordStream& operator=(Object) {
        w_.begin_object();
        return *this;
    }
    void close() { w_.end_object(); }
    JsonWriter& writer() { return w_; }

  private:
    JsonWriter& w_;
};

namespace detail {
inline void stream_value(JsonWriter& w, std::string_view v) {
    w.string(v);
}
template <class V>
void stream_value(JsonWriter& w, const V& v) {
    if constexpr (std::is_same_v<V, bool>)
        w.boolean(v);
    else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>)
        w.integer(static_cast<std::int64_t>(v));
    else if constexpr (std::is_floating_point_v<V>)
        w.number(static_cast<double>(v));
    else if constexpr (std::is_convertible_v<const V&, std::string_view>)
        w.string(std::string_view(v));
    else if constexpr (requires {
                           v.has_value();
                           *v;
                       }) {
        if (v)
            stream_value(w, *v);
        else
            w.null();
    } else
        w.value(OJson(v));
}
}  // namespace detail

template <class V>
void append_member(RecordStream& j, std::string_view key, const V& v) {
    j.writer().plain_key(key);
    detail::stream_value(j.writer(), v);
}

// A member that is a record of its own, written by its to_json into a node of the object's
// kind, or straight into the stream.
template <class J, class R>
void append_record(J& j, std::string_view key, const R& record) {
    if constexpr (std::is_same_v<J, RecordStream>) {
        j.writer().plain_key(key);
        RecordStream inner(j.writer());
        to_json(inner, record);
        inner.close();
    } else {
        J inner;
        to_json(inner, record);
        append_member(j, key, std::move(inner));
    }
}

// A list of records written as its rows are read (a statement's step() and row()): each row
// is mapped to its record, which its to_json writes into the stream. The first failure,
// stepping or mapping, is the answer, after `failed`.
template <class Rows, class Map>
Status write_record_array(JsonWriter& w, Rows& rows, Map&& map, std::string_view failed) {
    w.begin_array();
    for (;;) {
        auto more = rows.step();
        if (!more) return fail(std::string(failed) + more.error());
        if (!*more) break;
        auto record = map(rows.row());
        if (!record) return fail(std::string(failed) + record.error());
        RecordStream s(w);
        to_json(s, *record);
        s.close();
    }
    w.end_array();
    return ok();
}

template <class Rows, class Map>
Result<std::string> write_record_list(Rows& rows, Map&& map, std::string_view failed) {
    JsonWriter w;
    POS_TRY(write_record_array(w, rows, std::forward<Map>(map), failed));
    return std::move(w).take();
}

}  // namespace pos

// The streaming writer of a record whose `write(j, v)` only appends members.
#define POS_RECORD_STREAM(T)                    \
    void to_json(RecordStream& j, const T& v) { \
        write(j, v);                            \
    }

#define POS_RECORD_JSON(T)               \
    void to_json(OJson& j, const T& v) { \
        write(j, v);                     \
    }                                    \
    void to_json(Json& j, const T& v) {  \
        write(j, v);                     \
    }
