// gen_store: fills a store that the program itself creates with a large, reproducible body of
// rows for the benchmarks: employees and attendance, the catalogue, customers (members with
// levels, balances and birthdays), orders with lines, payments, coupon uses and stock ledger
// rows, and appointments. Every row goes in through bound statements in large transactions,
// and every CHECK and foreign key of the schema holds.
//
//   gen_store --home DIR [--seed N] [--now "YYYY-MM-DD HH:MM:SS"] [--customers N]
//             [--orders N] [--appointments N] [--employees N] [--products N]
//             [--filler-mb N] [--ledger-rows N] [--till]
//
// The store is HOME/.harlun-pos/harlunai.db, created by the program's own set-up when missing.
// The present is fixed by --now (default 2025-06-15 15:00:00) so that today has orders: run
// the benchmark with HARLUN_NOW set to the same text. --ledger-rows adds stock movements of
// the last year beyond those of the orders (the stock ledger benchmarks); --till adds the
// catalogue the checkout benchmark sells (till.hpp).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "db/init.hpp"
#include "db/sqlite.hpp"
#include "db/store.hpp"
#include "security/password.hpp"
#include "till.hpp"

namespace {

using pos::DateTime;
using pos::db::Connection;
using pos::db::Statement;

// The defaults build a large store. Main writes each option it reads straight into this struct and
// checks only the customer, employee and product counts. An order, appointment or ledger count of
// 0 is fine, because the loop for it then does not run.
struct Options {
    std::string home;
    std::uint64_t seed = 42;
    std::string now = "2025-06-15 15:00:00";
    std::int64_t customers = 200000;
    std::int64_t orders = 2000000;
    std::int64_t appointments = 1000000;
    std::int64_t employees = 40;
    std::int64_t products = 120;
    // Grows the file to at least this many MiB with filler rows in the operation log (the
    // backup benchmark's large store); 0 adds none.
    std::int64_t filler_mb = 0;
    // Stock movements (in, out, return) of goods and consumables over the year before now.
    std::int64_t ledger_rows = 0;
    // The one option without a value; the argument loop in main treats it apart.
    bool till = false;
};

// A reproducible source: the engine's raw output only, no library distribution.
class Dice {
  public:
    // The C++ standard fixes the output of mt19937_64 for a given seed but leaves the algorithms
    // of its distributions to each library, so drawing from the raw engine gives the same rows
    // with any standard library.
    explicit Dice(std::uint64_t seed) : engine_(seed) {}
    // Returns 0 to n - 1 and needs n of at least 1: zero would divide by zero. Each call moves the
    // engine one step, so the number and order of calls decide all later draws of the same stream.
    std::int64_t below(std::int64_t n) { return static_cast<std::int64_t>(engine_() % n); }
    // Takes parts per thousand, not percent: chance(50) is true for about one draw in twenty. It
    // uses up a draw whatever the answer.
    bool chance(int per_mille) { return below(1000) < per_mille; }
    // Whole amounts with both ends included: money(50, 800) draws below(751) and so gives 50 to
    // 800. Whole prices keep the sums of order lines exact in a double.
    double money(int low, int high) { return static_cast<double>(low + below(high - low + 1)); }

