// `pos-harness records`: the TypeScript shapes of the program's records, written from their
// field lists (core/fields.hpp) so that the UI's types cannot drift from what the commands
// and the LAN send. The records are those the registry's rows answer and read (Entry::answers,
// Entry::reads_records), the records nested in them, and the few of kRecordsNoRowHolds that no row
// holds; one interface per record, in name order, members in declared order under their wire
// names: a text is string, a number number, a flag boolean, an optional `T | null` (or a
// member that may be absent where its field is omitted(), or where the record is an argument
// that the decoder reads), a list `T[]`, a nested record its interface.
// ui/src/shell/records.gen.ts is this output; a test compares the two.
#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "commands/auth/roles.hpp"
#include "commands/inventory/records.hpp"
#include "core/wire_type.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "lan/records.hpp"
#include "platform/update_files.hpp"

namespace pos::harness {

namespace {

// The records no registry row answers or reads, each with why it has a type all the same. (No
// page imports them yet; they keep the shapes a LAN client or a stored file is written in.)
const WireType* const kRecordsNoRowHolds[] = {
    // The LAN's own routes answer these (src/lan/routes_*.cpp), not a registry row.
    &wire_type<lan::SignatureUploadResponse>(),
    &wire_type<lan::PhotoUploadResponse>(),
    &wire_type<lan::SyncPendingResponse>(),
    &wire_type<lan::SyncConfirmResponse>(),
    &wire_type<lan::OrderLookupResponse>(),
    &wire_type<lan::OrderEntry>(),
    &wire_type<lan::AppointmentEntry>(),
    &wire_type<lan::PhoneAppointment>(),
    &wire_type<lan::PhoneEmployee>(),
    &wire_type<lan::SyncRecord>(),
    // The update's instruction file, written by the program for the updater to read.
    &wire_type<platform::UpdateInstruction>(),
    // The JSON text of a stock-taking's `items` (StockTaking::items), which the page parses.
    &wire_type<commands::inventory::StockTakingItem>(),
    // A role's permission rows as stored; its answer writes them as one object by module.
    &wire_type<commands::auth::ModuleFlags>(),
};

// A type written by hand: its TypeScript form and the record that form names.
struct HandWritten {
    std::type_index type;
    std::string_view ts;
    const WireType* names;
};
const HandWritten kHandWritten[] = {
    // One object from module id to its flags (commands/auth/roles.cpp).
    {typeid(commands::auth::RolePermissions), "Record<string, PermissionFlags>",
     &wire_type<commands::auth::PermissionFlags>()},
};

// A type's name as the source spells it, without its namespaces.
std::string short_name(const std::type_info& t) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    std::string full = status == 0 && name ? std::string(name.get()) : std::string(t.name());
    auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

const HandWritten* hand_written(const WireType& t) {
    for (const auto& h : kHandWritten)
        if (t.type && h.type == std::type_index(*t.type)) return &h;
    return nullptr;
}

// Every record a value of type `t` holds, by interface name; the first fault met in `fault`.
class Closure {
  public:
    void add(const WireType& t) {
        using K = WireType::Kind;
        switch (t.kind) {
            case K::optional:
            case K::list:
            case K::text_map:
            case K::page:
                add(*t.inner);
                return;
            case K::record:
                add_record(t.record());
                return;
            case K::other:
                if (const HandWritten* h = hand_written(t)) add(*h->names);
                return;
            default:
                return;
        }
    }
    std::map<std::string, const WireRecord*> records;
    std::string fault;

  private:
    void add_record(const WireRecord& r) {
        std::string name = short_name(*r.type);
        auto [at, added] = records.emplace(name, &r);
        if (!added) {
            if (at->second != &r && fault.empty())
                fault = "two records are named " + name + ": " + r.type->name() + " and " +
                        at->second->type->name();
            return;
        }
        for (const auto& m : r.members) add(*m.type);
    }
};

// A union inside a list needs its parentheses: (string | null)[].
Result<std::string> ts_element(const WireType& t, std::set<std::string>* named) {
    std::string s = POS_TRY(ts_type(t, named));
    return s.find(' ') == std::string::npos ? s : "(" + s + ")";
}

Status write_interface(std::string& out, const std::string& name, const WireRecord& r) {
    out += "\nexport interface " + name + " {\n";
    for (const auto& m : r.members) {
        out += "  ";
        out += m.name;
        // An omitted() optional is left out when absent, never written as null; a decoded
        // record takes an optional member absent or null, and one with a default absent.
        if (m.type->kind == WireType::Kind::optional && m.omit_absent && !r.decoded) {
            std::string inner = POS_TRY(ts_type(*m.type->inner));
            out += "?: " + inner + ";\n";
            continue;
        }
        bool may_be_absent =
            r.decoded && (m.type->kind == WireType::Kind::optional || m.has_default);
        std::string type = POS_TRY(ts_type(*m.type));
        out += (may_be_absent ? "?: " : ": ") + type + ";\n";
    }
    out += "}\n";
    return ok();
}

}  // namespace

Result<std::string> ts_type(const WireType& t, std::set<std::string>* named) {
    using K = WireType::Kind;
    switch (t.kind) {
        case K::json:
            return std::string("unknown");
        case K::boolean:
            return std::string("boolean");
        case K::number:
            return std::string("number");
        case K::text:
            return std::string("string");
        case K::optional: {
            std::string s = POS_TRY(ts_type(*t.inner, named));
            return s + " | null";
        }
        case K::list: {
            std::string s = POS_TRY(ts_element(*t.inner, named));
            return s + "[]";
        }
        case K::text_map: {
            std::string s = POS_TRY(ts_type(*t.inner, named));
            return "Record<string, " + s + ">";
        }
        case K::record: {
            std::string name = short_name(*t.record().type);
            if (named) named->insert(name);
            return name;
        }
        case K::page:
        case K::other:
            break;
    }
    if (const HandWritten* h = hand_written(t)) {
        if (named) named->insert(short_name(*h->names->record().type));
        return std::string(h->ts);
    }
    return fail(std::string("no TypeScript form for a member of type ") +
                (t.type ? t.type->name() : "a page"));
}

Result<std::string> records_ts() {
    Closure all;
    const auto& rows = dispatch::registry();
    std::vector<const dispatch::Entry*> entries;
    for (const auto& name : rows.names()) entries.push_back(rows.find(name));
    for (const dispatch::Entry* e : rows.lan_entries())
        if (e->lan->lan_only) entries.push_back(e);
    for (const dispatch::Entry* e : entries) {
        if (e->answers) all.add(*e->answers);
        for (const WireType* r : e->reads_records) all.add(*r);
    }
    for (const WireType* r : kRecordsNoRowHolds) all.add(*r);
    if (!all.fault.empty()) return fail(all.fault);

    std::string out =
        "// Written by `pos-harness records` from the records' field lists; do not edit.\n"
        "// Rebuild and run `build/pos-harness records > ui/src/shell/records.gen.ts`.\n";
    for (const auto& [name, record] : all.records) POS_TRY(write_interface(out, name, *record));
    return out;
}

}  // namespace pos::harness
