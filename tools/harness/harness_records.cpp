// `pos-harness records`: the TypeScript shapes of the program's records, written from their
// field lists (core/fields.hpp) so that the UI's types cannot drift from what the commands
// and the LAN send. One interface per record, members in declared order under their wire
// names: a text is string, a number number, a flag boolean, an optional `T | null` (or a
// member that may be absent where its field is omitted(), or where the record is an argument
// that the decoder reads), a list `T[]`, a nested record its interface. ui/src/shell/records.gen.ts is this output; a test compares the two.
#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "commands/ai/ai.hpp"
#include "commands/analytics/analytics.hpp"
#include "commands/appointment/appointment.hpp"
#include "commands/auth/access.hpp"
#include "commands/auth/account_permissions.hpp"
#include "commands/auth/accounts.hpp"
#include "commands/auth/catalogue.hpp"
#include "commands/auth/operation_log.hpp"
#include "commands/auth/roles.hpp"
#include "commands/auth/session.hpp"
#include "commands/backup/backup.hpp"
#include "commands/customer/records.hpp"
#include "commands/employee/records.hpp"
#include "commands/feedback/feedback.hpp"
#include "commands/industry_sync/industry_sync.hpp"
#include "commands/inventory/records.hpp"
#include "commands/marketing/marketing.hpp"
#include "commands/order/records.hpp"
#include "commands/settings/cloud_backup.hpp"
#include "commands/settings/devices.hpp"
#include "commands/settings/settings.hpp"
#include "commands/updater/updater.hpp"
#include "core/fields.hpp"
#include "dispatch/dispatcher.hpp"
#include "harness.hpp"
#include "lan/records.hpp"
#include "platform/update_files.hpp"

