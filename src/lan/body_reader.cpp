/*
 * Turns a JSON request body into checked record fields in one pass, without building the whole
 * document first. read_json_body() checks the media type and passes the text to read_json_text(),
 * which runs nlohmann's SAX parser over a RecordSax. Its callbacks share depth_ and target_, which
 * say where the parse stands and what becomes of the next value; accepted values gather in out and
 * end in a BodyFields. A callback returning false stops the parse with the answer in refusal,
 * which refusal_reply() can turn into a response. The signaling query string is read separately,
 * pair by pair.
 */
#include "lan/body_reader.hpp"

#include <fmt/format.h>

#include "core/decode.hpp"
#include "core/text.hpp"
#include "lan/records.hpp"

namespace pos::lan {

namespace {

// Checked after depth_ is raised, so a container inside an `any` value may open as level 127 and
// one at level 128 is refused as malformed.
constexpr int kMaxDepth = 127;  // the record's own container is level 1

// The wording follows the field's type, not the value received; decode::invalid_type() gets both
// for the refusal text.
const char* expected_of(FieldType t) {
    switch (t) {
        case FieldType::text:
            return "a string";
        case FieldType::number:
            return "f64";
        case FieldType::texts:
            return "a sequence";
        case FieldType::any:
            return "any valid JSON value";
    }
    return "";
}

// The parser's own account of the fault stays out of the answer: the device gets one text.
BodyRefusal malformed() {
    // The last member sets error_body, so refusal_reply() answers with the JSON error body instead
    // of plain text.
    return {400, kNotJson, true};
}

// Used for text that parses but does not fit the record; error_body stays false, so the answer is
// plain text.
BodyRefusal unfit(std::string_view what) {
    return {422, fmt::format("Failed to deserialize the JSON body into the target type: {}", what)};
}

// Consumes the parser's events in order, so that the first fault in the text decides the
// answer, as a streaming reader would: a repeated key is refused when it is read, a wrong
// type when its value starts.
class RecordSax {
  public:
    // Keeps a reference to the spec, which must outlive this object. seen_ has one flag per field,
    // at the same index as spec.fields.
    explicit RecordSax(const RecordSpec& spec) : spec_(spec), seen_(spec.fields.size(), false) {}

    // Set before a callback returns false. The parser calls nothing more after that, so the first
    // refusal is the one that stays.
    std::optional<BodyRefusal> refusal;
    // Holds accepted values under their field keys. Unknown keys and an optional field's null
    // leave no entry.
    Json out = Json::object();

    // --- parser events ---
    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool v) { return scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return scalar(Json(v)); }
    bool string(Json::string_t& v) { return scalar(Json(std::move(v))); }
    // JSON text has no binary values; the parser's SAX interface requires the callback.
    bool binary(Json::binary_t&) { return refuse(malformed()); }

    bool start_object(std::size_t) { return open(true); }
    bool end_object() { return close(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(false); }

    // Only keys of the record itself select a field. Deeper keys leave pending_ alone and matter
    // only inside an `any` value. An unknown key gives -1, so it may repeat without being refused.
    bool key(Json::string_t& k) {
        if (depth_ == 1 && form_ == Form::object) {
            pending_ = -1;
            for (std::size_t i = 0; i < spec_.fields.size(); ++i)
                if (spec_.fields[i].key == k) pending_ = static_cast<int>(i);
            // seen_ is set when a value starts, null included, so {"a":null,"a":"x"} is refused at
            // the second "a" if a is an optional field.
            if (pending_ >= 0 && seen_[static_cast<std::size_t>(pending_)])
                return refuse(unfit(fmt::format("duplicate field `{}`", k)));
            return true;
        }
        if (target_ == Target::any) build_key_ = std::move(k);
        return true;
    }

    // Called for faults in the text itself, an empty body and characters after the record
    // included. A callback that returned false does not lead here, so an earlier refusal is not
    // overwritten.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        refusal = malformed();
        return false;
    }

  private:
    enum class Form { none, object, array };
    // skip means inside the container of an unknown key: its contents are still parsed for syntax
    // but nothing is kept. none means no field's container is open.
    enum class Target { none, skip, text, number, texts, any };

