// Reading a LAN request body into its record before the handler runs. A body that cannot be
// read is refused with a plain-text answer (415, 413, 400 or 422), never with the handlers'
// {"success": false, "error"} body; the handler then does not run, so a refused body never
// counts as a login attempt and changes nothing.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "lan/http_types.hpp"

namespace pos::lan {

// The largest request body the service accepts on any route.
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

enum class FieldType {
    text,    // a JSON string
    number,  // a JSON number, held as a double
    texts,   // an array of JSON strings
    any,     // any JSON value, held unchanged
};

struct FieldSpec {
    std::string_view key;
    FieldType type;
    bool required;
};

struct RecordSpec {
    std::string_view name;  // "ConnectRequest"
    std::span<const FieldSpec> fields;
};

// The fields a body gave, by key; a field not given (missing or null when optional) is absent.
class BodyFields {
  public:
    explicit BodyFields(Json values) : values_(std::move(values)) {}
    bool has(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::vector<std::string>> texts(std::string_view key) const;
    std::optional<Json> any(std::string_view key) const;
    const Json& values() const { return values_; }

  private:
    Json values_;
};

// A refusal of the reader: its status and plain-text explanation.
struct BodyRefusal {
    unsigned status;
    std::string message;
};

// Steps 1 and 3 to 7 of reading: the media type, then the JSON text itself. (The size limit
// is enforced while the body is received.)
std::expected<BodyFields, BodyRefusal> read_json_body(const Request& req, const RecordSpec& spec);
// The JSON text alone, for tests of the record rules.
std::expected<BodyFields, BodyRefusal> read_json_text(std::string_view body,
                                                      const RecordSpec& spec);
// Whether a Content-Type value names JSON (application/json or application/*+json).
bool is_json_media_type(std::string_view value);

Reply refusal_reply(const BodyRefusal& r);
Reply too_large_reply();

}  // namespace pos::lan