namespace pos::harness {

namespace {

// Every record the generator writes, by family, as (namespace, type). The interface takes the
// type's own name; a nested record must be in the list.
#define POS_TS_RECORDS(X)                                                                       \
    X(commands::customer, Customer)                                                            \
    X(commands::customer, CustomerData)                                                        \
    X(commands::customer, CustomerPhotoData)                                                   \
    X(commands::customer, MemberLevelConfigInput)                                              \
    X(commands::customer, MemberLevelConfig)                                                   \
    X(commands::customer, Tag)                                                                 \
    X(commands::customer, CustomerPhoto)                                                       \
    X(commands::customer, CustomerFollowup)                                                    \
    X(commands::customer, MonthlySpending)                                                     \
    X(commands::customer, CustomerInsight)                                                     \
    X(commands::order, Order)                                                                  \
    X(commands::order, OrderItem)                                                              \
    X(commands::order, Payment)                                                                \
    X(commands::order, OrderDetail)                                                            \
    X(commands::order, CreateOrderItemData)                                                    \
    X(commands::order, CreatePaymentData)                                                      \
    X(commands::order, CreateOrderData)                                                        \
    X(commands::order, Coupon)                                                                 \
    X(commands::order, CouponInput)                                                            \
    X(commands::order, PackageCard)                                                            \
    X(commands::order, PackageCardInput)                                                       \
    X(commands::order, PrinterInfo)                                                            \
    X(commands::order, PrintResult)                                                            \
    X(commands::employee, Employee)                                                            \
    X(commands::employee, EmployeeData)                                                        \
    X(commands::employee, Attendance)                                                          \
    X(commands::employee, AttendanceSummary)                                                   \
    X(commands::employee, ServiceCommissionRate)                                               \
    X(commands::employee, CommissionStats)                                                     \
    X(commands::employee, CommissionRecord)                                                    \
    X(commands::employee, EmployeeCommissions)                                                 \
    X(commands::employee, Payroll)                                                             \
    X(commands::employee, PayrollUpdateData)                                                   \
    X(commands::inventory, Product)                                                            \
    X(commands::inventory, ProductData)                                                        \
    X(commands::inventory, ProductCategory)                                                    \
    X(commands::inventory, CategoryData)                                                       \
    X(commands::inventory, StockRecord)                                                        \
    X(commands::inventory, StockAdjustItem)                                                    \
    X(commands::inventory, StockTakingItem)                                                    \
    X(commands::inventory, StockTakingResult)                                                  \
    X(commands::inventory, StockTaking)                                                        \
    X(commands::inventory, InventoryStats)                                                     \
    X(commands::inventory, InventoryAlert)                                                     \
    X(commands::inventory, ServiceConsumable)                                                  \
    X(commands::inventory, ServiceConsumableInput)                                             \
    X(commands::appointment, Appointment)                                                      \
    X(commands::appointment, AppointmentWithDetails)                                           \
    X(commands::appointment, TechnicianSchedule)                                               \
    X(commands::appointment, AppointmentData)                                                  \
    X(commands::appointment, ScheduleEntryData)                                                \
    X(commands::appointment, ScheduleData)                                                     \
    X(commands::analytics, TopService)                                                         \
    X(commands::analytics, HourlyCount)                                                        \
    X(commands::analytics, DashboardStats)                                                     \
    X(commands::analytics, AnalyticsSummary)                                                   \
    X(commands::analytics, TodaySummary)                                                       \
    X(commands::analytics, RevenuePoint)                                                       \
    X(commands::analytics, ServiceRanking)                                                     \
    X(commands::analytics, MemberLevelStats)                                                   \
    X(commands::analytics, TimeSlotStat)                                                       \
    X(commands::analytics, TechnicianPerformance)                                              \
    X(commands::auth, LoginResponse)                                                           \
    X(commands::auth, CurrentUser)                                                             \
    X(commands::auth, OperationLog)                                                            \
    X(commands::auth, AccountPermissions)                                                      \
    X(commands::auth, PermissionItem)                                                          \
    X(commands::auth, PermissionModule)                                                        \
    X(commands::auth, UserAccount)                                                             \
    X(commands::auth, PermissionFlags)                                                         \
    X(commands::auth, ModuleFlags)                                                             \
    X(commands::auth, Role)                                                                    \
    X(commands::settings, ConnectedDevice)                                                     \
    X(commands::settings, MobileAccessAddress)                                                 \
    X(commands::settings, CloudBackupConfig)                                                   \
    X(commands::settings, CloudBackupEntry)                                                    \
    X(commands::settings, StoredCloudConfig)                                                   \
    X(commands::settings, ModuleInfo)                                                          \
    X(commands::settings, ModuleConfig)                                                        \
    X(commands::settings, Notification)                                                        \
    X(commands::ai, IndustryAiConfig)                                                          \
    X(commands::ai, ConversationMessage)                                                       \
    X(commands::ai, AiConversation)                                                            \
    X(commands::ai, AiInsight)                                                                 \
    X(commands::marketing, MarketingTemplate)                                                  \
    X(commands::marketing, MarketingScheduled)                                                 \
    X(commands::backup, BackupInfo)                                                            \
    X(commands::backup, BackupStats)                                                           \
    X(commands::backup, RestoreLoss)                                                           \
    X(commands::feedback, FeedbackResult)                                                      \
    X(commands::industry_sync, IndustrySyncResult)                                             \
    X(commands::industry_sync, IndustryType)                                                   \
    X(commands::updater, UpdateInfo)                                                           \
    X(platform, UpdateInstruction)                                                             \
    X(lan, SignatureUploadResponse)                                                            \
    X(lan, PhotoUploadResponse)                                                                \
    X(lan, SyncPendingResponse)                                                                \
    X(lan, SyncConfirmResponse)                                                                \
    X(lan, OrderLookupResponse)                                                                \
    X(lan, OrderEntryLine)                                                                     \
    X(lan, OrderEntry)                                                                         \
    X(lan, AppointmentEntry)                                                                   \
    X(lan, PhoneAppointment)                                                                   \
    X(lan, PhoneEmployee)                                                                      \
    X(lan, SyncRecord)

template <class T>
inline constexpr std::string_view kRecordName{};

#define POS_TS_NAME(NS, T) \
    template <>            \
    inline constexpr std::string_view kRecordName<NS::T> = #T;
POS_TS_RECORDS(POS_TS_NAME)
#undef POS_TS_NAME

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

template <class T>
struct is_text_map : std::false_type {};
template <class V>
struct is_text_map<std::map<std::string, V>> : std::true_type {};

template <class T>
std::string ts_type();

// A union inside a list needs its parentheses: (string | null)[].
template <class T>
std::string ts_element() {
    std::string t = ts_type<T>();
    return t.find(' ') == std::string::npos ? t : "(" + t + ")";
}

// The JSON kind a member of type T is written as.
template <class T>
std::string ts_type() {
    if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, OJson>)
        return "unknown";
    else if constexpr (std::is_same_v<T, bool>)
        return "boolean";
    else if constexpr (std::is_arithmetic_v<T>)
        return "number";
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return "string";
    else if constexpr (is_optional<T>::value)
        return ts_type<typename T::value_type>() + " | null";
    else if constexpr (is_vector<T>::value)
        return ts_element<typename T::value_type>() + "[]";
    else if constexpr (is_text_map<T>::value)
        return "Record<string, " + ts_type<typename T::mapped_type>() + ">";
    else if constexpr (std::is_same_v<T, commands::auth::RolePermissions>)
        // Written by hand as one object from module id to its flags.
        return "Record<string, PermissionFlags>";
    else {
        static_assert(!kRecordName<T>.empty(), "a nested record is listed in POS_TS_RECORDS");
        return std::string(kRecordName<T>);
    }
}

template <class R>
void write_interface(std::string& out) {
    out += "export interface ";
    out += kRecordName<R>;
    out += " {\n";
    // A record that is decoded (it has a record_name) takes an optional member absent or
    // null, and one with a default absent.
    constexpr bool decoded = requires { R::record_name; };
    for_each_field<R>([&](const auto& f) {
        using M = std::remove_cvref_t<decltype(std::declval<const R&>().*(f.member))>;
        out += "  ";
        out += f.name;
        if constexpr (is_optional<M>::value) {
            // An omitted() optional is left out when absent, never written as null.
            if (f.omit_absent && !decoded) {
                out += "?: " + ts_type<typename M::value_type>() + ";\n";
                return;
            }
        }
        bool may_be_absent = decoded && (is_optional<M>::value || f.has_default);
        out += (may_be_absent ? "?: " : ": ") + ts_type<M>() + ";\n";
    });
    out += "}\n";
}

// A type's name as the source spells it.
std::string type_name(const std::type_info& t) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(t.name());
}

}  // namespace

