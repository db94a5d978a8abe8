/*
 * Works out which keys a bridge command needs and tests a caller's keys against them. A command
 * name leads to its LAN row, whose key statement gives fixed keys, a session or staff condition,
 * or the name of a rule that reads the arguments; a name without a row is looked up in a short
 * fixed list. Whatever neither path settles ends in a requirement that no caller meets.
 * check_permission_sets then compares the result with the caller's keys, separately from the
 * lookup.
 */
#include "lan/access/permissions.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "commands/settings/settings.hpp"
#include "dispatch/dispatcher.hpp"
#include "lan/auth.hpp"

namespace pos::lan::access {

namespace {

using Names = std::initializer_list<std::string_view>;
using KeysRule = PermissionRequirement (*)(const Json& args);

PermissionRequirement any_of(Names keys) {
    return {{}, std::vector<std::string_view>(keys)};
}

PermissionRequirement update_setting_rule(const Json& args) {
    return single_permission(setting_key_permission(args));
}
PermissionRequirement product_read_rule(const Json& args) {
    return product_command_permissions(args, false);
}
PermissionRequirement product_write_rule(const Json& args) {
    return product_command_permissions(args, true);
}

// The argument rules a row names with .keys_by(name).
KeysRule find_keys_rule(std::string_view name) {
    // A rule added here becomes usable by rows under its name; key_statement_problem uses the same
    // lookup to tell a known name from an unknown one.
    static constexpr std::pair<std::string_view, KeysRule> rules[]{
        {"order", &order_command_permissions},
        {"product_read", &product_read_rule},
        {"product_write", &product_write_rule},
        {"update_setting", &update_setting_rule},
    };
    for (const auto& [n, rule] : rules)
        if (n == name) return rule;
    return nullptr;
}

// Needs its own flag because empty key sets mean the opposite: a session is enough.
PermissionRequirement nobody() {
    return {.all_of = {}, .any_of = {}, .nobody = true};
}

PermissionRequirement session_alone() {
    return {};
}

// The names the bridge answers that have no row, so no row says their keys: only the bridge's
// own query of the shared guest account's login, a name the desktop does not have (the
// device's login before it has a session; its pace is kept by the login limit).
struct Rowless {
    std::string_view name;
    PermissionRequirement need;
};
// Built on first use and never changed, so the pointers find_rowless returns stay valid.
const std::vector<Rowless>& rowless_names() {
    static const std::vector<Rowless> names{{"guest_login", session_alone()}};
    return names;
}

const Rowless* find_rowless(std::string_view name) {
    for (const auto& r : rowless_names())
        if (r.name == name) return &r;
    return nullptr;
}

// Gives null for a missing key and also for a value that is no object, so the rules can read
// arguments that are null or oddly shaped without testing them first.
const Json* member(const Json& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

// The rules' payload: the value's "data" when it holds one, else the value itself.
const Json& payload(const Json& args) {
    const Json* data = member(args, "data");
    return data ? *data : args;
}

// The first spelling that holds a text wins; one holding a number or null is passed over for the
// next.
std::optional<std::string> product_type_in(const Json& v) {
    for (std::string_view key : {"type", "productType", "product_type"})
        if (const Json* t = member(v, key); t && t->is_string()) return t->get<std::string>();
    return std::nullopt;
}

// Accepts the null pointer member returns, so an absent field is simply not above the limit. The
// comparison is strict: 0 is not above 0.
bool number_above(const Json* v, double limit) {
    return v && v->is_number() && v->get<double>() > limit;
}

}  // namespace

// The requirement stores views, not copies, so the key's text must outlive it, as a string literal
// does.
PermissionRequirement single_permission(std::string_view key) {
    return {{key}, {}};
}

// The problem check has to stay first: it rules out an unknown rule name, for which find_keys_rule
// returns a null pointer that would be called below.
PermissionRequirement row_permissions(const dispatch::LanFace::Keys& keys, const Json& args) {
    // Deny by default: a row that says no keys, or names a rule there is not, runs for nobody.
    if (key_statement_problem(keys)) return nobody();
    if (keys.staff_only) return {.all_of = {}, .any_of = {}, .nobody = false, .staff = true};
    if (keys.session_only) return session_alone();
    if (!keys.by_rule.empty()) return find_keys_rule(keys.by_rule)(args);
    return {keys.all_of, keys.any_of};
}

std::optional<std::string> key_statement_problem(const dispatch::LanFace::Keys& keys) {
    if (!keys.said()) return " has a LAN face but no permission rule";
    if (!keys.by_rule.empty() && !find_keys_rule(keys.by_rule))
        return " names the unknown key rule " + std::string(keys.by_rule);
    // Fixed keys and a rule name together count as one way in this sum, so the second half of the
    // condition catches that pair. all_of beside any_of is allowed, as both are then tested.
    bool named_keys = !keys.all_of.empty() || !keys.any_of.empty() || !keys.by_rule.empty();
    if (int(named_keys) + int(keys.session_only) + int(keys.staff_only) > 1 ||
        (!keys.by_rule.empty() && (!keys.all_of.empty() || !keys.any_of.empty())))
        return " says its keys in more than one way";
    return std::nullopt;
}

// A row takes precedence over the fixed list. The arguments matter only to a row that names a key
// rule.
PermissionRequirement bridge_required_permissions(std::string_view command, const Json& args) {
    if (const dispatch::Entry* row = dispatch::registry().find_lan(command))
        return row_permissions(row->lan->keys, args);
    if (const Rowless* r = find_rowless(command)) return r->need;
    // Deny by default: a name without a row or a line of its own runs for nobody.
    return nobody();
}

// Looks at keys alone: the staff flag is not read, so a staff requirement without keys returns
// true here and the kind of session is a separate question. nobody is tested first, as its empty
// sets would otherwise pass.
bool check_permission_sets(const std::vector<std::string>& keys,
                           const PermissionRequirement& requirement) {
    if (requirement.nobody) return false;
    for (auto key : requirement.all_of)
        if (!has_permission(keys, key)) return false;
    if (requirement.any_of.empty()) return true;
    return std::any_of(requirement.any_of.begin(), requirement.any_of.end(),
                       [&](std::string_view key) { return has_permission(keys, key); });
}

std::string_view setting_key_permission(const Json& args) {
    const Json* key = member(args, "key");
    if (key && key->is_string())
        if (auto write = commands::settings::device_setting_write_key(key->get<std::string>()))
            return *write;
    return "settings.access";
}

// A type inside "data" wins over one beside it: {"data":{"name":"x"},"type":"service"} has none
// inside, so the outer "service" decides. With no type at all the value is treated as a product,
// and a write then accepts either of two keys.
PermissionRequirement product_command_permissions(const Json& args, bool write) {
    auto type = product_type_in(payload(args));
    if (!type) type = product_type_in(args);
    if (type == "service") {
        if (write) return single_permission("settings.services");
        // The booking form and the cashier, whoever may book or sell, list the services.
        return any_of({"settings.services", "appointment.create", "billing.create"});
    }
    if (write) return any_of({"inventory.manage", "settings.services"});
    return any_of({"inventory.view", "settings.services", "billing.view", "billing.create",
                   "appointment.view", "appointment.create"});
}

// Any single sign of a discount is enough, and the later signs are looked at only while none has
// been found. An empty coupon text does not count. Items with rates 1 and 0.9 need the discount
// key because of the second; rates of 1 alone do not.
PermissionRequirement order_command_permissions(const Json& args) {
    PermissionRequirement r{{"billing.create", "billing.collect"}, {}};
    const Json& p = payload(args);
    bool discount = number_above(member(p, "discount_amount"), 0);
    if (!discount)
        if (const Json* coupon = member(p, "coupon_id"); coupon && coupon->is_string())
            discount = !coupon->get<std::string>().empty();
    // Points and per-line rates are discounts too, whatever the amount field says.
    if (!discount) discount = number_above(member(p, "points_used"), 0);
    if (!discount)
        if (const Json* items = member(p, "items"); items && items->is_array())
            for (const auto& item : *items)
                if (const Json* rate = member(item, "discount_rate");
                    rate && rate->is_number() && rate->get<double>() < 1)
                    discount = true;
    // Added to all_of, so the discount key is needed on top of the two checkout keys, not instead
    // of them.
    if (discount) r.all_of.push_back("billing.apply_discount");
    return r;
}

// Collected and sorted once, on the first call, so the rows must be registered before then; a
// later row would be missing here although is_bridge_command, which asks the registry each time,
// would find it.
const std::vector<std::string_view>& bridge_command_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const dispatch::Entry* e : dispatch::registry().lan_entries())
            if (e->lan->keys.said()) out.push_back(e->name);
        for (const auto& r : rowless_names()) out.push_back(r.name);
        std::sort(out.begin(), out.end());
        return out;
    }();
    return names;
}

// When a row exists it alone decides: one that says no keys gives false without a look at the
// fixed list.
bool is_bridge_command(std::string_view name) {
    if (const dispatch::Entry* row = dispatch::registry().find_lan(name))
        return row->lan->keys.said();
    return find_rowless(name) != nullptr;
}

bool is_rowless_bridge_command(std::string_view name) {
    return find_rowless(name) != nullptr;
}

// A plain comparison of names that does not consult the registry, so true does not mean that the
// command exists.
bool runs_without_session(std::string_view name) {
    return name == "login" || name == "pc_login" || name == "guest_login" ||
           name == "is_admin_default_password";
}

}  // namespace pos::lan::access