    bool refuse(BodyRefusal r) {
        refusal = std::move(r);
        return false;
    }

    // Needs a real index; the callers reach it only once a known field has been chosen.
    std::string path_of(int field) const {
        return std::string(spec_.fields[static_cast<std::size_t>(field)].key);
    }

    // A value starts at the record's level: which field it fills.
    bool begin_field_value(const Json* scalar_value, bool container_is_object) {
        // In object form the last key chose the field; in array form the position does, so ["x",2]
        // fills fields 0 and 1. With two fields, a third element is refused as soon as it starts.
        int idx = -1;
        if (form_ == Form::object) {
            idx = pending_;
        } else {
            if (array_index_ >= spec_.fields.size())
                return refuse({400, fmt::format("Failed to parse the JSON body: trailing "
                                                "characters: more than {} elements",
                                                spec_.fields.size())});
            idx = static_cast<int>(array_index_++);
        }
        field_ = idx;
        if (idx < 0) {
            target_ = Target::skip;
            // A scalar is complete already. A container keeps target_ at skip until close() comes
            // back to level 1.
            return scalar_value ? finish_value() : true;
        }
        const FieldSpec& f = spec_.fields[static_cast<std::size_t>(idx)];
        seen_[static_cast<std::size_t>(idx)] = true;
        // Null is settled before the type switch, so it counts as not given for an optional `any`
        // field too. Nulls nested deeper in an `any` value are kept.
        if (scalar_value && scalar_value->is_null()) {
            if (f.required)
                return refuse(
                    unfit(fmt::format("{}: {}", path_of(idx),
                                      decode::invalid_type(*scalar_value, expected_of(f.type)))));
            seen_[static_cast<std::size_t>(idx)] = true;
            return finish_value();  // not given
        }
        // A container is refused when it opens, before its contents are read, so an empty object
        // or array stands for it in the message.
        auto wrong = [&](const Json& shown) {
            return refuse(unfit(fmt::format("{}: {}", path_of(idx),
                                            decode::invalid_type(shown, expected_of(f.type)))));
        };
        switch (f.type) {
            case FieldType::text:
                if (!scalar_value || !scalar_value->is_string())
                    return wrong(scalar_value
                                     ? *scalar_value
                                     : (container_is_object ? Json::object() : Json::array()));
                out[f.key] = *scalar_value;
                return finish_value();
            case FieldType::number:
                if (!scalar_value || !scalar_value->is_number())
                    return wrong(scalar_value
                                     ? *scalar_value
                                     : (container_is_object ? Json::object() : Json::array()));
                // Integers are accepted and stored as double: 3 becomes 3.0, and integers beyond
                // 2^53 may be rounded.
                out[f.key] = scalar_value->get<double>();
                return finish_value();
            case FieldType::texts:
                if (scalar_value || container_is_object)
                    return wrong(scalar_value ? *scalar_value : Json::object());
                target_ = Target::texts;
                texts_ = Json::array();
                return true;
            case FieldType::any:
                if (scalar_value) {
                    out[f.key] = *scalar_value;
                    return finish_value();
                }
                target_ = Target::any;
                building_ = container_is_object ? Json::object() : Json::array();
                // close() moves building_ out without popping its pointer, so the stack left by an
                // earlier `any` field must be emptied before the new root goes on.
                build_stack_.clear();
                build_stack_.push_back(&building_);
                return true;
        }
        return true;
    }

    bool finish_value() {
        target_ = Target::none;
        pending_ = -1;
        return true;
    }

    // Adds a value to the container being built for an `any` field.
    Json* build_add(Json v) {
        // The stack holds the path of open containers. The pointers stay valid because a parent
        // gets no further element until its open child is closed and popped; growing the parent's
        // array earlier could move the child.
        Json* top = build_stack_.back();
        if (top->is_array()) {
            top->push_back(std::move(v));
            return &top->back();
        }
        // build_key_ needs no stack: the value follows its key at once and uses it here before a
        // nested key can replace it. A key repeated inside an `any` object overwrites the earlier
        // value.
        Json& slot = (*top)[build_key_];
        slot = std::move(v);
        return &slot;
    }

