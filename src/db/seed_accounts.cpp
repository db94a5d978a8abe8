// Seed blocks: the built-in roles with their module rows, role templates and template scopes,
// the administrator account and the shared account "public".
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "db/seed.hpp"
#include "platform/config.hpp"

namespace pos::db::seed {

namespace {

struct BuiltinRole {
    std::string_view id, name, description;
};

// These ids are repeated as literals in module_rows(), role_templates(), kTemplateScopes and
// insert_admin_account(), so a changed id must be changed in all of them.
constexpr std::array<BuiltinRole, 5> kRoles{{
    {"role-admin", "管理员", "拥有系统全部权限"},
    {"role-manager", "店长", "管理门店日常运营"},
    {"role-technician", "美容师", "提供美容服务"},
    {"role-receptionist", "前台接待", "负责接待和收银"},
    {"role-trainee", "学徒", "学习阶段的员工"},
}};

// Module rows: a bare module id with the four flags view, create, edit, delete.
struct ModuleRows {
    // The row id is the prefix followed by the module id, "rp-admin-" and "customer" giving
    // "rp-admin-customer". Groups of one role share a prefix, so a module may stand in only one of
    // them or two rows would get the same id.
    std::string_view role_id, id_prefix;
    std::vector<std::string_view> modules;
    int view, create, edit, del;
    // "{}" takes the module id where the text names it.
    std::string_view failure;
};

// One group holds one combination of flags, so a role whose rights differ by module takes several
// groups: the manager has all four flags on six modules and only view on "employee" and
// "settings". The list is built at the first call and kept for the life of the process.
const std::vector<ModuleRows>& module_rows() {
    static const std::vector<ModuleRows> rows{
        {"role-admin",
         "rp-admin-",
         {"customer", "appointment", "billing", "inventory", "analytics", "employee", "ai_basic",
          "settings"},
         1,
         1,
         1,
         1,
         "Failed to insert admin perm for '{}': {}"},
        {"role-manager",
         "rp-manager-",
         {"customer", "appointment", "billing", "inventory", "analytics", "ai_basic"},
         1,
         1,
         1,
         1,
         "Failed to insert manager perm: {}"},
        {"role-manager",
         "rp-manager-",
         {"employee", "settings"},
         1,
         0,
         0,
         0,
         "Failed to insert manager perm: {}"},
        {"role-technician",
         "rp-tech-",
         {"customer", "appointment", "billing"},
         1,
         0,
         1,
         0,
         "Failed to insert tech perm: {}"},
        {"role-receptionist",
         "rp-reception-",
         {"customer", "appointment", "billing"},
         1,
         1,
         1,
         1,
         "Failed to insert receptionist perm: {}"},
        {"role-receptionist",
         "rp-reception-",
         {"inventory"},
         1,
         0,
         0,
         0,
         "Failed to insert receptionist inventory perm: {}"},
        {"role-trainee",
         "rp-trainee-",
         {"customer", "appointment"},
         1,
         0,
         0,
         0,
         "Failed to insert trainee perm: {}"},
    };
    return rows;
}

// The permission catalogue, in its fixed order: the administrator's template.
constexpr std::array<std::string_view, 63> kCatalogue{
    "dashboard.view",
    "dashboard.view_revenue",
    "customer.view",
    "customer.create",
    "customer.edit",
    "customer.delete",
    "customer.view_sensitive",
    "customer.adjust_balance",
    "appointment.view",
    "appointment.create",
    "appointment.edit",
    "appointment.cancel",
    "appointment.manage_schedule",
    "billing.view",
    "billing.create",
    "billing.apply_discount",
    "billing.collect",
    "billing.void",
    "billing.change_price",
    "billing.refund",
    "billing.print_receipt",
    "inventory.view",
    "inventory.manage",
    "inventory.view_cost",
    "inventory.stock",
    "inventory.stocktaking",
    "analytics.view",
    "analytics.staff_performance",
    "analytics.salary_report",
    "analytics.custom_range",
    "employee.view",
    "employee.create",
    "employee.edit",
    "employee.delete",
    "employee.view_salary",
    "employee.manage_attendance",
    "employee.manage_payroll",
    "ai.access",
    "ai.customer_insight",
    "ai.sales_marketing",
    "ai.business_compass",
    "settings.access",
    "settings.store_info",
    "settings.services",
    "settings.packages",
    "settings.coupons",
    "settings.member_levels",
    "settings.printer",
    "settings.backup",
    "settings.mobile_access",
    "settings.system",
    "auth.manage_accounts",
    "auth.set_permissions",
    "coupon.issue",
    "coupon.view_usage",
    "package_card.sell",
    "package_card.refund",
    "marketing.view",
    "marketing.manage",
    "marketing.schedule",
    "mobile.access",
    "system.update",
    "system.operation_log",
};

// One role's dotted permission keys. The label appears only in error texts; the prefix and a key's
// position in the list make the row id.
struct RoleTemplate {
    std::string_view role_id, label, id_prefix;
    std::vector<std::string_view> keys;
};

// Filters the catalogue instead of listing keys, so a key added to kCatalogue reaches the manager
// as well unless it is excluded here. With 63 catalogue keys and two exclusions the manager gets
// 61. The size in kCatalogue's type must follow its entries: a size left too large would fill the
// end with empty keys, which would be copied here too.
std::vector<std::string_view> manager_keys() {
    std::vector<std::string_view> keys;
    for (auto k : kCatalogue)
        if (k != "settings.backup" && k != "system.update") keys.push_back(k);
    return keys;
}

// The administrator's and manager's lists follow the catalogue by themselves; the other three are
// written out, so a new permission reaches those roles only when it is added to their lists.
const std::vector<RoleTemplate>& role_templates() {
    static const std::vector<RoleTemplate> templates{
        {"role-admin", "admin", "apt-admin-", {kCatalogue.begin(), kCatalogue.end()}},
        {"role-manager", "manager", "apt-manager-", manager_keys()},
        {"role-receptionist",
         "receptionist",
         "apt-reception-",
         {"dashboard.view",
          "dashboard.view_revenue",
          "customer.view",
          "customer.create",
          "customer.edit",
          "customer.view_sensitive",
          "appointment.view",
          "appointment.create",
          "appointment.edit",
          "appointment.cancel",
          "appointment.manage_schedule",
          "billing.view",
          "billing.create",
          "billing.apply_discount",
          "billing.collect",
          "billing.print_receipt",
          "inventory.view",
          "coupon.issue",
          "coupon.view_usage",
          "package_card.sell",
          "mobile.access"}},
        {"role-technician",
         "technician",
         "apt-tech-",
         {"dashboard.view", "customer.view", "customer.create", "appointment.view",
          "appointment.create", "appointment.edit", "billing.view", "billing.create",
          "billing.collect", "billing.print_receipt", "employee.manage_attendance", "ai.access",
          "ai.customer_insight", "mobile.access"}},
        {"role-trainee",
         "trainee",
         "apt-trainee-",
         {"dashboard.view", "customer.view", "appointment.view", "billing.view", "billing.create",
          "billing.collect", "employee.manage_attendance", "mobile.access"}},
    };
    return templates;
}

// One set of default data scopes. Despite its name, account_id holds a role id in every row but
// the administrator's, because template scopes are stored in the same table as the scopes of real
// accounts.
struct TemplateScopes {
    std::string_view account_id, label, id_prefix;
    std::array<std::string_view, 4> values;  // customer, appointment, order, employee
};

// Matched by position with TemplateScopes::values, so both orders must change together. The
// position also ends the row id: "ds-tech-0" is the technician's customer_scope.
constexpr std::array<std::string_view, 4> kScopeKeys{"customer_scope", "appointment_scope",
                                                     "order_scope", "employee_scope"};

// The first row belongs directly to the account "ua-admin". The others are templates under role
// ids, which migrate_permissions_to_accounts() finds by looking up an account's role id in the
// account_id column.
constexpr std::array<TemplateScopes, 5> kTemplateScopes{{
    {"ua-admin", "admin", "ds-admin-", {"all", "all", "all", "all"}},
    {"role-manager", "manager", "ds-manager-", {"all", "all", "all", "all"}},
    {"role-receptionist", "receptionist", "ds-reception-", {"all", "all", "all", "own"}},
    {"role-technician", "technician", "ds-tech-", {"served", "own", "own", "own"}},
    {"role-trainee", "trainee", "ds-trainee-", {"none", "own", "own", "own"}},
}};

// Bare module ids, the same eight as in the administrator's group of module_rows(). Having no dot,
// they are not picked up as permission keys by migrate_permissions_to_accounts().
constexpr std::array<std::string_view, 8> kGuestModules{"customer",  "appointment", "billing",
                                                        "inventory", "analytics",   "employee",
                                                        "ai_basic",  "settings"};

// shared_guest_account() finds the role by this name, not by its id, so a changed name would make
// it create a second role in stores that hold the old one but have no "public" account yet.
constexpr std::string_view kGuestRoleName = "公共账号";

// A bcrypt hash of the configured initial password; `what` names it in the error text.
Result<std::string> initial_hash(PasswordHasher hash, const std::string& password,
                                 std::string_view what) {
    auto h = hash(password);
    if (!h) return fail(fmt::format("Failed to hash {} password: {}", what, h.error()), h.error());
    return h;
}

// A failing count also answers true: the caller then goes on to its insert, and the result of that
// statement decides.
bool no_account_named(Connection& c, std::string_view username) {
    auto n = c.query_value<std::int64_t>("SELECT COUNT(*) FROM user_accounts WHERE username = ?1",
                                         {username});
    return !n || *n == 0;
}

// Shared by roles_and_templates() and admin_account(), so both write the same row. The caller has
// to check first that the name is free. The account starts with must_change_password set, and ?2
// fills both timestamps.
Status insert_admin_account(Connection& c, const std::string& hash, const std::string& now) {
    auto r = c.execute(
        "INSERT INTO user_accounts (id, username, password_hash, account_type, role_id, is_active, "
        "must_change_password, created_at, updated_at) "
        "VALUES ('ua-admin', 'admin', ?1, 'admin', 'role-admin', 1, 1, ?2, ?2)",
        {hash, now});
    if (!r) return fail(fmt::format("Failed to insert admin account: {}", r.error()), r.error());
    return ok();
}

// Swaps single characters, so the length stays the same. It turns keys into parts of row ids:
// "customer.view" becomes "customer-view".
std::string replace_all(std::string_view text, char from, char to) {
    std::string out(text);
    for (auto& ch : out)
        if (ch == from) ch = to;
    return out;
}

}  // namespace

// Only the roles table decides whether this block runs. Everything it writes, from the roles to
// the administrator, shares one transaction, so roles cannot end up filled while the rows
// belonging to them are missing; such a state would make the guard skip the block for good.
Status roles_and_templates(Connection& c, PasswordHasher hash) {
    if (!POS_TRY(table_empty_strict(c, "roles"))) return ok();

    // The account insert at the end of this block would fail on an existing "admin" (and,
    // with the block in one transaction, fail again at every start): it is written only when
    // that user name is free. The hash is made before the transaction starts.
    std::optional<std::string> admin_hash;
    if (no_account_named(c, "admin"))
        admin_hash = POS_TRY(initial_hash(hash, config::admin_initial_password(), "admin"));

    // The immediate transaction takes SQLite's write lock at its start, so other writers wait
    // until this function ends. That is why the slow hash is already made by now.
    return in_transaction(c, "roles", [&]() -> Status {
        const std::string now = now_text();

        for (const auto& role : kRoles) {
            // A plain INSERT, unlike the template rows below: a clash with an existing row is an
            // error and undoes the whole block. The 1 marks the role as a system role.
            auto r = c.execute(
                "INSERT INTO roles (id, name, is_system, description, created_at, updated_at) "
                "VALUES (?1, ?2, 1, ?3, ?4, ?4)",
                {role.id, role.name, role.description, now});
            if (!r)
                return fail(fmt::format("Failed to insert role '{}': {}", role.name, r.error()),
                            r.error());
        }

        // Prepared once and used again for every module of every group.
        auto perm = POS_TRY(c.prepare(
            "INSERT INTO role_permissions (id, role_id, module_id, can_view, can_create, can_edit, "
            "can_delete) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
        for (const auto& group : module_rows()) {
            for (auto module : group.modules) {
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so the reset must come before each bind.
                perm.reset();
                auto r =
                    perm.bind({std::string(group.id_prefix) + std::string(module), group.role_id,
                               module, group.view, group.create, group.edit, group.del});
                // run() happens only after a successful bind, and r then holds whichever step
                // failed, so one branch below reports both.
                if (r) r = perm.run();
                if (!r) {
                    // The group's text decides how many arguments it gets. The administrator's has
                    // a quoted placeholder for the module before the one for the error; the others
                    // have only the error's. These formats are not checked at compile time: a text
                    // with two placeholders but no quotes around the first would get one argument,
                    // and fmt would throw.
                    if (group.failure.find("'{}'") != std::string_view::npos)
                        return fail(fmt::format(fmt::runtime(group.failure), module, r.error()),
                                    r.error());
                    return fail(fmt::format(fmt::runtime(group.failure), r.error()), r.error());
                }
            }
        }

        // Permission keys go into the same table as the module rows, with the key in module_id and
        // all four flags set; the dot in the key tells the two kinds apart. OR IGNORE skips a row
        // that breaks a uniqueness rule instead of failing the block.
        auto key_row = POS_TRY(c.prepare(
            "INSERT OR IGNORE INTO role_permissions (id, role_id, module_id, can_view, can_create, "
            "can_edit, can_delete) VALUES (?1, ?2, ?3, 1, 1, 1, 1)"));
        for (const auto& t : role_templates()) {
            for (std::size_t i = 0; i < t.keys.size(); ++i) {
                key_row.reset();
                // The id carries the position, not the key: the receptionist's 21 keys run from
                // "apt-reception-0" for "dashboard.view" to "apt-reception-20" for
                // "mobile.access". Reordering a list therefore gives the same ids to other keys in
                // newly seeded stores.
                auto r = key_row.bind({fmt::format("{}{}", t.id_prefix, i), t.role_id, t.keys[i]});
                if (r) r = key_row.run();
                if (!r)
                    return fail(fmt::format("Failed to insert {} template perm '{}': {}", t.label,
                                            t.keys[i], r.error()),
                                r.error());
            }
        }

        auto scope_row = POS_TRY(c.prepare(
            "INSERT OR IGNORE INTO account_data_scopes (id, account_id, scope_key, scope_value) "
            "VALUES (?1, ?2, ?3, ?4)"));
        for (const auto& s : kTemplateScopes) {
            for (std::size_t i = 0; i < kScopeKeys.size(); ++i) {
                scope_row.reset();
                // For the technician and i = 1 this binds "ds-tech-1", "role-technician",
                // "appointment_scope" and "own".
                auto r = scope_row.bind({fmt::format("{}{}", s.id_prefix, i), s.account_id,
                                         kScopeKeys[i], s.values[i]});
                if (r) r = scope_row.run();
                if (!r)
                    return fail(
                        fmt::format("Failed to insert {} data scope: {}", s.label, r.error()),
                        r.error());
            }
        }

        // Has to follow the key and scope inserts, since it copies from them; within the same
        // transaction it already sees those rows. It serves accounts that exist although the roles
        // table was empty. An error from it rolls back the roles too.
        POS_TRY(migrate_permissions_to_accounts(c));

        // Empty when an account named "admin" was already there; that account is left untouched.
        // The role it points at was inserted above.
        if (admin_hash) POS_TRY(insert_admin_account(c, *admin_hash, now));
        return ok();
    });
}

// Covers a store whose roles exist but which has no account named "admin". Right after
// roles_and_templates() has filled a new store, the name is taken and this returns without making
// a hash. A single INSERT is atomic by itself and needs no transaction.
Status admin_account(Connection& c, PasswordHasher hash) {
    if (!no_account_named(c, "admin")) return ok();
    const std::string now = now_text();
    auto admin_hash = POS_TRY(initial_hash(hash, config::admin_initial_password(), "admin"));
    return insert_admin_account(c, admin_hash, now);
}

// Can be called repeatedly: once the account exists, the first query answers and nothing is
// written. Otherwise the function opens its own transaction, and as SQLite does not nest
// transactions, a caller must not have one open on this connection.
Result<std::string> shared_guest_account(Connection& c, PasswordHasher hash) {
    if (auto id =
            c.query_value<std::string>("SELECT id FROM user_accounts WHERE username = 'public'"))
        return *id;
    const std::string now = now_text();
    // Made before the transaction for the same reason as the administrator's: hashing is slow and
    // would hold the write lock.
    auto public_hash = POS_TRY(initial_hash(hash, config::public_initial_password(), "public"));
    POS_TRY(in_transaction(c, "public account", [&]() -> Status {
        // The shared role is kept as it is when it exists, its rights included.
        auto found =
            c.query_value<std::string>("SELECT id FROM roles WHERE name = ?1", {kGuestRoleName});
        // An existing role may have another id, so its own id is taken over for the account;
        // "role-guest" is only used for a role created here.
        std::string role_id = found ? *found : std::string("role-guest");
        if (!found) {
            (void)c.execute(
                "INSERT INTO roles (id, name, is_system, description, created_at, updated_at) "
                "VALUES (?1, ?2, 0, '公共账号默认角色，管理员可修改权限', ?3, ?3)",
                {role_id, kGuestRoleName, now});
            // Each row allows viewing and nothing else, with ids such as "rp-guest-customer". An
            // existing role skips this loop, so rights that were changed in it are not reset.
            for (auto module : kGuestModules) {
                (void)c.execute(
                    "INSERT OR IGNORE INTO role_permissions (id, role_id, module_id, can_view, "
                    "can_create, can_edit, can_delete) VALUES (?1, ?2, ?3, 1, 0, 0, 0)",
                    {"rp-guest-" + std::string(module), role_id, module});
            }
        }
        // Unlike the administrator, this account is not asked to change its password:
        // must_change_password is 0. Its type "guest" also means the migration's filter on
        // account_type does not exclude it.
        auto r = c.execute(
            "INSERT INTO user_accounts (id, username, password_hash, account_type, role_id, "
            "is_active, must_change_password, created_at, updated_at) "
            "VALUES (?1, 'public', ?2, 'guest', ?3, 1, 0, ?4, ?4)",
            {std::string(kSharedGuestAccountId), public_hash, role_id, now});
        // Failing here rolls back the role and module rows written above as well, so no new role
        // stays behind without its account.
        if (!r)
            return fail(fmt::format("Failed to insert public account: {}", r.error()), r.error());
        return ok();
    }));
    // Reached only after the insert with this id was committed, so the id needs no second query.
    return std::string(kSharedGuestAccountId);
}

// Gives the function the form of a seed block: the id is dropped, an error is passed on.
Status public_account(Connection& c, PasswordHasher hash) {
    POS_TRY(shared_guest_account(c, hash));
    return ok();
}

}  // namespace pos::db::seed

namespace pos::db {

// Reads the accounts first, then copies each one's role keys and template scopes into rows of its
// own. After an error the caller must roll back: rows left from a half-finished run would make
// account_permissions non-empty, and the next call would return at once without serving the
// remaining accounts.
Status migrate_permissions_to_accounts(Connection& c) {
    auto existing = seed::count_rows(c, "account_permissions");
    // A single row, whichever account it belongs to, ends the migration for all accounts. A
    // failing count does not end it; the statements below then report what is wrong.
    if (existing && *existing > 0) return ok();

    struct Account {
        std::string id, role_id;
    };
    // Administrators get no rows here, and accounts without a role have no template to copy from.
    auto list = c.prepare(
        "SELECT id, role_id FROM user_accounts WHERE account_type != 'admin' AND role_id IS NOT "
        "NULL");
    if (!list)
        return fail(fmt::format("Failed to query user accounts for migration: {}", list.error()),
                    list.error());
    // The whole list is read before the first insert, so no query on user_accounts is still in
    // progress while rows are written.
    std::vector<Account> accounts;
    for (;;) {
        auto more = list->step();
        if (!more)
            return fail(fmt::format("Failed to read user accounts: {}", more.error()),
                        more.error());
        if (!*more) break;
        auto id = list->row().text(0);
        auto role = list->row().text(1);
        if (id && role) accounts.push_back({*id, *role});
    }

    // In LIKE the dot is an ordinary character, so '%.%' matches "customer.view" but not the bare
    // module "customer". For a key row, can_view = 1 is what counts as granted.
    auto keys_of = c.prepare(
        "SELECT module_id FROM role_permissions WHERE role_id = ?1 AND module_id LIKE '%.%' "
        "AND can_view = 1");
    if (!keys_of)
        return fail(
            fmt::format("Failed to query role permissions for migration: {}", keys_of.error()),
            keys_of.error());
    // Serves templates as well as accounts, since both live in this table; it is given a role id
    // below.
    auto scopes_of =
        c.prepare("SELECT scope_key, scope_value FROM account_data_scopes WHERE account_id = ?1");
    if (!scopes_of)
        return fail(fmt::format("Failed to query template data scopes: {}", scopes_of.error()),
                    scopes_of.error());

    for (const auto& a : accounts) {
        // Both statements are used again for each account, so each is reset before it takes the
        // next role id.
        keys_of->reset();
        auto bound = keys_of->bind({a.role_id});
        if (!bound)
            return fail(fmt::format("Failed to read role permissions: {}", bound.error()),
                        bound.error());
        std::vector<std::string> keys;
        for (;;) {
            auto more = keys_of->step();
            if (!more)
                return fail(fmt::format("Failed to read role permissions: {}", more.error()),
                            more.error());
            if (!*more) break;
            if (auto k = keys_of->row().text(0)) keys.push_back(*k);
        }
        for (const auto& key : keys) {
            // For an account with the id "a1" the key "customer.view" gives the row id
            // "ap-a1-customer-view", while permission_key keeps the dot. The id depends only on
            // account and key, so the same pair gives the same id each time.
            auto r = c.execute(
                "INSERT OR IGNORE INTO account_permissions (id, account_id, permission_key, "
                "granted) "
                "VALUES (?1, ?2, ?3, 1)",
                {"ap-" + a.id + "-" + seed::replace_all(key, '.', '-'), a.id, key});
            if (!r)
                return fail(fmt::format("Failed to migrate perm '{}' for account '{}': {}", key,
                                        a.id, r.error()),
                            r.error());
        }

        scopes_of->reset();
        // The role id goes into the account_id parameter, because the templates are stored under
        // it. A role without template scopes gives an empty list, and its accounts get no scope
        // rows.
        bound = scopes_of->bind({a.role_id});
        if (!bound)
            return fail(fmt::format("Failed to read template data scopes: {}", bound.error()),
                        bound.error());
        // Collected before inserting because the loop below writes to the very table this query
        // reads; SQLite leaves it open whether a running SELECT sees rows added meanwhile.
        std::vector<std::pair<std::string, std::string>> scopes;
        for (;;) {
            auto more = scopes_of->step();
            if (!more)
                return fail(fmt::format("Failed to read template data scopes: {}", more.error()),
                            more.error());
            if (!*more) break;
            auto k = scopes_of->row().text(0);
            auto v = scopes_of->row().text(1);
            if (k && v) scopes.emplace_back(*k, *v);
        }
        for (const auto& [key, value] : scopes) {
            // The copy is stored under the account's own id: "customer_scope" for the account "a1"
            // becomes "ds-a1-customer-scope". A scope row that would break a uniqueness rule is
            // skipped, and the row already there keeps its value.
            auto r = c.execute(
                "INSERT OR IGNORE INTO account_data_scopes (id, account_id, scope_key, "
                "scope_value) "
                "VALUES (?1, ?2, ?3, ?4)",
                {"ds-" + a.id + "-" + seed::replace_all(key, '_', '-'), a.id, key, value});
            if (!r)
                return fail(fmt::format("Failed to migrate data scope: {}", r.error()), r.error());
        }
    }
    return ok();
}

}  // namespace pos::db
