// The JSON writers of a record from its one field list (core/fields.hpp): write_fields writes
// the members in declared order into an OJson (the desktop's answer; the LAN bridge sorts the
// keys of that answer itself) or straight into a JsonWriter through RecordStream. Every record
// with a field list is written so, with nothing more to declare: `OJson(record)` goes through
// the serializer at the end of this file, `to_json(RecordStream&, record)` is found beside
// RecordStream. A header that declares records includes this one, so that no file converts a
// record before it sees that serializer. Only a record that no field list describes (a
// constant member, a member written under two names) writes its to_json by hand, in its own
// namespace; one that has a field list and its own to_json keeps its own.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/fields.hpp"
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

// The second writer of a record: straight into a JsonWriter, for a reply of many rows that
// need no tree. write_fields runs on it unchanged: `j = J::object()` opens the object, each
// append_member writes its member in declared order (the ordered object's bytes), and close()
// ends it.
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

template <class J, class R>
requires HasFields<R>
void write_fields(J& j, const R& r);

// A member that is a record with a field list of its own, nested in the object's kind (or
// straight into the stream).
template <class J, class R>
void append_fields(J& j, std::string_view key, const R& record) {
    if constexpr (std::is_same_v<J, RecordStream>) {
        j.writer().plain_key(key);
        RecordStream inner(j.writer());
        write_fields(inner, record);
        inner.close();
    } else {
        J inner;
        write_fields(inner, record);
        append_member(j, key, std::move(inner));
    }
}

// Writes a record's field list in declared order into `j` (an OJson or a RecordStream): an
// absent optional is null, or left out where its field says omitted().
template <class J, class R>
requires HasFields<R>
void write_fields(J& j, const R& r) {
    static constexpr auto fs = R::fields();
    j = J::object();
    reserve_members(j, std::tuple_size_v<std::remove_const_t<decltype(fs)>>);
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    const auto& v = r.*(f.member);
                    if constexpr (is_optional<std::remove_cvref_t<decltype(v)>>::value) {
                        if (f.omit_absent) {
                            if (v) append_member(j, f.name, *v);
                            return;
                        }
                    }
                    if constexpr (HasFields<std::remove_cvref_t<decltype(v)>>)
                        append_fields(j, f.name, v);
                    else
                        append_member(j, f.name, v);
                }(),
                ...);
        },
        fs);
}

// The stream writer of every record with a field list (found beside RecordStream).
template <class R>
requires HasFields<R>
void to_json(RecordStream& j, const R& r) {
    write_fields(j, r);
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

namespace own_writer {
// A to_json of the record's own namespace, found only by argument-dependent lookup here (the
// deleted one hides every other): a record written by hand keeps its writer.
void to_json() = delete;
template <class R>
concept Declared = requires(OJson& j, const R& r) {
    to_json(j, r);
};
}  // namespace own_writer

}  // namespace pos

// The desktop's writer of every record with a field list: members in declared order.
namespace nlohmann {
template <class R>
requires(pos::HasFields<R> && !pos::own_writer::Declared<R>) struct adl_serializer<R, void> {
    static void to_json(pos::OJson& j, const R& r) { pos::write_fields(j, r); }
};
}  // namespace nlohmann
