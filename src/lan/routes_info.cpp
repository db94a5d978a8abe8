// Discovery, module configuration and health: open to every caller on the network.
#include "commands/settings/settings.hpp"
#include "db/store.hpp"
#include "lan/routes.hpp"
#include "lan/server.hpp"

namespace pos::lan {

HttpReply handle_health(RouteCtx&) {
    return text_reply(200, "OK");
}

// What a device needs to find the store: no version, which would only tell anyone on the shop's
// Wi-Fi which weaknesses to try.
HttpReply handle_discovery(RouteCtx& ctx) {
    OJson j;
    j["service"] = "HarlunAI";
    j["store_name"] = query_store_name_setting();
    j["api_port"] = ctx.state.port;
    j["features"] = {"signature", "photo", "order_query", "sync"};
    return json_reply(j);
}

// The store's name and logo, for the header and the receipt of every session: staff who may
// not read the store's settings still see whose shop they work in. Nothing else of the
// settings is answered here.
HttpReply handle_store_brand(RouteCtx&) {
    OJson j;
    j["store_name"] = commands::settings::get_setting("store_name").value_or("");
    j["store_logo"] = commands::settings::get_setting("store_logo").value_or("");
    return json_reply(j);
}

HttpReply handle_config_modules(RouteCtx&) {
    auto c = POS_TRY_API(api_status(commands::settings::get_module_config(), 500));
    OJson j;
    j["success"] = true;
    j["modules"] = c.modules;
    j["store_name"] = c.store_name;
    j["mobile_access_enabled"] = c.mobile_access_enabled;
    j["mobile_phone_modules"] = c.mobile_phone_modules;
    j["mobile_tablet_modules"] = c.mobile_tablet_modules;
    j["mobile_theme"] = c.mobile_theme;
    return json_reply(j);
}

}  // namespace pos::lan
