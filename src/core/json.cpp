/*
 * Writes JSON values as compact text and parses text into values, with parse errors returned as
 * failed results. Both dump overloads share one walk through JsonWriter. The strict parse feeds
 * the library's SAX events to StrictBuilder, which fills the caller's StrictJson in place and
 * keeps a stack of the open containers, from which it derives the JSON pointer of each repeated
 * key.
 */
#include "core/json.hpp"

#include "core/json_writer.hpp"

#include <algorithm>

namespace pos {

namespace {
// The writer's own walk: nlohmann's dump() writes a text a byte at a time through its
// UTF-8 decoder, which on a page of rows costs more than reading the rows.
template <class J>
Result<std::string> dump_checked(const J& j) {
    JsonWriter w;
    w.value(j);
    // Invalid UTF-8 met during the walk surfaces only here, as the failed result.
    return std::move(w).take();
}
}  // namespace

Result<std::string> dump_compact(const Json& j) {
    return dump_checked(j);
}

Result<std::string> dump_compact(const OJson& j) {
    return dump_checked(j);
}

Result<Json> parse_json(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

namespace {

std::string pointer_escape(const std::string& key) {
    std::string out;
    // One pass over the key, so the '~' of a "~1" just written is not escaped again: "a/b~c" gives
    // "a~1b~0c".
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Builds the value like the library's own reader and notes every repeated key.
class StrictBuilder : public nlohmann::json_sax<Json> {
  public:
    explicit StrictBuilder(StrictJson& out) : out_(out) {}

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool v) override { return put(Json(v)); }
    bool number_integer(number_integer_t v) override { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
    bool string(string_t& v) override { return put(Json(v)); }
    bool binary(binary_t& v) override { return put(Json::binary(v)); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        Frame& f = stack_.back();
        // The first occurrence has already put its member in the object; a third one notes the
        // same pointer once more.
        if (f.value->contains(k)) out_.repeated.push_back(f.path + "/" + pointer_escape(k));
        f.key = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        error = e.what();
        return false;
    }

    std::string error;

  private:
    // An open container. `value` points into the tree being built and stays good while the frame
    // is open, since a parent array grows only after its child has closed. Arrays leave `key`
    // unused.
    struct Frame {
        Json* value;
        std::string path;
        std::string key;
    };

    // The place of the next value and its pointer.
    std::pair<Json*, std::string> slot() {
        // Only the top-level value meets an empty stack; its pointer is empty.
        if (stack_.empty()) return {&out_.value, ""};
        Frame& f = stack_.back();
        if (f.value->is_object()) {
            Json& v = (*f.value)[f.key];
            // An earlier value under a repeated key is dropped, so the last one wins.
            v = Json();
            return {&v, f.path + "/" + pointer_escape(f.key)};
        }
        f.value->push_back(Json());
        return {&f.value->back(), f.path + "/" + std::to_string(f.value->size() - 1)};
    }
    bool put(Json v) {
        *slot().first = std::move(v);
        return true;
    }
    bool open(Json v) {
        auto [place, path] = slot();
        *place = std::move(v);
        stack_.push_back({place, std::move(path), {}});
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    StrictJson& out_;
    std::vector<Frame> stack_;
};

}  // namespace

bool StrictJson::is_repeated(const std::string& pointer) const {
    return std::find(repeated.begin(), repeated.end(), pointer) != repeated.end();
}

Result<StrictJson> parse_json_strict(std::string_view text) {
    StrictJson out;
    StrictBuilder builder(out);
    bool done = false;
    try {
        done = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    // parse_error has stopped the parse by answering false and left its message in the builder.
    if (!done) return fail(builder.error.empty() ? "invalid JSON" : builder.error);
    return out;
}

}  // namespace pos
