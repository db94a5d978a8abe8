/*
 * Checks command lookup from the table up to the harness output. The first tests compare the fixed
 * command table with the global registry and confirm that dispatch matches names exactly. The
 * ArgReader tests use a registry of their own, where one command echoes each argument back, so a
 * test can patch a valid argument object and compare either the echoed JSON or the exact refusal
 * text. The last test expects the same not-found message from the harness, wrapped in its JSON
 * error line.
 */
#include <gtest/gtest.h>

#include <set>

#include "dispatch/command_table.hpp"
#include "dispatch/dispatcher.hpp"
#include "test_store.hpp"

namespace pos::dispatch {
namespace {

TEST(CommandTable, HoldsTheFixedNamesAndKinds) {
    const auto& t = command_table();
    std::set<std::string_view> names;
    int tasks = 0;
    for (const auto& c : t) {
        names.insert(c.name);
        // The comparison adds 1 for a task and 0 otherwise.
        tasks += c.runs == Runs::task;
        EXPECT_GE(c.name.size(), 8u) << c.name;
        EXPECT_LE(c.name.size(), 35u) << c.name;
        for (char ch : c.name)
            EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '_' || (ch >= '0' && ch <= '9'))
                << c.name;
    }
    // The set merges equal names, so this counts distinct names, while the task total counts table
    // entries. Adding or removing a command means updating these totals.
    EXPECT_EQ(names.size(), 193u);
    EXPECT_EQ(tasks, 23);
    for (auto n : {"ai_compass_analysis", "chat_with_ai", "ai_generate_marketing_content",
                   "check_for_updates", "download_and_install_update", "submit_feedback",
                   "sync_industry_configs"})
        EXPECT_EQ(find_command(n)->runs, Runs::task) << n;
    for (auto n :
         {"get_customers", "ask_about_customer", "create_backup", "get_industry_types_cached"})
        EXPECT_EQ(find_command(n)->runs, Runs::in_place) << n;
    EXPECT_EQ(find_command("get_my_attendance_record"), nullptr);
}

TEST(CommandTable, EveryRegisteredEntryIsInTheTable) {
    // The check runs one way only: a table entry that has no registered counterpart passes
    // unnoticed.
    for (const auto& n : registry().names()) {
        const auto* info = find_command(n);
        // This must be fatal, because info is dereferenced on the next line.
        ASSERT_NE(info, nullptr) << n;
        EXPECT_EQ(registry().find(n)->runs, info->runs) << n;
    }
}

TEST(Dispatch, UnknownNamesAreNotHandled) {
    // Near misses of a real name: a typo, a capital, a trailing space and camelCase. Lookup must
    // not trim or fold any of them.
    for (std::string n : {"get_customerz", "Get_customers", "get_customers ", "getCustomers",
                          "get_my_attendance_record"}) {
        Call c;
        c.name = n;
        bool answered = false;
        EXPECT_FALSE(dispatch_command(c, [&](AnswerText) { answered = true; })) << n;
        EXPECT_FALSE(answered);
        // The blocking form has no flag to return, so it reports the unknown name as an error,
        // quoting it verbatim, trailing space included.
        EXPECT_EQ(dispatch_blocking(c).error(), "Command " + n + " not found");
    }
}

// A test registry over real command names exercises every argument kind.
struct Probe {
    std::vector<std::string> seen;
};

Result<Json> echo_all(std::string t, std::optional<std::string> ot, std::int64_t i,
                      std::optional<std::int64_t> oi, std::int32_t i32v, double n,
                      std::optional<bool> f, std::vector<std::string> l,
                      std::map<std::string, std::string> m, Json any) {
    Json j;
    j["t"] = t;
    // An empty optional is written as null rather than left out, so the echoed object has the same
    // ten keys on every successful call.
    j["ot"] = ot ? Json(*ot) : Json();
    j["i"] = i;
    j["oi"] = oi ? Json(*oi) : Json();
    j["i32"] = i32v;
    j["n"] = n;
    j["f"] = f ? Json(*f) : Json();
    j["l"] = l;
    j["m"] = m;
    j["any"] = any;
    return j;
}

class ArgReader : public ::testing::Test {
  protected:
    ArgReader() {
        // The readers must stand in the order of echo_all's parameters, since each one supplies
        // the parameter at its position. The same order decides which failure is reported when
        // several arguments are wrong.
        reg.add("get_customers", &echo_all, text("t"), opt_text("ot"), i64("i"), opt_i64("oi"),
                i32("i32"), number("n"), opt_flag("f"), texts("l"), text_map("m"), any("a"));
        reg.add("pc_logout", []() -> Status { return ok(); });
        reg.add("get_settings",
                []() -> Result<std::optional<std::string>> { return std::nullopt; });
    }
    AnswerText run(const char* args) {
        Call c;
        c.name = "get_customers";
        c.args = Json::parse(args);
        // The entry is run straight from the local registry, so neither dispatch_command nor the
        // global registry takes part.
        return reply_text(reg.find("get_customers")->run(c));
    }
    Registry reg;
};

// Holds just the keys that must be present; ot, oi and f are left out. The integer for n is
// deliberate, as a whole number is accepted where f64 is expected.
constexpr const char* kBase = R"({"t":"x","i":-3,"i32":7,"n":1,"l":["a"],"m":{"k":"v"},"a":null})";

TEST_F(ArgReader, ReadsEveryKind) {
    auto a = run(kBase);
    ASSERT_TRUE(a) << a.error();
    // Keys come back sorted, not in the order echo_all sets them, and n returns as 1.0 because it
    // passed through a double.
    EXPECT_EQ(
        *a,
        R"({"any":null,"f":null,"i":-3,"i32":7,"l":["a"],"m":{"k":"v"},"n":1.0,"oi":null,"ot":null,"t":"x"})");
}

// A number of the right kind but out of range is an "invalid value", not an "invalid type":
// 9223372036854775808 is one above the i64 maximum, and 2147483648 one above that of i32.
TEST_F(ArgReader, ReportsOnlyTheFirstFailingArgument) {
    struct Case {
        const char* patch;
        const char* expected;
    } cases[] = {
        {R"({"t":null})",
         "invalid args `t` for command `get_customers`: invalid type: null, expected a string"},
        {R"({"t":5})",
         "invalid args `t` for command `get_customers`: invalid type: integer `5`, expected a "
         "string"},
        {R"({"ot":1})",
         "invalid args `ot` for command `get_customers`: invalid type: integer `1`, expected a "
         "string"},
        {R"({"i":"20"})",
         "invalid args `i` for command `get_customers`: invalid type: string \"20\", expected i64"},
        {R"({"i":20.5})",
         "invalid args `i` for command `get_customers`: invalid type: floating point `20.5`, "
         "expected i64"},
        {R"({"i":9223372036854775808})",
         "invalid args `i` for command `get_customers`: invalid value: integer "
         "`9223372036854775808`, expected i64"},
        {R"({"oi":"1"})",
         "invalid args `oi` for command `get_customers`: invalid type: string \"1\", expected i64"},
        {R"({"i32":2147483648})",
         "invalid args `i32` for command `get_customers`: invalid value: integer `2147483648`, "
         "expected i32"},
        {R"({"n":"0.1"})",
         "invalid args `n` for command `get_customers`: invalid type: string \"0.1\", expected "
         "f64"},
        {R"({"f":1})",
         "invalid args `f` for command `get_customers`: invalid type: integer `1`, expected a "
         "boolean"},
        {R"({"l":"a"})",
         "invalid args `l` for command `get_customers`: invalid type: string \"a\", expected a "
         "sequence"},
        {R"({"m":{"k":1}})",
         "invalid args `m` for command `get_customers`: invalid type: integer `1`, expected a "
         "string"},
        // Two failures: the earlier argument in reading order wins.
        {R"({"i":"x","n":"y"})",
         "invalid args `i` for command `get_customers`: invalid type: string \"x\", expected i64"},
    };
    for (const auto& c : cases) {
        Json args = Json::parse(kBase);
        // Top-level keys are replaced whole or added, so the patch for m leaves only {"k":1}, and
        // the one for ot adds a key the base lacks. Everything else stays valid, which ties the
        // failure to the patched keys.
        args.update(Json::parse(c.patch));
        auto a = run(args.dump().c_str());
        // An unexpected success turns into an "OK: " text that matches no expected message, so
        // error() is read only from a failed answer.
        EXPECT_EQ(a ? "OK: " + *a : a.error(), c.expected) << c.patch;
    }
}

TEST_F(ArgReader, MissingKeysAndAbsentOptionals) {
    struct Case {
        const char* remove;
        const char* expected;
    } cases[] = {
        {"t",
         "invalid args `t` for command `get_customers`: command get_customers missing required key "
         "t"},
        {"i32",
         "invalid args `i32` for command `get_customers`: command get_customers missing required "
         "key i32"},
        {"a",
         "invalid args `a` for command `get_customers`: command get_customers missing required key "
         "a"},
    };
    for (const auto& c : cases) {
        Json args = Json::parse(kBase);
        // Removing a differs from its null in the base: the any reader accepts null as a value but
        // still requires the key.
        args.erase(c.remove);
        auto a = run(args.dump().c_str());
        EXPECT_EQ(a ? "OK" : a.error(), c.expected);
    }
    // Optional keys given as null, and unknown extra keys, are fine.
    Json args = Json::parse(kBase);
    args["ot"] = nullptr;
    args["oi"] = nullptr;
    args["f"] = nullptr;
    args["appHandle"] = 5;
    // If this were taken as a spelling of ot, the integer would be refused, as {"ot":1} is in the
    // test above.
    args["o_t"] = 5;
    EXPECT_TRUE(run(args.dump().c_str()));
}

TEST_F(ArgReader, BytesPayloadAndEmptyAnswers) {
    Call c;
    c.name = "get_customers";
    // With no JSON arguments at all, the first reader fails with the bytes payload text instead of
    // the plain missing key one.
    c.args.reset();
    EXPECT_EQ(reg.find("get_customers")->run(c).error(),
              "invalid args `t` for command `get_customers`: command get_customers expected a "
              "value for key t but "
              "the IPC call used a bytes payload");
    // Neither command has readers, so args can stay as constructed.
    Call none;
    none.name = "pc_logout";
    EXPECT_EQ(*reply_text(reg.find("pc_logout")->run(none)), "null");
    none.name = "get_settings";
    // A successful optional without a value answers null, just like a Status that carries no
    // value.
    EXPECT_EQ(*reply_text(reg.find("get_settings")->run(none)), "null");
}

TEST(Harness, UnknownCommandLine) {
    test::TempDir home;
    // The whole output is compared, so an unknown command must print its one error line and
    // nothing else.
    EXPECT_EQ(test::run_harness(home.path(), {"call", "get_customerz", "{}"}),
              "{\"err\":\"Command get_customerz not found\"}\n");
    // Each input line gets its own answer, in order. The second has no args key and still gets the
    // not-found message, not a complaint about arguments.
    EXPECT_EQ(
        test::run_harness(home.path(), {"lines"},
                          "{\"cmd\":\"nope_nope\",\"args\":{}}\n{\"cmd\":\"Get_customers\"}\n"),
        "{\"err\":\"Command nope_nope not found\"}\n{\"err\":\"Command Get_customers not "
        "found\"}\n");
}

}  // namespace
}  // namespace pos::dispatch
