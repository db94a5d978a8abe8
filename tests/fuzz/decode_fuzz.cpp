// The strict decoder over every argument record, in both forms (object and array): any JSON
// value gives a record or a failure text, never an exception or a crash.
#include <cstdint>
#include <tuple>

#include "commands/appointment/appointment.hpp"
#include "commands/auth/roles.hpp"
#include "commands/customer/records.hpp"
#include "commands/employee/records.hpp"
#include "commands/inventory/records.hpp"
#include "commands/order/records.hpp"
#include "commands/settings/cloud_backup.hpp"
#include "core/decode.hpp"
#include "fuzz_support.hpp"
#include "platform/update_files.hpp"

namespace {

using namespace pos;

using Records =
    std::tuple<commands::customer::CustomerData, commands::customer::CustomerPhotoData,
               commands::customer::MemberLevelConfigInput, commands::auth::PermissionFlags,
               commands::order::CreateOrderItemData, commands::order::CreatePaymentData,
               commands::order::CreateOrderData, commands::order::CouponInput,
               commands::order::PackageCardInput, commands::employee::EmployeeData,
               commands::employee::PayrollUpdateData, commands::settings::CloudBackupConfig,
               commands::inventory::ProductData, commands::inventory::CategoryData,
               commands::inventory::StockAdjustItem, commands::inventory::ServiceConsumableInput,
               commands::appointment::AppointmentData, commands::appointment::ScheduleEntryData,
               commands::appointment::ScheduleData, platform::UpdateInstruction>;

template <class T>
void decode_one(const Json& v) {
    auto r = decode::decode<T>(v);
    // A failure always says why.
    if (!r) POS_FUZZ_CHECK(!r.error().empty());
    // Lists of records go through the same rules element by element.
    (void)decode::decode<std::vector<T>>(Json::array({v, v}));
    (void)decode::decode<std::optional<T>>(v);
}

template <std::size_t... I>
void decode_nth(std::size_t n, const Json& v, std::index_sequence<I...>) {
    ((n == I ? decode_one<std::tuple_element_t<I, Records>>(v) : void()), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto v = fuzz::json_of(fuzz::text_of(data + 1, size - 1));
    if (!v) return 0;
    constexpr std::size_t count = std::tuple_size_v<Records>;
    decode_nth(data[0] % count, *v, std::make_index_sequence<count>{});
    // The plain types the entries read.
    (void)decode::decode<std::int64_t>(*v);
    (void)decode::decode<double>(*v);
    (void)decode::decode<std::string>(*v);
    (void)decode::decode<std::vector<std::string>>(*v);
    (void)decode::decode<std::map<std::string, std::string>>(*v);
    return 0;
}