    bool scalar(Json v) {
        if (depth_ == 0) {
            // A bare value such as 5 is valid JSON but no record, so it gets 422, not the
            // malformed answer.
            return refuse(unfit(decode::invalid_type(v, fmt::format("struct {}", spec_.name))));
        }
        if (depth_ == 1) return begin_field_value(&v, false);
        switch (target_) {
            case Target::texts:
                // The count of texts accepted so far is the index of this one: in ["a",7] the 7 is
                // reported at [1].
                if (!v.is_string())
                    return refuse(unfit(fmt::format("{}[{}]: {}", path_of(field_), texts_.size(),
                                                    decode::invalid_type(v, "a string"))));
                texts_.push_back(std::move(v));
                return true;
            case Target::any:
                build_add(std::move(v));
                return true;
            default:
                return true;  // skipped
        }
    }

    // The first container decides the record's form, object or array. One at level 1 is a field's
    // value, and deeper ones belong to the field already begun.
    bool open(bool is_object) {
        if (depth_ == 0) {
            form_ = is_object ? Form::object : Form::array;
            depth_ = 1;
            return true;
        }
        if (depth_ == 1) {
            if (!begin_field_value(nullptr, is_object)) return false;
            ++depth_;
            return true;
        }
        ++depth_;
        if (target_ == Target::texts)
            return refuse(unfit(fmt::format(
                "{}[{}]: {}", path_of(field_), texts_.size(),
                decode::invalid_type(is_object ? Json::object() : Json::array(), "a string"))));
        if (target_ == Target::any) {
            if (depth_ > kMaxDepth) return refuse(malformed());
            Json* added = build_add(is_object ? Json::object() : Json::array());
            build_stack_.push_back(added);
        }
        return true;
    }

    bool close(bool is_object) {
        // Lowered first, so 0 means the record itself has closed and 1 means a field's container
        // has.
        --depth_;
        if (depth_ == 0) {
            if (form_ == Form::object) {
                // Fields are checked in spec order, so with several required ones missing the
                // answer names the first.
                for (std::size_t i = 0; i < spec_.fields.size(); ++i)
                    if (spec_.fields[i].required && !seen_[i])
                        return refuse(unfit(decode::missing_field(spec_.fields[i].key)));
            } else if (array_index_ < spec_.fields.size()) {
                std::size_t n = spec_.fields.size();
                // Array form needs an element for each field, optional ones included: ["x"] for
                // two fields is refused, while ["x",null] passes the length check.
                return refuse(unfit(decode::invalid_length(
                    array_index_,
                    fmt::format("struct {} with {} element{}", spec_.name, n, n == 1 ? "" : "s"))));
            }
            return true;
        }
        (void)is_object;
        if (depth_ == 1) {
            // The field's own container closed.
            if (target_ == Target::texts)
                out[spec_.fields[static_cast<std::size_t>(field_)].key] = std::move(texts_);
            else if (target_ == Target::any)
                out[spec_.fields[static_cast<std::size_t>(field_)].key] = std::move(building_);
            // field_ names the destination above because pending_ is -1 throughout the array form.
            return finish_value();
        }
        if (target_ == Target::any) build_stack_.pop_back();
        return true;
    }

    const RecordSpec& spec_;
    std::vector<bool> seen_;
    Form form_ = Form::none;
    int depth_ = 0;
    int pending_ = -1;  // object form: the field named by the last key, -1 for others
    std::size_t array_index_ = 0;
    int field_ = -1;
    Target target_ = Target::none;
    Json texts_;
    Json building_;
    std::vector<Json*> build_stack_;
    std::string build_key_;
};

}  // namespace

bool BodyFields::has(std::string_view key) const {
    return values_.contains(key);
}

