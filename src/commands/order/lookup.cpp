// The order list, the order lookup and the customers' signature images of orders.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands/order/list.hpp"
#include "commands/order/order.hpp"
#include "commands/order/rows.hpp"
#include "core/base64.hpp"
#include "db/store.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"

namespace pos::commands::order {

namespace fs = std::filesystem;

// For order "A1", "A1.png" and "A1_2.png" match, while "A12.png" does not: the character after the
// id is "2", not "_". The length tests run first, so the index after the id is always inside the
// name.
bool is_signature_file_of(std::string_view file_name, std::string_view order_id) {
    if (order_id.empty()) return false;
    if (!file_name.ends_with(".png")) return false;
    if (file_name.size() == order_id.size() + 4) return file_name.starts_with(order_id);
    return file_name.size() > order_id.size() + 4 && file_name.starts_with(order_id) &&
           file_name[order_id.size()] == '_';
}

Result<fs::path> signature_dir() {
    auto data = POS_TRY(platform::ensure_data_dir());
    return data / "signatures";
}

namespace {

// The folder the signature flag looks in: the data directory's, else the host's.
fs::path flag_dir(AppHandle& app) {
    auto dir = signature_dir();
    // The fallback serves the flag alone; get_signature_base64 reports the error of signature_dir
    // instead.
    return dir ? *dir : app.app_config_dir() / "signatures";
}

// The file names of a folder; nothing when it is missing or cannot be listed.
std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // The error_code form of increment doesn't throw; a failure midway ends the loop and the names
    // read so far are kept.
    for (; !ec && it != end; it.increment(ec)) out.push_back(it->path().filename().string());
    return out;
}

// Takes a listing already read, so get_orders can test a whole page of orders against one pass
// over the folder.
bool any_signature(const std::vector<std::string>& names, const std::string& order_id) {
    for (const auto& n : names)
        if (is_signature_file_of(n, order_id)) return true;
    return false;
}

}  // namespace

bool order_has_signature(AppHandle& app, const std::string& order_id) {
    // Reads the folder anew on each call, which suits a single order but not a loop over many.
    return any_signature(file_names(flag_dir(app)), order_id);
}

std::size_t count_signature_files(const fs::path& dir, std::string_view order_id) {
    std::size_t n = 0;
    for (const auto& name : file_names(dir))
        if (is_signature_file_of(name, order_id)) ++n;
    return n;
}

Result<std::optional<fs::path>> newest_signature_file(const fs::path& dir,
                                                      std::string_view order_id) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // A folder that cannot be opened is an error here, a missing one included, whereas file_names
    // answers with an empty list.
    if (ec) return fail(ec.message());
    std::optional<fs::path> newest;
    auto newest_time =
        std::chrono::system_clock::time_point{};  // never keeps one at or before 1970
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        if (!is_signature_file_of(it->path().filename().string(), order_id)) continue;
        // Only a file of the folder itself: a link could name any file of the machine.
        std::error_code sec;
        // symlink_status looks at the entry itself, where status would follow the link to its
        // target. If it fails, the type is not regular and the file is skipped too.
        if (it->symlink_status(sec).type() != fs::file_type::regular) continue;
        std::error_code tec;
        auto t = fs::last_write_time(it->path(), tec);
        if (tec) continue;
        // File times count on their own clock, so they are converted to system time, in its own
        // duration, before they can be compared with newest_time.
        auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(t));
        // Of two files with the same time the first one met stays, and directory order is
        // unspecified.
        if (sys > newest_time) {
            newest_time = sys;
            newest = it->path();
        }
    }
    return newest;
}

Result<std::optional<std::string>> get_signature_base64(std::string order_id) {
    if (order_id.empty()) return fail("无效的订单ID");
    auto dir = signature_dir();
    if (!dir) return fail("无法获取应用目录: " + dir.error());
    std::error_code ec;
    // A missing folder means no signature has been found, so the answer is an empty value; without
    // this test newest_signature_file would turn it into an error.
    if (!fs::exists(*dir, ec)) return std::optional<std::string>{};
    auto newest = newest_signature_file(*dir, order_id);
    if (!newest) return fail("无法读取签名目录: " + newest.error());
    // The outer Result tells whether the folder could be read, the inner optional whether a file
    // matched.
    if (!*newest) return std::optional<std::string>{};
    auto bytes = POS_TRY_CTX(platform::read_file_bytes(**newest), "无法读取签名文件: ");
    return std::optional<std::string>("data:image/png;base64," + base64_encode(bytes));
}

Result<PaginatedResponse<OrderDetail>> get_orders(AppHandle& app, std::optional<std::int64_t> page,
                                                  std::optional<std::int64_t> per_page,
                                                  std::optional<std::string> customer_id,
                                                  std::optional<std::string> date_range) {
    auto conn = POS_TRY(db::get_connection());
    Paging paging = make_paging(page, per_page);
    OrderFilter filter{.customer_id = std::move(customer_id),
                       .limit = {.per_page = paging.per_page, .offset = paging.offset()}};
    // A text that doesn't split into two parts leaves days unset, so the list is then not limited
    // by date.
    if (date_range) filter.days = split_day_range(*date_range);
    // The count ignores the limit: with 45 matching orders and 20 per page, total is 45 while rows
    // holds at most 20.
    auto total = POS_TRY(count_orders(conn, filter));
    auto st = POS_TRY(select_orders(conn, "o.*, c.name as customer_name", filter));
    auto rows = POS_TRY_CTX(st.collect(map_order_row), kOrderListTexts.collect);

    // The signatures folder is listed once for the whole page.
    auto signatures = rows.empty() ? std::vector<std::string>{} : file_names(flag_dir(app));
    std::vector<OrderDetail> data;
    data.reserve(rows.size());
    for (auto& [order, name] : rows) {
        OrderDetail d;
        // A failure to load the items or payments of one order fails the whole page.
        d.items = POS_TRY(load_order_items(conn, order.id));
        d.payments = POS_TRY(load_order_payments(conn, order.id));
        d.has_signature = any_signature(signatures, order.id);
        d.created_by_name = creator_name(conn, order.created_by);
        d.customer_name = std::move(name);
        // Moved last, because the lines above still read the order's id and created_by.
        d.order = std::move(order);
        data.push_back(std::move(d));
    }
    return PaginatedResponse<OrderDetail>::make(std::move(data), total, paging);
}

Result<OrderDetail> get_order(AppHandle& app, std::string id) {
    auto conn = POS_TRY(db::get_connection());
    auto d = POS_TRY(load_order_detail(conn, id));
    d.has_signature = order_has_signature(app, id);
    return d;
}

}  // namespace pos::commands::order
