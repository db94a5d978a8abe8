// The one appointment list of every road: each filter under each scope keeps the appointments
// it should, in the list's order.
#include <gtest/gtest.h>

#include "appointment_fixture.hpp"
#include "column_texts.hpp"
#include "commands/appointment/list.hpp"

namespace pos::test {
namespace {

using commands::appointment::AppointmentFilter;
using commands::appointment::AppointmentScope;

// The rows go in out of time order: by appointment time they run a4, a1, a5, a2, a3, so an
// expected text checks the sorting as well as the filter. A changed row shifts several of the
// expected texts below.
class AppointmentListQuery : public AppointmentStore {
  protected:
    void SetUp() override {
        AppointmentStore::SetUp();
        put_appointment("a1", "t1", "2025-03-01 09:00:00");
        put_appointment("a2", "t2", "2025-03-01 23:59:59", 60, "confirmed");
        put_appointment("a3", "t1", "2025-03-02 00:00:00", 60, "completed", "c2");
        put_appointment("a4", "", "2025-02-28 18:00:00");
        // This time has no seconds, yet it must still sort between 09:00:00 and 23:59:59 and count
        // as part of its day.
        put_appointment("a5", "t1", "2025-03-01 14:00", 30, "confirmed");
    }

    // The query's head selects the id alone and names the table `a`; select_appointments adds the
    // filter to it. The ids come back as one text, separated by spaces in row order.
    std::string ids(const AppointmentFilter& filter) {
        auto c = conn();
        auto st = commands::appointment::select_appointments(c, "SELECT a.id FROM appointments a",
                                                             filter);
        return first_column_texts(st);
    }
};

TEST_F(AppointmentListQuery, FiltersUnderEveryScope) {
    const AppointmentScope all{};
    const AppointmentScope own_t1{.all = false, .technician_id = "t1"};
    // A restricted scope with no technician must match nothing, not even a4, which was put without
    // one.
    const AppointmentScope own_nobody{.all = false};
    struct Case {
        const char* what;
        AppointmentFilter filter;
        const char* expected;
    } cases[] = {
        {"earliest first", {.scope = all}, "a4 a1 a5 a2 a3"},
        {"newest first", {.scope = all, .newest_first = true}, "a3 a2 a5 a1 a4"},
        {"own", {.scope = own_t1}, "a1 a5 a3"},
        {"own without an employee sees none", {.scope = own_nobody}, ""},
        {"a day, its last second included and the next midnight not",
         {.scope = all, .day = "2025-03-01"},
         "a1 a5 a2"},
        {"a day in scope, newest first",
         {.scope = own_t1, .day = "2025-03-01", .newest_first = true},
         "a5 a1"},
        {"a day that is not canonical is a prefix",
         {.scope = all, .day = "2025-03"},
         "a1 a5 a2 a3"},
        {"a technician", {.scope = all, .technician_id = "t2"}, "a2"},
        {"another technician than the own one", {.scope = own_t1, .technician_id = "t2"}, ""},
        {"a status", {.scope = all, .status = "confirmed"}, "a5 a2"},
        {"a day and a status", {.scope = all, .day = "2025-03-01", .status = "pending"}, "a1"},
        {"one appointment", {.scope = all, .id = "a2"}, "a2"},
        {"one appointment out of scope", {.scope = own_t1, .id = "a2"}, ""},
        {"a page",
         {.scope = all, .newest_first = true, .limit = {.per_page = 2, .offset = 1}},
         "a2 a5"},
        {"a negative offset is the first page",
         {.scope = all, .limit = {.per_page = 2, .offset = -2}},
         "a4 a1"},
        {"an empty page", {.scope = all, .limit = {.per_page = 0}}, ""},
        {"the first few", {.scope = own_t1, .newest_first = true, .limit = {.first = 2}}, "a3 a5"},
    };
    // For the page case, newest first gives a3 a2 a5 a1 a4; offset 1 skips a3 and two per page
    // leaves a2 a5.
    for (const auto& c : cases) EXPECT_EQ(ids(c.filter), c.expected) << c.what;
}

TEST_F(AppointmentListQuery, OneAppointmentIsVisibleOnlyInItsScope) {
    auto c = conn();
    using commands::appointment::appointment_visible;
    // The braces give the default scope, which is unrestricted: t2's a2 is visible through it.
    EXPECT_TRUE(appointment_visible(c, {}, "a2"));
    EXPECT_FALSE(appointment_visible(c, {}, "no-such-appointment"));
    EXPECT_TRUE(appointment_visible(c, {.all = false, .technician_id = "t1"}, "a3"));
    EXPECT_FALSE(appointment_visible(c, {.all = false, .technician_id = "t1"}, "a2"));
    // Neither the scope nor a4 names a technician, and two missing technicians must not count as a
    // match.
    EXPECT_FALSE(appointment_visible(c, {.all = false}, "a4"));
}

}  // namespace
}  // namespace pos::test
