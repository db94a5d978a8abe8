// The printer list and the test receipt: a sample text built from the store and printer
// settings, shown in the page and saved to a file the user picks. Nothing is sent to a printer.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "commands/order/order.hpp"
#include "commands/settings/settings.hpp"
#include "core/clock.hpp"
#include "core/text.hpp"
#include "db/store.hpp"
#include "platform/printers.hpp"

namespace pos::commands::order {

namespace {

// Centred in `width` characters (code points), the smaller half of the padding on the left;
// never cut.
std::string centred(const std::string& s, std::size_t width) {
    std::size_t n = utf8_char_count(s);
    if (n >= width) return s;
    std::size_t pad = width - n;
    return std::string(pad / 2, ' ') + s + std::string(pad - pad / 2, ' ');
}

std::string printer_display_name(const std::string& model) {
    if (model == "gp58") return "佳博 GP-58MBIII";
    if (model == "xp58") return "芯烨 XP-58IIH";
    if (model == "tm88") return "爱普生 TM-T88VI";
    if (model == "xp80c") return "芯烨 XP-80C";
    if (model.empty()) return "未选择";
    return model;
}

}  // namespace

Result<std::vector<PrinterInfo>> list_printers() {
    std::vector<PrinterInfo> out;
    for (auto& p : platform::enumerate_system_printers())
        out.push_back({std::move(p.name), p.is_default});
    return out;
}

Result<PrintResult> test_print() {
    // The store must be reachable; each setting is then read on its own, its default standing in
    // for a missing one.
    POS_TRY(db::get_connection());
    std::string store_name = settings::get_setting("store_name").value_or("美业门店");
    std::string address = settings::get_setting("store_address").value_or("");
    std::string phone = settings::get_setting("store_phone").value_or("");
    std::string paper_width = settings::get_setting("paper_width").value_or("80mm");
    std::string model = settings::get_setting("printer_model").value_or("");
    std::string now = now_text();

    bool narrow = paper_width == "58mm";
    std::string sep(narrow ? 32 : 48, '-');
    std::string c;
    c += std::string(narrow ? 8 : 14, ' ') + "\n";
    c += (narrow ? store_name : centred(store_name, 48)) + "\n";
    if (!address.empty()) c += address + "\n";
    if (!phone.empty()) c += phone + "\n";
    c += "\n";
    c += sep + "\n";
    c += "          ** 测试打印 **\n";
    c += sep + "\n";
    c += "项目              数量    金额\n";
    c += "面部护理           1     ¥298.00\n";
    c += "精华液             1     ¥168.00\n";
    c += sep + "\n";
    c += "合计：                    ¥466.00\n";
    c += "优惠：                     ¥0.00\n";
    c += sep + "\n";
    c += "应收：                    ¥466.00\n";
    c += "支付方式：微信支付\n";
    c += sep + "\n";
    c += now + "\n";
    c += "收银员：管理员\n";
    c += sep + "\n";
    c += "      谢谢惠顾，欢迎再次光临！\n";

    PrintResult r;
    r.success = true;
    r.message = "测试内容已生成（" + printer_display_name(model) + " / " + paper_width +
                "纸宽）。实际打印需连接打印机后使用。";
    r.content = std::move(c);
    return r;
}

Result<std::string> save_test_print(AppHandle& app, std::string content) {
    SaveChoice choice = app.save_dialog("", "test_receipt.txt", {{"Text", {"txt"}}});
    if (choice.cancelled()) return fail("用户取消了保存");
    if (!choice.path) return fail("无效路径");
    std::ofstream f(*choice.path, std::ios::binary | std::ios::trunc);
    if (f) f.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (f) f.close();
    if (!f) return fail("保存失败: " + std::string(std::strerror(errno)));
    return choice.path->string();
}

}  // namespace pos::commands::order