// A value of another type gives the same empty result as a missing key.
std::optional<std::string> BodyFields::text(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<double> BodyFields::number(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<std::vector<std::string>> BodyFields::texts(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_array()) return std::nullopt;
    // The conversion throws if an element is not a string. The reader guarantees strings for a
    // `texts` field, but not for an array held in an `any` field.
    return it->get<std::vector<std::string>>();
}

std::optional<Json> BodyFields::any(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    // in_place copies the value straight into the optional, keeping Json's broad implicit
    // conversions out of the constructor choice.
    return std::optional<Json>(std::in_place, *it);
}

bool is_json_media_type(std::string_view value) {
    // Applies to the whole value, so a control or non-ASCII byte in a parameter also fails it.
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (u != '\t' && (u < 0x20 || u > 0x7E)) return false;
    }
    // Parameters are dropped unread: "application/json; charset=utf-8" is judged as
    // "application/json".
    auto essence = trim(value.substr(0, value.find(';')));
    auto slash = essence.find('/');
    if (slash == std::string_view::npos) return false;
    auto type = essence.substr(0, slash);
    auto subtype = essence.substr(slash + 1);
    auto is_token = [](std::string_view t) {
        if (t.empty()) return false;
        for (char c : t) {
            auto u = static_cast<unsigned char>(c);
            if (u <= 0x20 || u >= 0x7F ||
                std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos)
                return false;
        }
        return true;
    };
    if (!is_token(type) || !is_token(subtype)) return false;
    if (!iequals_ascii(type, "application")) return false;
    if (iequals_ascii(subtype, "json")) return true;
    // The last plus sign counts: "vnd.api+json" passes, "json+xml" does not.
    auto plus = subtype.rfind('+');
    return plus != std::string_view::npos && iequals_ascii(subtype.substr(plus + 1), "json");
}

std::expected<BodyFields, BodyRefusal> read_json_text(std::string_view body,
                                                      const RecordSpec& spec) {
    RecordSax sax(spec);
    // The final true makes the parser demand the end of input after the record. That check follows
    // the closing event, so `{} x` with a required field is refused for the missing field first.
    bool done = Json::sax_parse(body, &sax, nlohmann::detail::input_format_t::json, true);
    if (!done || sax.refusal) {
        if (sax.refusal) return std::unexpected(*sax.refusal);
        return std::unexpected(malformed());
    }
    return BodyFields(std::move(sax.out));
}

std::expected<BodyFields, BodyRefusal> read_json_body(const Request& req, const RecordSpec& spec) {
    // Decided before the body is parsed, so a missing or other media type gives 415 even when the
    // body is also malformed.
    const std::string* ct = req.header("content-type");
    if (!ct || !is_json_media_type(*ct))
        return std::unexpected(
            BodyRefusal{415, "Expected request with `Content-Type: application/json`"});
    return read_json_text(req.body, spec);
}

namespace {
// Percent-decoding as forms are read: an escape that is not two hex digits stays as it is;
// invalid UTF-8 becomes U+FFFD, one per bad byte.
std::string form_decode(std::string_view s) {
    // UTF-8 is repaired after decoding, because an escape such as %FF can itself produce an
    // invalid byte.
    return replace_invalid_utf8(
        *percent_decode(s, {.bad_escape = BadEscape::keep, .plus_is_space = true}));
}
}  // namespace

std::expected<SignalingQuery, BodyRefusal> read_signaling_query(std::string_view query) {
    SignalingQuery q;
    for (const auto& pair : split(query, '&')) {
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        // Names are decoded before they are compared, so "device%5Fid" matches device_id. Without
        // an equals sign the whole pair is the name and the value is empty.
        std::string name = form_decode(std::string_view(pair).substr(0, eq));
        std::string value =
            eq == std::string::npos ? "" : form_decode(std::string_view(pair).substr(eq + 1));
        std::optional<std::string>* slot = name == "device_id"     ? &q.device_id
                                           : name == "device_name" ? &q.device_name
                                           : name == "auth_token"  ? &q.auth_token
                                                                   : nullptr;
        // Unknown names are ignored, repeated or not. A known name given without a value still
        // fills its slot, so a second one is a duplicate.
        if (!slot) continue;
        if (*slot)
            return std::unexpected(BodyRefusal{
                400,
                fmt::format("Failed to deserialize query string: duplicate field `{}`", name)});
        *slot = std::move(value);
    }
    return q;
}

HttpReply refusal_reply(const BodyRefusal& r) {
    if (r.error_body) return error_reply({static_cast<std::uint16_t>(r.status), r.message});
    return text_reply(r.status, r.message);
}

HttpReply too_large_reply() {
    return text_reply(413, "Failed to buffer the request body: length limit exceeded");
}

}  // namespace pos::lan