  private:
    std::mt19937_64 engine_;
};

const char* kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴",
                           "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "罗"};
const char* kGiven[] = {"小美", "丽",   "婷",   "静",   "芳",   "娜",   "敏",   "雪",   "佳",
                        "欣",   "晓燕", "秀英", "玉兰", "海燕", "春梅", "子涵", "雨萱", "思琪"};
const char* kLevels[] = {"normal", "silver", "gold", "platinum", "diamond"};
// Goes with kLevels by position and must add up to 1000, as the customer loop walks it with a roll
// of 0 to 999.
const int kLevelShare[] = {600, 200, 120, 60, 20};  // per mille
const char* kMethods[] = {"cash", "wechat", "alipay", "card", "balance"};
const char* kServiceCategories[] = {"面部护理", "身体护理", "美甲", "美睫", "头疗"};

// Takes two draws. Twenty surnames and eighteen given names make 360 pairs, so many customers
// share a name; only the ids tell them apart.
std::string name_of(Dice& d) {
    return std::string(kSurnames[d.below(std::size(kSurnames))]) +
           kGiven[d.below(std::size(kGiven))];
}

// Ends the program with status 1 on failure. std::exit does not destroy local objects, so the open
// Batch does not commit: its rows are lost, while batches committed before it stay in the store.
void check(const pos::Status& s, const char* what) {
    if (!s) {
        std::fprintf(stderr, "gen_store: %s: %s\n", what, s.error().c_str());
        std::exit(1);
    }
}
// The same for calls that return a value: it moves the value out to the caller, so a connection or
// a prepared statement can be opened and checked in one expression.
template <class T>
T check(pos::Result<T> r, const char* what) {
    if (!r) {
        std::fprintf(stderr, "gen_store: %s: %s\n", what, r.error().c_str());
        std::exit(1);
    }
    return std::move(*r);
}

// Runs a prepared statement once with new values, given in the order of the placeholders ?1, ?2
// and so on. The reset comes first because SQLite refuses to bind to a statement that has been
// stepped and not reset. A placeholder that appears twice in the SQL still takes one value.
void insert(Statement& st, std::initializer_list<pos::db::Param> values, const char* what) {
    st.reset();
    check(st.bind(values), what);
    check(st.run(), what);
}

// Commits every `every` rows so that no transaction grows without bound.
class Batch {
  public:
    // Opens a transaction at once. SQLite does not nest BEGIN, so two Batches must not live on one
    // connection at the same time; that is why each section of main has its own block, whose end
    // commits before the next section begins.
    Batch(Connection& c, std::int64_t every) : c_(c), every_(every) {
        check(c_.exec("BEGIN"), "begin");
    }
    // Call it once after each unit that must stay whole. What is counted is calls, not rows: the
    // order loop calls it once per order, so an order and its lines are never split between two
    // transactions.
    void tick() {
        if (++n_ % every_ == 0) {
            check(c_.exec("COMMIT"), "commit");
            check(c_.exec("BEGIN"), "begin");
        }
    }
    // Commits the rows since the last full batch. If the count was an exact multiple of every_,
    // this closes an empty transaction.
    ~Batch() { (void)c_.exec("COMMIT"); }

  private:
    // Held by reference, so the connection must outlive the Batch.
    Connection& c_;
    std::int64_t every_, n_ = 0;
};

struct Product {
    std::string id, name, type;
    double price;
};

// A moment in business hours (09:00 to 20:59) of the day `days_back` before now, never after
// now.
DateTime business_time(Dice& d, const DateTime& now, std::int64_t days_back) {
    // Takes the date of the day wanted and sets the clock to 09:00, then adds up to 43,199
    // seconds, which ends at 20:59:59.
    DateTime day = now.plus_days(-days_back);
    day.hour = 9;
    day.minute = 0;
    day.second = 0;
    DateTime t = day.plus_seconds(d.below(12 * 3600));
    // Only the day of now itself can get here. With now at 15:00 the second draw spans the 21,600
    // seconds since 09:00. With now before 09:00 the difference is negative, the max makes it 1,
    // and the draw gives 09:00, still too late; the last test then puts the time at now.
    if (t > now)
        t = day.plus_seconds(
            d.below(std::max<std::int64_t>(1, now.to_seconds() - day.to_seconds())));
    if (t > now) t = now;
    return t;
}

// Most orders come from a tenth of the customers.
std::int64_t pick_customer(Dice& d, std::int64_t customers) {
    // The hot customers are those with the lowest numbers: 0 to 19,999 of 200,000. They get 80% of
    // the picks directly and a tenth of the other 20%, about 82% in all. The max keeps one hot
    // customer when there are fewer than ten.
    std::int64_t hot = std::max<std::int64_t>(1, customers / 10);
    return d.chance(800) ? d.below(hot) : d.below(customers);
}

}  // namespace

