// `pos-harness commands`: the typed map of the desktop's commands, written from the registry's
// rows so that a page calling a new command gets its types without a hand-written line. Each
// name the desktop finds (rows of add_lan are not among them), in name order, with the
// arguments a page passes (`void` for a row that reads no key; each key as the page writes
// it, `?` where the desktop takes it absent) and its answer, bare from the desktop or in the
// bridge's envelope (`Enveloped<T>`; a page of rows `Enveloped<Paged<T>>`; `unknown` for a row
// that answers nothing of its own shape, or a value of a writer of its own). Member types are
// written by records.gen.ts's printer and name its records. ui/src/shell/commands.gen.ts is this
// output; a test compares the two.
#include <set>
#include <string>

#include "dispatch/dispatcher.hpp"
#include "harness.hpp"

namespace pos::harness {

namespace {

Result<std::string> args_ts(const dispatch::Entry& e, std::set<std::string>& named) {
    if (e.page_args.empty()) return std::string("void");
    std::set<std::string_view> seen;
    std::string out = "{ ";
    for (const auto& a : e.page_args) {
        // Two readers of one key read one value.
        if (!seen.insert(a.key).second) continue;
        auto type = ts_type(*a.type, &named);
        if (!type) return fail("the argument " + a.key + " of " + e.name + ": " + type.error());
        if (out.size() > 2) out += "; ";
        out += a.key + (a.optional ? "?: " : ": ") + *type;
    }
    return out + " }";
}

std::string answer_ts(const dispatch::Entry& e, std::set<std::string>& named) {
    using K = WireType::Kind;
    const WireType& t = *e.answers;
    // Nothing (a Status) or any JSON value: the page reads it as it needs.
    if (t.kind == K::json || (t.kind == K::other && t.type && *t.type == typeid(void)))
        return "unknown";
    bool paged = t.kind == K::page;
    std::set<std::string> names;
    auto type = ts_type(paged ? *t.inner : t, &names);
    // A value of a writer of its own (no field list) has no generated form: the page that
    // reads it says its shape in its family's file.
    if (!type) return "unknown";
    named.merge(names);
    return paged ? "Enveloped<Paged<" + *type + ">>" : "Enveloped<" + *type + ">";
}

}  // namespace

Result<std::string> commands_ts() {
    const auto& rows = dispatch::registry();
    std::set<std::string> named;
    bool paged = false;
    std::string body;
    for (const auto& name : rows.names()) {
        const dispatch::Entry& e = *rows.find(name);
        std::string args = POS_TRY(args_ts(e, named));
        std::string answer = answer_ts(e, named);
        paged = paged || answer.starts_with("Enveloped<Paged<");
        body += "  " + name + ": CommandSpec<" + args + ", " + answer + ">;\n";
    }

    std::string out =
        "// Written by `pos-harness commands` from the registry's rows; do not edit.\n"
        "// Rebuild and run `build/pos-harness commands > ui/src/shell/commands.gen.ts`.\n";
    if (!named.empty()) {
        out += "import type {\n";
        for (const auto& n : named) out += "  " + n + ",\n";
        out += "} from './records.gen';\n";
    }
    out += std::string("import type { CommandSpec, Enveloped") + (paged ? ", Paged" : "") +
           " } from './commands/spec';\n";
    out += "\nexport interface GeneratedCommands {\n" + body + "}\n";
    return out;
}

}  // namespace pos::harness
