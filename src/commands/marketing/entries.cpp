// Desktop command entries of the marketing family. The AI calls run as tasks (see the command
// table); templates and the post plan run in place.
#include "commands/ai/ai.hpp"
#include "commands/marketing/marketing.hpp"
#include "dispatch/registry.hpp"

namespace pos::commands::marketing {

// Binds command names to the marketing functions and lists, for each, the request fields that
// become its parameters. The fields go in by position, so their order must follow the function's
// signature; many are optional texts, and two swapped ones would still compile. The chained calls
// after an entry set how it is run and answered: the AI functions are marked as tasks, and the
// ones offered on the LAN also name a reply form and a key. The template and schedule entries at
// the end carry no such settings.
void register_entries(dispatch::Registry& r) {
    using namespace dispatch;
    // On the LAN the AI rows wait on the slow pool; the device's three never-read arguments
    // are not taken from it.
    const auto data = LanReply::data_only("data", LanReply::Fail::err);
    // The default applies before the generator sees the type, so a request without contentType is
    // written as a moments post and not by the generic branch.
    r.add("ai_generate_marketing_content", &ai_generate_marketing_content,
          text("contentType").or_default("moments"), opt_text("style"), opt_text("relatedItem"),
          opt_text("length"), opt_text("occasion"), opt_text("customPrompt"),
          opt_texts("platforms").lan_unread(), opt_flag("generateVariations").lan_unread(),
          opt_text("scriptMode"), opt_text("hookType"), opt_text("videoDuration"),
          opt_text("scriptOutline"), opt_text("titleInput"), opt_flag("optimizeTitle").lan_unread(),
          opt_text("formatType"), opt_text("articleType"), opt_text("articleOutline"),
          opt_text("ctaType"), opt_text("ctaText"))
        .lan(data)
        .lan_slow()
        .task()
        .key("ai.sales_marketing")
        .reads();
    // Differs from its neighbours: the function belongs to the ai namespace, the reply field is
    // "content" instead of "data", and the entry is marked neither as a task nor for the slow
    // pool.
    r.add("generate_marketing_plan", &ai::generate_marketing_plan)
        .lan(LanReply::data_only("content", LanReply::Fail::err))
        .key("ai.sales_marketing")
        .reads();
    // Needs the "customer" rule besides the key, as the birthday message does; both take a
    // customerId.
    r.add("ai_sales_scripts", &ai_sales_scripts, text("customerId"), text("dilemma"),
          opt_text("targetProductId"), opt_text("tone"), opt_text("scenario"))
        .lan(data)
        .lan_slow()
        .rule("customer")
        .task()
        .key("ai.sales_marketing")
        .reads();
    r.add("get_marketing_suggestions", &get_marketing_suggestions)
        .lan(data)
        .lan_slow()
        .task()
        .key("ai.sales_marketing")
        .reads();
    // The device sends "customer_id" and "template_type" only.
    r.add("generate_birthday_message", &generate_birthday_message,
          text("customerId").lan_keys("customer_id"),
          text("templateType").lan_keys("template_type").or_default("friendly"))
        .lan(LanReply::with_data("data", LanReply::Fail::fail))
        .lan_slow()
        .rule("customer")
        .task()
        .key("ai.sales_marketing")
        .reads();

    // This entry and the next three are the commands of ai_frame.cpp. They run as tasks but set no
    // LAN reply, key or rule.
    r.add("ai_generate_seasonal_campaign", &ai_generate_seasonal_campaign, text("season"),
          text("campaignName"), opt_text("discountInfo"), opt_text("dateRange"),
          opt_text("platform"), opt_text("style"))
        .task();
    // The items are passed on as raw JSON values, so their shape is not described here; the prompt
    // prints them as they are.
    r.add("ai_batch_generate_marketing", &ai_batch_generate_marketing, list<Json>("items"),
          opt_text("sharedStyle"), opt_text("platform"))
        .task();
    // Source comes before target, as in the function; both are plain required texts, so nothing
    // but this order tells them apart.
    r.add("ai_adapt_content_for_platform", &ai_adapt_content_for_platform, text("content"),
          text("sourcePlatform"), text("targetPlatform"), opt_text("style"))
        .task();
    r.add("ai_generate_image_prompt", &ai_generate_image_prompt, text("content"),
          opt_text("platform"), opt_text("style"))
        .task();

    r.add("list_marketing_templates", &list_marketing_templates, opt_text("industryType"),
          opt_text("category"));
    // The optional platform sits between required fields because the list follows the parameter
    // order, not the required ones first.
    r.add("create_marketing_template", &create_marketing_template, text("name"), text("category"),
          text("industryType"), opt_text("platform"), text("content"), opt_text("variables"),
          opt_text("styleTags"), opt_text("imagePromptHint"));
    // The id is a parameter of its own and the edit struct is the second one, so a new editable
    // field belongs in the struct and not in this list.
    r.add("update_marketing_template", &update_marketing_template, text("id"),
          flat<MarketingTemplateEdit>());
    r.add("delete_marketing_template", &delete_marketing_template, text("id"));
    r.add("increment_template_usage", &increment_template_usage, text("id"));

    r.add("list_marketing_scheduled", &list_marketing_scheduled, opt_text("status"),
          opt_text("dateFrom"), opt_text("dateTo"));
    // Only the content is required; the eight fields after it may be absent.
    r.add("create_marketing_scheduled", &create_marketing_scheduled, text("content"),
          opt_text("platform"), opt_text("category"), opt_text("status"), opt_text("scheduledAt"),
          opt_text("hashtags"), opt_text("style"), opt_text("relatedItem"), opt_text("notes"));
    r.add("update_marketing_scheduled", &update_marketing_scheduled, text("id"),
          flat<MarketingScheduledEdit>());
    r.add("delete_marketing_scheduled", &delete_marketing_scheduled, text("id"));
    // Takes just the id; the request does not carry the wanted state.
    r.add("toggle_scheduled_favorite", &toggle_scheduled_favorite, text("id"));
}

}  // namespace pos::commands::marketing