// Fills the tables in the order their references need: employees, products, customers and coupons
// come before the orders and appointments that name them. Later sections build those ids again
// from a number with the same format text, such as gen-cus- and seven digits, so a format must
// change everywhere at once. Bad arguments return 2; a failed database step exits with 1.
int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--till") {
            o.till = true;
            // Steps back one so that the loop's step of two moves on by a single argument. As this
            // branch comes before the test for a missing value, --till may also stand last.
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "gen_store: %s needs a value\n", k.c_str());
            return 2;
        }
        std::string v = argv[i + 1];
        if (k == "--home")
            o.home = v;
        else if (k == "--seed")
            o.seed = std::stoull(v);
        else if (k == "--now")
            o.now = v;
        else if (k == "--customers")
            o.customers = std::stoll(v);
        else if (k == "--orders")
            o.orders = std::stoll(v);
        else if (k == "--appointments")
            o.appointments = std::stoll(v);
        else if (k == "--employees")
            o.employees = std::stoll(v);
        else if (k == "--products")
            o.products = std::stoll(v);
        else if (k == "--filler-mb")
            o.filler_mb = std::stoll(v);
        else if (k == "--ledger-rows")
            o.ledger_rows = std::stoll(v);
        else {
            std::fprintf(stderr, "gen_store: unknown option %s\n", k.c_str());
            return 2;
        }
    }
    // These minimums keep the later draws from a range of zero. Four products, for example, give
    // two services, one good and one package, so none of the lists the orders draw from is empty.
    if (o.home.empty() || o.customers < 1 || o.employees < 1 || o.products < 4) {
        std::fprintf(stderr, "usage: gen_store --home DIR [--seed N] [--now TIME] ...\n");
        return 2;
    }
    ::setenv("HOME", o.home.c_str(), 1);
    ::unsetenv("USERPROFILE");
    const DateTime now = check(pos::parse_datetime(o.now, "%Y-%m-%d %H:%M:%S"), "--now");
    // Set before the set-up runs, so that whatever it reads from the program's clock is the same
    // moment the generated rows count back from.
    pos::set_fixed_now(now);
    check(pos::db::init_db(pos::security::hash_password), "set-up");

    auto file = check(pos::db::store_path(), "store path");
    Connection c = check(Connection::open(file), "open");
    // SQLite ignores foreign_keys inside a transaction, so this must run before the first Batch.
    // With synchronous off, SQLite does not wait for the disk: much faster, but a power cut during
    // the run can damage the file. A negative cache size is in KiB, here 256 MiB.
    check(c.exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; "
                 "PRAGMA synchronous = OFF; PRAGMA cache_size = -262144;"),
          "pragmas");
    // Employees, products, customers, orders and appointments share this stream in turn. One more
    // draw, or another count for an earlier section, changes the rows that follow, so new data
    // should draw from a stream of its own, as the ledger moves do.
    Dice d(o.seed);
    // Birthdays, genders and coupon uses draw from a second stream, so that the rows the first
    // stream makes stay those of earlier versions for the same seed.
    Dice more(o.seed * 7919 + 1);
    const std::string stamp = now.text();

    // Employees: most of them technicians; their attendance of the last 90 days.
    std::vector<std::string> technicians;
    {
        Batch b(c, 10000);
        auto emp = check(c.prepare("INSERT INTO employees (id, name, phone, role, hire_date, "
                                   "base_salary, commission_rate, status, created_at, "
                                   "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0.1, 'active', "
                                   "?7, ?7)"),
                         "employees");
        auto att = check(c.prepare("INSERT INTO attendance (id, employee_id, date, "
                                   "check_in_time, check_out_time, status, work_hours, "
                                   "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
                         "attendance");
        // Repeated entries set the weights: 8 of the 13 are normal and each other status has one.
        const char* statuses[] = {"normal", "normal",      "normal",  "normal", "normal",
                                  "normal", "normal",      "normal",  "late",   "leave",
                                  "absent", "early_leave", "overtime"};
        for (std::int64_t i = 0; i < o.employees; ++i) {
            std::string id = fmt::format("gen-emp-{:03}", i);
            // Numbers 0 and 1 are managers, 2 and 3 receptionists and the rest technicians: 36 of
            // the default 40.
            const char* role = i < 2 ? "manager" : i < 4 ? "receptionist" : "technician";
            if (std::string_view(role) == "technician") technicians.push_back(id);
            insert(emp,
                   {id, name_of(d), fmt::format("139{:08}", i), role, "2023-01-01",
                    d.money(3000, 8000), stamp},
                   "employee");
            b.tick();
            // Ninety days with today included. The row id joins the employee and the date, which
            // is unique because each date comes up once per employee.
            for (int back = 0; back < 90; ++back) {
                DateTime day = now.plus_days(-back);
                const char* st = statuses[d.below(std::size(statuses))];
                std::string date = day.date_text();
                // Covers leave as well: both get null times and 0 hours. The remaining statuses,
                // late and early_leave among them, get the same 09:00 to 18:00 and 9 hours.
                bool absent = std::string_view(st) == "absent" || std::string_view(st) == "leave";
                insert(att,
                       {id + ":" + date, id, date,
                        absent ? pos::db::Param(nullptr) : pos::db::Param(date + " 09:00:00"),
                        absent ? pos::db::Param(nullptr) : pos::db::Param(date + " 18:00:00"), st,
                        absent ? 0.0 : 9.0, date + " 09:00:00"},
                       "attendance row");
                b.tick();
            }
        }
    }
    // With four employees or fewer nobody is a technician. The first employee then stands in, so
    // that the draws from this list have something to pick and the id they store exists.
    if (technicians.empty()) technicians.push_back("gen-emp-000");

    // The catalogue: half services, then goods, consumables and packages.
    std::vector<Product> services, goods, packages;
    std::vector<std::string> stocked;  // goods and consumables: what the ledger moves
    {
        Batch b(c, 10000);
        auto st = check(c.prepare("INSERT INTO products (id, name, category, type, price, "
                                  "stock_quantity, low_stock_threshold, is_active, created_at, "
                                  "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 10, 1, ?7, ?7)"),
                        "products");
        for (std::int64_t i = 0; i < o.products; ++i) {
            // Integer shares of the count. For 120 products the limits are 60, 96 and 108: 60
            // services, 36 goods, 12 consumables and 12 packages.
            const char* type = i < o.products / 2        ? "service"
                               : i < o.products * 8 / 10 ? "product"
                               : i < o.products * 9 / 10 ? "consumable"
                                                         : "package";
            Product p{fmt::format("gen-prod-{:03}", i), "", type, d.money(50, 800)};
            p.name = fmt::format("{}{:03}",
                                 std::string_view(type) == "service" ? "护理项目" : "商品", i);
            insert(st,
                   {p.id, p.name, kServiceCategories[i % std::size(kServiceCategories)], type,
                    p.price, d.below(60), stamp},
                   "product");
            b.tick();
            // Consumables go into none of these three lists, so no generated order sells one; they
            // reach the ledger moves through stocked.
            if (p.type == "service")
                services.push_back(p);
            else if (p.type == "package")
                packages.push_back(p);
            else if (p.type == "product")
                goods.push_back(p);
            if (p.type == "product" || p.type == "consumable") stocked.push_back(p.id);
        }
    }
    if (goods.empty()) goods = services;
    if (packages.empty()) packages = services;

    // Customers, joined over the last three years.
    {
        Batch b(c, 50000);
        auto st = check(c.prepare("INSERT INTO customers (id, name, phone, member_level, points, "
                                  "balance, join_date, created_at, updated_at, gender, birthday) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9, ?10)"),
                        "customers");
        for (std::int64_t i = 0; i < o.customers; ++i) {
            std::int64_t roll = d.below(1000), level = 0;
            // Adds up the shares until the sum passes the roll. A roll of 850 passes 600 and 800
            // and stops at 920, which is gold. The level < 4 test keeps the index inside both
            // arrays.
            for (int acc = kLevelShare[0]; roll >= acc && level < 4;) acc += kLevelShare[++level];
            DateTime joined = business_time(d, now, d.below(3 * 365));
            // Most customers give a birthday; a few were born on 29 February.
            pos::db::Param birthday = nullptr;
            if (more.chance(850)) {
                // About 3 in 1000 of the birthdays given. The years run from 1972 to 2004 in steps
                // of four, all leap years, so the date exists. The others start at 1 January of
                // 1960 to 2005 and add 0 to 364 days.
                birthday = more.chance(3)
                               ? fmt::format("{}-02-29", 1972 + 4 * more.below(9))
                               : pos::DateTime{static_cast<int>(1960 + more.below(46)), 1, 1}
                                     .plus_days(more.below(365))
                                     .date_text();
            }
            insert(st,
                   {fmt::format("gen-cus-{:07}", i), name_of(d), fmt::format("13{:09}", i),
                    kLevels[level], d.below(5000), d.money(0, 3000), joined.date_text(),
                    joined.text(), more.chance(800) ? "female" : "male", birthday},
                   "customer");
            b.tick();
        }
    }

    // Coupons that some members' orders use.
    std::vector<std::string> coupons;
    {
        // The value of 20 and the minimum of 100 appear again in the order loop, in the coupon
        // test, the discount and the usage row; change them together. The dates reach from three
        // years back to one year ahead and so cover the orders.
        auto st = check(c.prepare("INSERT INTO coupons (id, name, type, value, min_spend, "
                                  "total_count, start_date, end_date, created_at) VALUES (?1, ?2, "
                                  "'fixed', 20, 100, 100000000, ?3, ?4, ?5)"),
                        "coupons");
        for (int i = 0; i < 20; ++i) {
            coupons.push_back(fmt::format("gen-cpn-{:02}", i));
            insert(st,
                   {coupons.back(), fmt::format("满减券{}", i + 1),
                    now.plus_days(-3 * 365).date_text(), now.plus_days(365).date_text(), stamp},
                   "coupon");
        }
    }

    // Orders of the last two years with one to four lines and one payment each; a few voided.
    // Goods leave the stock ledger; one in twenty member orders of 100 or more uses a coupon.
    {
        Batch b(c, 20000);
        auto ord = check(c.prepare("INSERT INTO orders (id, order_no, customer_id, total_amount, "
                                   "discount_amount, final_amount, status, payment_status, "
                                   "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"),
                         "orders");
        auto item = check(c.prepare("INSERT INTO order_items (id, order_id, type, item_id, "
                                    "item_name, price, quantity, subtotal, technician_id, "
                                    "commission_rate, commission_amount, created_at) VALUES "
                                    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"),
                          "order_items");
        auto pay = check(c.prepare("INSERT INTO payments (id, order_id, method, amount, "
                                   "created_at) VALUES (?1, ?2, ?3, ?4, ?5)"),
                         "payments");
        auto use = check(c.prepare("INSERT INTO coupon_usage (id, coupon_id, customer_id, "
                                   "order_id, discount_amount, created_at) VALUES (?1, ?2, ?3, "
                                   "?4, 20, ?5)"),
                         "coupon_usage");
        // The quantity before is a fixed 100 and the one after is worked out in the SQL, so each
        // row agrees with itself but the rows form no running balance.
        auto ledger = check(c.prepare("INSERT INTO inventory_records (id, product_id, type, "
                                      "quantity, before_quantity, after_quantity, reason, "
                                      "reference_id, created_at) VALUES (?1, ?2, 'out', ?3, 100, "
                                      "100 - ?3, '销售出库', ?4, ?5)"),
                            "inventory_records");
        for (std::int64_t i = 0; i < o.orders; ++i) {
            // Spread evenly over 730 days, the newest first, so that today holds its share.
            std::int64_t back = (i * 730) / std::max<std::int64_t>(1, o.orders);
            // At 2,000,000 orders, numbers 0 to 2,739 fall on today and 2,740 is the first of
            // yesterday. A higher order number therefore means an older or equal day.
            std::string when = business_time(d, now, back).text();
            std::string id = fmt::format("gen-ord-{:08}", i);
            // The second draw happens only when the first fails: 1.5% are voided and about 0.3%
            // refunded.
            const char* status = d.chance(15) ? "voided" : d.chance(3) ? "refunded" : "completed";
            pos::db::Param customer =
                d.chance(50)
                    ? pos::db::Param(nullptr)
                    : pos::db::Param(fmt::format("gen-cus-{:07}", pick_customer(d, o.customers)));
            std::int64_t lines = 1 + d.below(4);
            // Points into the services, goods and packages lists, which must not grow while orders
            // are made, as a vector that grows may move its items.
            struct Line {
                const Product* p;
                std::int64_t qty;
                double subtotal;
            };
            std::vector<Line> ls;
            double total = 0;
            // The lines are drawn before anything is written: the order row needs their total, and
            // the line rows refer to the order, so it has to go in first.
            for (std::int64_t k = 0; k < lines; ++k) {
                std::int64_t roll = d.below(100);
                // Of 100 rolls, 70 pick a service, 25 a good and 5 a package. A service is sold
                // once per line, the others one to three times.
                const Product* p = roll < 70   ? &services[d.below(services.size())]
                                   : roll < 95 ? &goods[d.below(goods.size())]
                                               : &packages[d.below(packages.size())];
                std::int64_t qty = p->type == "service" ? 1 : 1 + d.below(3);
                ls.push_back({p, qty, p->price * static_cast<double>(qty)});
                total += ls.back().subtotal;
            }
            // The draw stands last, so orders without a customer or below 100 use none of the
            // second stream. Moving it forward would change later coupon picks and the filler
            // text.
            bool coupon = !std::holds_alternative<std::nullptr_t>(customer.value()) &&
                          total >= 100 && more.chance(50);
            double discount = coupon ? 20.0 : 0.0;
            // A voided order is stored with the payment status refunded as well. The final amount
            // is the same figure as the payment below: a total of 300 with a coupon gives 280 in
            // both.
            insert(ord,
                   {id, fmt::format("NO{:010}", i), customer, total, discount, total - discount,
                    status, std::string_view(status) == "completed" ? "paid" : "refunded", when},
                   "order");
            if (coupon)
                insert(use,
                       {id + "-c", coupons[more.below(std::ssize(coupons))], customer, id, when},
                       "coupon use");
            for (std::int64_t k = 0; k < lines; ++k) {
                const auto& l = ls[k];
                bool service = l.p->type == "service";
                pos::db::Param tech = service
                                          ? pos::db::Param(technicians[d.below(technicians.size())])
                                          : pos::db::Param(nullptr);
                // The commission is a tenth of the subtotal before any coupon, so a service of 500
                // earns 50. Lines that are not services have no technician and no commission.
                insert(item,
                       {fmt::format("{}-{}", id, k), id,
                        l.p->type == "consumable" ? "product" : l.p->type, l.p->id, l.p->name,
                        l.p->price, l.qty, l.subtotal, tech, service ? 0.1 : 0.0,
                        service ? l.subtotal * 0.1 : 0.0, when},
                       "order line");
                if (!service && l.p->type != "package")
                    insert(ledger, {fmt::format("{}-{}-s", id, k), l.p->id, l.qty, id, when},
                           "ledger row");
            }
            insert(pay,
                   {id + "-p", id, kMethods[d.below(std::size(kMethods))], total - discount, when},
                   "payment");
            b.tick();
        }
    }

    // Appointments: past ones mostly completed, the next 30 days open.
    {
        Batch b(c, 50000);
        auto st = check(c.prepare("INSERT INTO appointments (id, customer_id, technician_id, "
                                  "service_id, appointment_time, duration, status, source, "
                                  "created_at) VALUES (?1, ?2, ?3, ?4, ?5, 60, ?6, 'manual', ?7)"),
                        "appointments");
        for (std::int64_t i = 0; i < o.appointments; ++i) {
            bool future = d.chance(50);
            // Future times count back 0 to 29 days from the day 30 days ahead, so they fall
            // between tomorrow and that day. About one appointment in twenty is one of these.
            DateTime t = future ? business_time(d, now.plus_days(30), d.below(30))
                                : business_time(d, now, d.below(730));
            // Rounds down to the half hour, 15:47 to 15:30, so that a past time cannot move beyond
            // now.
            t.minute = t.minute < 30 ? 0 : 30;
            t.second = 0;
            const char* status;
            if (t > now) {
                status = d.chance(600) ? "pending" : "confirmed";
            } else {
                std::int64_t r = d.below(100);
                status = r < 85   ? "completed"
                         : r < 93 ? "cancelled"
                         : r < 97 ? "no_show"
                                  : "confirmed";
            }
            insert(st,
                   {fmt::format("gen-apt-{:08}", i),
                    fmt::format("gen-cus-{:07}", pick_customer(d, o.customers)),
                    technicians[d.below(technicians.size())], services[d.below(services.size())].id,
                    t.format("%Y-%m-%d %H:%M"), status, stamp},
                   "appointment");
            b.tick();
        }
    }
    // Stock movements beyond the sales: deliveries, sales and returns of goods and consumables
    // at any second of the last year. A stream of their own leaves the other rows as they were.
    if (o.ledger_rows > 0 && !stocked.empty()) {
        Dice moves(o.seed * 104729 + 3);
        Batch b(c, 50000);
        auto st = check(c.prepare("INSERT INTO inventory_records (id, product_id, type, "
                                  "quantity, before_quantity, after_quantity, reason, "
                                  "reference_id, operator_id, created_at) VALUES (?1, ?2, ?3, "
                                  "?4, ?5, ?6, ?7, NULL, '系统', ?8)"),
                        "ledger moves");
        for (std::int64_t i = 0; i < o.ledger_rows; ++i) {
            // Of ten rolls, two are deliveries, six sales and two returns.
            std::int64_t roll = moves.below(10), qty = 1 + moves.below(5);
            // Starts at 5, the largest quantity drawn above, so a sale leaves at least 0.
            std::int64_t before = 5 + moves.below(100);
            const bool out = roll >= 2 && roll < 8;
            const char* type = roll < 2 ? "in" : out ? "out" : "return";
            const char* reason = roll < 2 ? "采购入库" : out ? "销售出库" : "订单作废退货";
            std::string when = now.plus_seconds(-moves.below(365 * 86400)).text();
            insert(st,
                   {fmt::format("gen-stk-{:08}", i), stocked[moves.below(std::ssize(stocked))],
                    type, qty, before, out ? before - qty : before + qty, reason, when},
                   "ledger move");
            b.tick();
        }
    }
    // The till catalogue; fixed rows, no draws.
    if (o.till) {
        namespace t = pos::bench::till;
        // Opens its own transaction, so no Batch may be alive here. The numbered fields are the
        // ids from till.hpp, with {7} the time stamp. The rows of the linking tables come after
        // the employee and the products they name. The stock of a billion units and the equally
        // high coupon limits leave room for very many sales.
        check(c.exec(fmt::format(
                  "BEGIN;"
                  "INSERT INTO employees (id, name, phone, role, hire_date, base_salary, "
                  "commission_rate, status, created_at, updated_at) VALUES ('{0}', '李技师', "
                  "'13900009999', 'technician', '2023-01-01', 5000, 0.1, 'active', '{7}', '{7}');"
                  "INSERT INTO products (id, name, category, type, price, stock_quantity, "
                  "low_stock_threshold, is_active, created_at, updated_at) VALUES "
                  "('{1}', '面部护理', '面部护理', 'service', 298, 0, 10, 1, '{7}', '{7}'),"
                  "('{2}', '肩颈按摩', '身体护理', 'service', 198, 0, 10, 1, '{7}', '{7}'),"
                  "('{3}', '精华液', '面部护理', 'product', 168, 1000000000, 10, 1, '{7}', '{7}'),"
                  "('{4}', '面霜', '面部护理', 'product', 88, 1000000000, 10, 1, '{7}', '{7}'),"
                  "('{5}', '精油', '身体护理', 'consumable', 0, 1000000000, 10, 1, '{7}', '{7}');"
                  "INSERT INTO service_consumables (id, service_id, consumable_id, quantity, "
                  "created_at) VALUES ('gen-till-sc', '{1}', '{5}', 2, '{7}');"
                  "INSERT INTO service_commission_rates (id, service_id, employee_id, "
                  "commission_rate, is_active, created_at, updated_at) VALUES "
                  "('gen-till-rate-a', '{1}', NULL, 0.2, 1, '{7}', '{7}'),"
                  "('gen-till-rate-b', '{2}', NULL, 0.1, 1, '{7}', '{7}');"
                  "INSERT INTO coupons (id, name, type, value, min_spend, total_count, "
                  "per_customer_limit, start_date, end_date, created_at) VALUES ('{6}', "
                  "'满减券', 'fixed', 20, 100, 1000000000, 1000000000, '2000-01-01', "
                  "'2999-12-31', '{7}');"
                  "COMMIT;",
                  t::kTechnician, t::kServiceA, t::kServiceB, t::kGoodA, t::kGoodB, t::kConsumable,
                  t::kCoupon, stamp)),
              "till catalogue");
    }
    // The customers' running figures follow from their completed orders.
    check(c.exec("UPDATE customers SET total_spending = s.total, visit_count = s.n, last_visit = "
                 "s.last FROM (SELECT customer_id, ROUND(SUM(final_amount), 2) AS total, "
                 "COUNT(*) AS n, MAX(created_at) AS last FROM orders WHERE status = 'completed' "
                 "AND customer_id IS NOT NULL GROUP BY customer_id) AS s WHERE customers.id = "
                 "s.customer_id"),
          "customer figures");
    // Filler: operation-log rows of 2,000 random hexadecimal characters each (no compressor or
    // page trick makes them small), added until the pages reach the size asked for.
    if (o.filler_mb > 0) {
        const std::int64_t want = o.filler_mb * 1024 * 1024;
        // Counts the pages of the database as this connection sees them, with the rows of its open
        // transaction included.
        auto size = [&] {
            return check(c.query_value<std::int64_t>("SELECT page_count * page_size FROM "
                                                     "pragma_page_count(), pragma_page_size()"),
                         "size");
        };
        auto st = check(c.prepare("INSERT INTO operation_logs (id, action_type, module, "
                                  "description, created_at) VALUES (?1, 'filler', 'bench', ?2, "
                                  "?3)"),
                        "filler");
        std::string text(2000, '0');
        Batch b(c, 10000);
        // The size is read once per 10,000 rows, so the result can pass the goal by one block,
        // some 20 MB of text. A store that is already large enough gets no filler.
        for (std::int64_t i = 0; size() < want;) {
            for (std::int64_t end = i + 10000; i < end; ++i) {
                // One draw fills 16 characters, four bits each, so a row takes 125 draws. As the
                // draw stays below INT64_MAX, the last character of each group is 0 to 7.
                for (std::size_t k = 0; k < text.size(); k += 16) {
                    auto bits = static_cast<std::uint64_t>(more.below(INT64_MAX));
                    for (std::size_t j = k; j < k + 16 && j < text.size(); ++j, bits >>= 4)
                        text[j] = "0123456789abcdef"[bits & 15];
                }
                insert(st, {fmt::format("gen-fill-{:09}", i), text, stamp}, "filler row");
                b.tick();
            }
        }
    }
    // Copies the write-ahead log into the main file and cuts the log to zero length, so the
    // finished store is in the one file. This needs the last transaction closed, which the end of
    // the filler block sees to.
    check(c.exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
    std::printf(
        "gen_store: %s: %lld customers, %lld orders, %lld appointments, %lld employees, "
        "%lld products, %lld more ledger rows%s, now %s\n",
        file.c_str(), static_cast<long long>(o.customers), static_cast<long long>(o.orders),
        static_cast<long long>(o.appointments), static_cast<long long>(o.employees),
        static_cast<long long>(o.products), static_cast<long long>(o.ledger_rows),
        o.till ? ", the till catalogue" : "", o.now.c_str());
    return 0;
}
