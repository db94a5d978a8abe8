// The registry's argument readers on both roads: the desktop's strict camelCase reading and the
// LAN's lenient snake_case-then-camelCase reading, with the bridge's single-value readers. Any
// argument object gives an answer or a refusal, never an exception or a crash.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/order/records.hpp"
#include "dispatch/registry.hpp"
#include "fuzz_support.hpp"
#include "reading_rows.hpp"

namespace {

using namespace pos;
using namespace pos::dispatch;
using namespace pos::dispatch::lan_read;

// The reader tests' rows, and a real record with nested lists.
const Registry& rows() {
    static const Registry reg = [] {
        Registry r;
        test::add_reading_rows(r);
        r.add(
             "create_order",
             [](commands::order::CreateOrderData d) -> Result<OJson> {
                 return OJson{{"items", d.items.size()}};
             },
             record<commands::order::CreateOrderData>("data"))
            .lan(LanReply::value);
        return r;
    }();
    return reg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto args = fuzz::json_of(fuzz::text_of(data, size));
    if (!args) return 0;
    for (const char* name :
         {"get_customers", "delete_customer_photo", "create_customer", "create_order"}) {
        const Entry* e = rows().find(name);
        POS_FUZZ_CHECK(e != nullptr);
        for (Road road : {Road::desktop, Road::lan}) {
            Call call;
            call.name = name;
            call.args = *args;
            call.caller.road = road;
            if (road == Road::desktop || !e->lan) {
                auto answer = e->run(call);
                // The desktop sends the answer as JSON text.
                if (answer) (void)answer->dump();
            } else {
                auto reply = run_lan(*e, call);
                if (reply) POS_FUZZ_CHECK(reply->status >= 200 && reply->status < 600);
            }
        }
    }
    if (args->is_object()) {
        for (const auto& [key, value] : args->items()) {
            (void)arg_string(&value);
            (void)arg_i64(&value);
            (void)arg_f64(&value);
            (void)arg_string_map(&value);
        }
    }
    return 0;
}
