// The maker's sync answer, read strictly: each field present once, with its exact type. Apart
// from the transport so that the reader can be exercised on its own.
#include "commands/industry_sync/industry_sync.hpp"

namespace pos::commands::industry_sync {
namespace {

// Reads the fields of one object by exact key; each must be present once.
class FieldReader {
  public:
    // Keeps references to the document and the object, so both must outlive the reader. The path
    // is the object's place in the document: empty for the top level, "/types/0" for the first
    // type.
    FieldReader(const StrictJson& doc, const Json& obj, std::string path)
        : doc_(doc), obj_(obj), path_(std::move(path)) {}

    // The other readers go through this one for presence and repetition, then check the type. The
    // pointer returned leads into the document and is valid only as long as it is.
    Result<const Json*> field(const char* key) const {
        if (!obj_.is_object()) return fail(path_ + ": not an object");
        auto it = obj_.find(key);
        if (it == obj_.end()) return fail(std::string("missing field `") + key + "` at " + path_);
        // A parsed object holds one value per key, so a repetition can be seen only in what the
        // strict parser recorded by path; for the second type's label, "/types/1/label" is looked
        // up.
        if (doc_.is_repeated(path_ + "/" + key))
            return fail(std::string("duplicate field `") + key + "` at " + path_);
        return &*it;
    }
    // An empty text passes; null is refused, since it is not a string.
    Result<std::string> text(const char* key) const {
        const Json* v = POS_TRY(field(key));
        if (!v->is_string()) return fail(std::string("`") + key + "` is not a string");
        return v->get<std::string>();
    }
    Result<std::int64_t> integer(const char* key) const {
        const Json* v = POS_TRY(field(key));
        if (v->is_number_integer()) return v->get<std::int64_t>();
        if (v->is_number_unsigned() &&
            v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(v->get<std::uint64_t>());
        return fail(std::string("`") + key + "` is not a 64-bit integer");
    }
    // Only true and false pass; 1 or "true" is refused.
    Result<bool> flag(const char* key) const {
        const Json* v = POS_TRY(field(key));
        if (!v->is_boolean()) return fail(std::string("`") + key + "` is not a boolean");
        return v->get<bool>();
    }
    Result<const Json*> array(const char* key) const {
        const Json* v = POS_TRY(field(key));
        if (!v->is_array()) return fail(std::string("`") + key + "` is not an array");
        return v;
    }
    const std::string& path() const { return path_; }

  private:
    const StrictJson& doc_;
    const Json& obj_;
    std::string path_;
};

Result<IndustryTypeItem> read_type(const FieldReader& r) {
    IndustryTypeItem t;
    t.name = POS_TRY(r.text("name"));
    t.label = POS_TRY(r.text("label"));
    t.sort_order = POS_TRY(r.integer("sort_order"));
    return t;
}

Result<IndustryConfigItem> read_config(const FieldReader& r) {
    IndustryConfigItem c;
    c.industry_type = POS_TRY(r.text("industry_type"));
    c.config_key = POS_TRY(r.text("config_key"));
    c.config_value = POS_TRY(r.text("config_value"));
    return c;
}

// Reads the elements in order. One bad element fails the whole list, so no partly read catalogue
// is returned.
template <class T, class F>
Result<std::vector<T>> read_list(const StrictJson& doc, const Json& list, const std::string& path,
                                 F&& read) {
    std::vector<T> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        FieldReader r(doc, list[i], path + "/" + std::to_string(i));
        out.push_back(POS_TRY(read(r)));
    }
    return out;
}

}  // namespace

Result<SyncResponse> read_sync_response(std::string_view body) {
    auto doc = POS_TRY(parse_json_strict(body));
    FieldReader top(doc, doc.value, "");
    SyncResponse s;
    s.version = POS_TRY(top.text("version"));
    // Both arrays are required even when the answer is unchanged: {"version": "7", "unchanged":
    // true} fails on the missing `types`. They may be empty. The pointers lead into `doc`, which
    // has to stay alive until both lists are read below.
    const Json* types = POS_TRY(top.array("types"));
    const Json* configs = POS_TRY(top.array("configs"));
    s.unchanged = POS_TRY(top.flag("unchanged"));
    s.types = POS_TRY(read_list<IndustryTypeItem>(doc, *types, "/types", read_type));
    s.configs = POS_TRY(read_list<IndustryConfigItem>(doc, *configs, "/configs", read_config));
    return s;
}

}  // namespace pos::commands::industry_sync
