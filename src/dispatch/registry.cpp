/*
 * Keeps the table of commands and answers them for the LAN, with the helpers that read LAN
 * arguments from JSON and word the refusals. Registry::insert stores one Entry per name, and the
 * Row suffixes then edit that stored entry through a reference. For a LAN call, run_lan prefers
 * the face's handler; otherwise it runs the entry's invoke and lan_body shapes the Outcome into
 * the reply form of the row. Desktop lookups go through find, which hides the LAN-only rows that
 * find_lan returns.
 */
#include "dispatch/registry.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace pos::dispatch {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::string not_found(std::string_view command) {
    return fmt::format("Command {} not found", command);
}

std::string argument_error(std::string_view reason) {
    return "参数错误: " + std::string(reason);
}

// Goes through argument_error, so a missing `id` reads "参数错误: 缺少 id"; mistyped_argument has a
// prefix of its own.
std::string missing_argument(std::string_view key) {
    return argument_error("缺少 " + std::string(key));
}

std::string mistyped_argument(std::string_view key) {
    return "参数类型无效: " + std::string(key);
}

// Puts an underscore before each ASCII capital except at the start: "perPage" gives "per_page",
// "PhotoId" gives "photo_id". A run of capitals is split letter by letter, so "customerID" gives
// "customer_i_d".
std::string snake_case(std::string_view key) {
    std::string out;
    out.reserve(key.size() + 4);
    for (char c : key) {
        if (c >= 'A' && c <= 'Z') {
            if (!out.empty()) out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

// Drops an underscore and raises the letter after it: "photo_id" gives "photoId". It does not
// always undo snake_case: "line_2" gives "line2", which has no capital left to mark the break.
std::string camel_case(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool upper = false;
    for (char c : name) {
        // Underscores at the start are kept, because nothing has been written yet: "_a_b" gives
        // "_aB".
        if (c == '_' && !out.empty()) {
            upper = true;
        } else {
            out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            upper = false;
        }
    }
    return out;
}

namespace desktop_read {

std::string bytes_payload(std::string_view command, std::string_view key) {
    return fmt::format(
        "command {} expected a value for key {} but the IPC call used a bytes payload", command,
        key);
}

std::string missing_key(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

}  // namespace desktop_read

namespace lan_read {

// The unnamed pointer is a tag that picks the overload by the wanted type; it is not read, so
// callers may pass a null one.
std::optional<std::string> value(const Json& v, std::string*) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

// A JSON integer within the signed 64-bit range; a fraction or a larger unsigned value is none.
std::optional<std::int64_t> value(const Json& v, std::int64_t*) {
    // Must come before the is_number_integer test, which is true for unsigned values too; there
    // 9223372036854775808 would slip past the range check and turn negative.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

// Reads at 64 bits first, so that 2147483648 is seen as out of range and gives nothing instead of
// being cut down to a wrong 32-bit number.
std::optional<std::int32_t> value(const Json& v, std::int32_t*) {
    auto i = value(v, static_cast<std::int64_t*>(nullptr));
    if (!i || *i < std::numeric_limits<std::int32_t>::min() ||
        *i > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*i);
}

// Takes integers as well as fractions: 3 reads as 3.0, while the text "3" gives nothing.
std::optional<double> value(const Json& v, double*) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

std::optional<bool> value(const Json& v, bool*) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

// The string elements of an array, in order; the others are skipped.
std::optional<std::vector<std::string>> value(const Json& v, std::vector<std::string>*) {
    if (!v.is_array()) return std::nullopt;
    // An empty array, or one without strings, gives an empty list; nothing is kept for a value
    // that is not an array.
    std::vector<std::string> out;
    for (const auto& e : v)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

// The members of an object whose values are strings; the others are left out.
std::optional<std::map<std::string, std::string>> value(const Json& v,
                                                        std::map<std::string, std::string>*) {
    if (!v.is_object()) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& [k, e] : v.items())
        if (e.is_string()) out.emplace(k, e.get<std::string>());
    return out;
}

std::optional<Json> value(const Json& v, Json*) {
    // std::in_place builds the Json directly inside the optional, so Json's broad implicit
    // conversions have no say in it. A JSON null therefore comes back as a present value holding
    // null.
    return std::optional<Json>(std::in_place, v);
}

// Null means the key is absent or args is no object; a key present with a JSON null still gives a
// pointer. The pointer looks into args and must not outlive it.
const Json* member(const Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

// Joins the two dates with a comma that stays even when one side is missing: a start S alone gives
// "S,", an end E alone gives ",E". An empty text counts the same as an absent one.
std::optional<std::string> arg_date_fallback(const Json& args) {
    std::string start = arg_string(member(args, "start_date")).value_or("");
    std::string end = arg_string(member(args, "end_date")).value_or("");
    if (start.empty() && end.empty()) return std::nullopt;
    return start + "," + end;
}

const Json* find_first(const Json& args, std::string_view snake, std::string_view key, bool exact,
                       const std::string_view* extra, std::size_t n_extra) {
    if (!args.is_object()) return nullptr;
    auto look = [&](std::string_view k) -> const Json* {
        auto it = args.find(k);
        return it == args.end() ? nullptr : &*it;
    };
    // With `exact` set, the names in `extra` are the whole search. Otherwise snake comes first,
    // then key unless it is the same word, then the extras, so for photo_id, photoId and id the
    // last is tried only when both others are absent.
    if (!exact) {
        if (const Json* j = look(snake)) return j;
        if (snake != key)
            if (const Json* j = look(key)) return j;
    }
    for (std::size_t i = 0; i < n_extra; ++i)
        if (const Json* j = look(extra[i])) return j;
    return nullptr;
}

std::string record_failure(std::string_view reason) {
    return "参数解析失败: " + std::string(reason);
}

}  // namespace lan_read

std::string no_app_handle(std::string_view command) {
    return "no application handle for " + std::string(command);
}

Json lan_sample_args(const Entry& e, const std::string& text) {
    // Starts as an object rather than the default null, so a row without arguments yields {}.
    Json args = Json::object();
    for (const auto& a : e.lan_args) args[a.key] = a.of(text);
    return args;
}

// Strips out-of-scope ids at every depth. With "c1" out of scope, ["c1","c2"] becomes ["c2"] and
// {"a":"c1","b":{"x":"c1"}} becomes {"b":{}}. Only string values are compared, not member names or
// numbers.
Json in_scope(const Caller::Checked& checked, Json v) {
    auto named = [&](const Json& e) {
        return e.is_string() && checked.out_of_scope(e.get_ref<const std::string&>());
    };
    if (checked.out_of_scope_ids.empty()) return v;
    // Reached for the outermost value alone: the loops below drop a named child before recursing,
    // so no null is left in its place.
    if (named(v)) return nullptr;
    if (v.is_array()) {
        Json kept = Json::array();
        for (auto& e : v)
            if (!named(e)) kept.push_back(in_scope(checked, std::move(e)));
        return kept;
    }
    if (v.is_object()) {
        Json kept = Json::object();
        for (auto& [k, e] : v.items())
            if (!named(e)) kept[k] = in_scope(checked, std::move(e));
        return kept;
    }
    return v;
}

// Hands on a reference to the window's handle, not a copy, and fails when the call has none.
Result<std::reference_wrapper<AppHandle>> read_arg(const Call& call, const AppArg&) {
    if (!call.app) return fail(no_app_handle(call.name));
    return std::ref(*call.app);
}

Result<std::reference_wrapper<const Caller>> read_arg(const Call& call, const CallerArg&) {
    return std::cref(call.caller);
}

// Every reply has status 200, failures included, so success has to be read from the body.
LanResult lan_body(const LanReply& form, Outcome&& o, const LanAdjust& adjust) {
    using Ok = LanReply::Ok;
    using Fail = LanReply::Fail;
    if (!o.answer) {
        const std::string& m = o.answer.error();
        // Comes before the row's own failure form: a row that answers null on failure still
        // answers {"error": ...} when its arguments failed this way.
        if (o.arguments_failed) return {200, Json{{"error", m}}};
        switch (form.on_fail) {
            case Fail::err:
                return {200, Json{{"error", m}}};
            case Fail::fail:
                return {200, Json{{"success", false}, {"error", m}}};
            case Fail::message:
                return {200, Json{{"success", false}, {"message", m}}};
            case Fail::null:
                return {200, Json(nullptr)};
        }
        return {200, Json{{"error", m}}};
    }
    // ordered_json to json: keys sorted at every level.
    Json value = Json(std::move(*o.answer));
    // Runs on the bare value before any wrapping, so paths into the answer need no prefix for the
    // "success" or form.key envelope. Failures have returned already and are not adjusted.
    if (adjust) adjust(value);
    switch (form.on_ok) {
        case Ok::value:
            return {200, std::move(value)};
        case Ok::unit:
            // The value is dropped here, whatever the implementation returned.
            return {200, Json{{"success", true}}};
        case Ok::with_data: {
            Json body = {{"success", true}};
            body[std::string(form.key)] = std::move(value);
            return {200, std::move(body)};
        }
        case Ok::data_only: {
            Json body = Json::object();
            body[std::string(form.key)] = std::move(value);
            return {200, std::move(body)};
        }
        case Ok::shaped:
            // Without a shape function the value goes out as it is.
            return {200, form.shape ? form.shape(std::move(value)) : std::move(value)};
    }
    return {200, std::move(value)};
}

std::optional<LanResult> run_lan(const Entry& e, const Call& call, const LanAdjust& adjust) {
    if (!e.lan) return std::nullopt;
    const LanFace& face = *e.lan;
    // The try also covers lan_body, so a std::exception thrown by `adjust` or by a shape function
    // becomes a failed reply too.
    try {
        // A handler's result is returned as it stands: neither the reply form nor `adjust` is
        // applied to it.
        if (face.handler) return face.handler(call);
        return lan_body(face.reply, e.invoke(call), adjust);
    } catch (const std::exception& ex) {
        return lan_body(face.reply, Outcome{fail(ex.what())});
    }
}

Row& Row::lan(LanReply form) {
    // Changes just the reply form, so it may come before or after the other LAN suffixes without
    // losing what they set.
    face().reply = form;
    return *this;
}

Row& Row::lan_query() {
    face().own_query = true;
    return *this;
}

Row& Row::lan_slow() {
    face().slow = true;
    return *this;
}

Row& Row::lan_handler(LanHandler h) {
    face().handler = std::move(h);
    return *this;
}

Row& Row::mask(std::initializer_list<std::string_view> members) {
    // A second call replaces the list, whereas rule() and key() add to theirs.
    face().masked.assign(members.begin(), members.end());
    return *this;
}

Row& Row::rule(std::string_view name) {
    face().rules.push_back(name);
    return *this;
}

Row& Row::unscoped(Scoped family, std::string_view reason) {
    face().unscoped.push_back({family, reason});
    return *this;
}

Row& Row::key(std::string_view permission) {
    face().keys.all_of.push_back(permission);
    return *this;
}

Row& Row::any_key(std::initializer_list<std::string_view> permissions) {
    auto& any = face().keys.any_of;
    // Repeated calls widen a single set: any_key({a, b}) then any_key({c}) leaves one choice among
    // a, b and c, not two demands.
    any.insert(any.end(), permissions.begin(), permissions.end());
    return *this;
}

Row& Row::keys_by(std::string_view rule) {
    face().keys.by_rule = rule;
    return *this;
}

Row& Row::session_only() {
    face().keys.session_only = true;
    return *this;
}

Row& Row::staff_only() {
    face().keys.staff_only = true;
    return *this;
}

Row& Row::task() {
    // Set on the entry itself, so unlike the LAN suffixes it does not give the row a LAN face.
    e_.runs = Runs::task;
    return *this;
}

Row& Row::reads() {
    e_.effect = Effect::reads;
    return *this;
}

Row& Row::writes() {
    e_.effect = Effect::writes;
    return *this;
}

Row& Row::needs_app() {
    // The capture moves the old function into the new one before the assignment replaces it. The
    // handle is tested first, so `run`, which reads the arguments, is not entered without one.
    e_.invoke = [run = std::move(e_.invoke)](const Call& call) -> Outcome {
        if (!call.app) return {fail(no_app_handle(call.name))};
        return run(call);
    };
    // An empty `written` must stay empty: once wrapped it would look present, and calling it would
    // throw std::bad_function_call.
    if (e_.written)
        e_.written = [write = std::move(e_.written)](const Call& call) -> Result<std::string> {
            if (!call.app) return fail(no_app_handle(call.name));
            return write(call);
        };
    return *this;
}

Row& Row::serves_unsound_store() {
    e_.serves_unsound_store = true;
    return *this;
}

LanFace& Row::face() {
    // Creates the face on first use, so any suffix that goes through here, such as lan_query()
    // alone, makes the row reachable from the LAN.
    if (!e_.lan) e_.lan.emplace();
    return *e_.lan;
}

Entry& Registry::insert(std::string_view name, std::function<Outcome(const Call&)> run) {
    // A name registered twice (a desktop row and a LAN-only one among them) is a programming
    // error: fail loudly at start.
    if (entries_.count(name)) {
        // The precision argument bounds the print, since a string_view need not end in a null
        // character.
        std::fprintf(stderr, "entry %.*s registered twice\n", static_cast<int>(name.size()),
                     name.data());
        std::abort();
    }
    Entry e{};
    e.name = std::string(name);
    e.invoke = std::move(run);
    // add_lan raises this flag around its call to add; marking the face here keeps the row hidden
    // from find and names from the moment it is stored.
    if (lan_only_) {
        LanFace face{};
        face.lan_only = true;
        e.lan = std::move(face);
    }
    auto [it, _] = entries_.emplace(std::string(name), std::move(e));
    // Row keeps this reference while suffixes run; std::map does not move its elements, so later
    // registrations leave it valid.
    return it->second;
}

// A LAN-only row gives the same null as an unknown name, so the desktop cannot tell them apart.
const Entry* Registry::find(std::string_view name) const {
    auto it = entries_.find(name);
    if (it == entries_.end() || (it->second.lan && it->second.lan->lan_only)) return nullptr;
    return &it->second;
}

// Returns shared rows and LAN-only ones alike; null means the name is unknown or has no LAN face.
const Entry* Registry::find_lan(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() || !it->second.lan ? nullptr : &it->second;
}

// Desktop names in the map's sorted order, LAN-only rows left out.
std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (const auto& [k, e] : entries_)
        if (!e.lan || !e.lan->lan_only) out.push_back(k);
    return out;
}

// The pointers lead into the registry's own map, so the registry must outlive them.
std::vector<const Entry*> Registry::lan_entries() const {
    std::vector<const Entry*> out;
    for (const auto& [_, e] : entries_)
        if (e.lan) out.push_back(&e);
    return out;
}

}  // namespace pos::dispatch