std::vector<std::string> unlisted_answers() {
#define POS_TS_TYPE(NS, T) std::type_index(typeid(NS::T)),
    const std::set<std::type_index> listed{POS_TS_RECORDS(POS_TS_TYPE)};
#undef POS_TS_TYPE
    const auto& rows = dispatch::registry();
    std::vector<const dispatch::Entry*> entries;
    for (const auto& name : rows.names()) entries.push_back(rows.find(name));
    for (const dispatch::Entry* e : rows.lan_entries())
        if (e->lan->lan_only) entries.push_back(e);
    std::vector<std::string> out;
    for (const dispatch::Entry* e : entries)
        if (e->answers && !listed.count(std::type_index(*e->answers)))
            out.push_back(e->name + " answers " + type_name(*e->answers) +
                          ", which the record list does not hold");
    return out;
}

std::string records_ts() {
    std::string out =
        "// Written by `pos-harness records` from the records' field lists; do not edit.\n"
        "// Rebuild and run `build/pos-harness records > ui/src/shell/records.gen.ts`.\n";
#define POS_TS_WRITE(NS, T) \
    out += "\n";            \
    write_interface<NS::T>(out);
    POS_TS_RECORDS(POS_TS_WRITE)
#undef POS_TS_WRITE
    return out;
}

}  // namespace pos::harness
