/*
 * Holds the store's table definitions as constants and turns them into SQLite statements. A
 * definition pairs the text between the parentheses of a CREATE TABLE with the text of its
 * indexes, empty where it adds none. create_tables walks the ordered list in one transaction, and
 * create_service_tables makes the two tables kept out of that list; store_tables and store_table
 * hand out the listed ones. Every CREATE says IF NOT EXISTS, so both can run on a file that has
 * the tables, and an edited definition reaches only files still lacking that table. Foreign keys
 * act only on connections with SQLite's enforcement switched on.
 */
#include "db/schema.hpp"

#include <array>
#include <cstdlib>

#include <fmt/format.h>

namespace pos::db {

namespace {

// ---- Customers and membership ----

constexpr TableDef kCustomers{"customers", R"sql(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    phone TEXT,
    gender TEXT CHECK(gender IN ('male', 'female', 'other')),
    birthday TEXT,
    avatar TEXT,
    member_level TEXT NOT NULL DEFAULT 'normal'
        CHECK(member_level IN ('normal', 'silver', 'gold', 'platinum', 'diamond')),
    points INTEGER NOT NULL DEFAULT 0,
    balance REAL NOT NULL DEFAULT 0.0,
    join_date TEXT NOT NULL,
    tags TEXT DEFAULT '[]',
    personality_tags TEXT DEFAULT '[]',
    allergy_history TEXT DEFAULT '',
    preferred_technician TEXT,
    preferences TEXT DEFAULT '{}',
    notes TEXT DEFAULT '',
    total_spending REAL NOT NULL DEFAULT 0.0,
    visit_count INTEGER NOT NULL DEFAULT 0,
    last_visit TEXT,
    memory_bank TEXT DEFAULT '',
    ai_tags TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                              R"sql(
    CREATE INDEX IF NOT EXISTS idx_customers_phone ON customers(phone);
    CREATE INDEX IF NOT EXISTS idx_customers_member_level ON customers(member_level);
    CREATE INDEX IF NOT EXISTS idx_customers_birthday ON customers(birthday);
    CREATE INDEX IF NOT EXISTS idx_customers_join_date ON customers(join_date);
)sql"};

// The UNIQUE name is compared byte by byte, so two spellings that differ only in case are two
// tags. Deleting a tag takes its customer_tags rows with it through their cascade.
constexpr TableDef kTags{"tags", R"sql(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    color TEXT NOT NULL DEFAULT '#1890ff',
    created_at TEXT NOT NULL
)sql",
                         ""};

// The link between customers and tags, at most one row per pair: giving a customer the same tag
// again fails on the UNIQUE rule. Either side's deletion removes the link. The text column
// customers.tags is separate, and these cascades do not touch it.
constexpr TableDef kCustomerTags{"customer_tags", R"sql(
    id TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL,
    tag_id TEXT NOT NULL,
    created_at TEXT NOT NULL,
    FOREIGN KEY (customer_id) REFERENCES customers(id) ON DELETE CASCADE,
    FOREIGN KEY (tag_id) REFERENCES tags(id) ON DELETE CASCADE,
    UNIQUE(customer_id, tag_id)
)sql",
                                 R"sql(
    CREATE INDEX IF NOT EXISTS idx_customer_tags_customer ON customer_tags(customer_id);
    CREATE INDEX IF NOT EXISTS idx_customer_tags_tag ON customer_tags(tag_id);
)sql"};

// type has no default, so an insert must name one of the five listed values. next_followup_date
// may be NULL when no further contact is planned, and its index serves searches by date.
// employee_id declares no reference, so removing an employee leaves the row unchanged.
constexpr TableDef kCustomerFollowups{"customer_followups", R"sql(
    id TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL,
    employee_id TEXT,
    type TEXT NOT NULL CHECK(type IN ('phone', 'visit', 'wechat', 'sms', 'other')),
    content TEXT NOT NULL,
    next_followup_date TEXT,
    created_at TEXT NOT NULL,
    FOREIGN KEY (customer_id) REFERENCES customers(id) ON DELETE CASCADE
)sql",
                                      R"sql(
    CREATE INDEX IF NOT EXISTS idx_followups_customer ON customer_followups(customer_id);
    CREATE INDEX IF NOT EXISTS idx_followups_next_date ON customer_followups(next_followup_date);
)sql"};

// The row holds only the picture's name and path, not its bytes. The cascade from customers
// therefore deletes rows alone; a file on disk has to be removed by the code that deletes the
// customer, which must read the paths first.
constexpr TableDef kCustomerPhotos{"customer_photos", R"sql(
    id TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL,
    file_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    note TEXT DEFAULT '',
    source TEXT NOT NULL DEFAULT 'pc' CHECK(source IN ('pc', 'mobile', 'tablet', 'other')),
    created_by TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (customer_id) REFERENCES customers(id) ON DELETE CASCADE
)sql",
                                   R"sql(
    CREATE INDEX IF NOT EXISTS idx_customer_photos_customer ON customer_photos(customer_id);
    CREATE INDEX IF NOT EXISTS idx_customer_photos_created ON customer_photos(created_at);
)sql"};

// One row per level, keyed by the level's own name. The level has no CHECK here, but
// customers.member_level accepts five fixed names, so a sixth level could be configured and still
// be refused when written to a customer.
constexpr TableDef kMemberLevelConfig{"member_level_config", R"sql(
    level TEXT PRIMARY KEY,
    label TEXT NOT NULL,
    color TEXT NOT NULL DEFAULT '#8C8C8C',
    min_spending REAL NOT NULL DEFAULT 0.0,
    discount_rate REAL NOT NULL DEFAULT 1.0,
    points_rate REAL NOT NULL DEFAULT 1.0,
    benefits TEXT DEFAULT '[]',
    icon TEXT DEFAULT '',
    sort_order INTEGER NOT NULL DEFAULT 0
)sql",
                                      ""};

// The images each account stored, for its daily upload quota: kept in the store so that a
// restart does not reset the count.
constexpr TableDef kImageUploads{"image_uploads", R"sql(
    id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL,
    bytes INTEGER NOT NULL,
    created_at TEXT NOT NULL
)sql",
                                 R"sql(
    CREATE INDEX IF NOT EXISTS idx_image_uploads_account ON image_uploads(account_id, created_at);
)sql"};

// ---- Appointments, staff, attendance, commissions and payroll ----

constexpr TableDef kAppointments{"appointments", R"sql(
    id TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL,
    technician_id TEXT,
    service_id TEXT,
    appointment_time TEXT NOT NULL,
    duration INTEGER NOT NULL DEFAULT 60,
    status TEXT NOT NULL DEFAULT 'pending'
        CHECK(status IN ('pending', 'confirmed', 'in_progress', 'completed', 'cancelled', 'no_show')),
    source TEXT DEFAULT 'manual'
        CHECK(source IN ('manual', 'online', 'phone', 'wechat', 'walk_in', 'app')),
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT,
    FOREIGN KEY (customer_id) REFERENCES customers(id),
    FOREIGN KEY (technician_id) REFERENCES employees(id)
)sql",
                                 R"sql(
    CREATE INDEX IF NOT EXISTS idx_appointments_customer ON appointments(customer_id);
    CREATE INDEX IF NOT EXISTS idx_appointments_technician ON appointments(technician_id);
    CREATE INDEX IF NOT EXISTS idx_appointments_time ON appointments(appointment_time);
    CREATE INDEX IF NOT EXISTS idx_appointments_status ON appointments(status);
)sql"};

// One row per technician and day: a second shift on the same day fails on the UNIQUE rule instead
// of adding a row. The date is plain text, so all writers need the same format; one day written in
// two forms would count as two.
constexpr TableDef kTechnicianSchedules{"technician_schedules", R"sql(
    id TEXT PRIMARY KEY,
    technician_id TEXT NOT NULL,
    date TEXT NOT NULL,
    start_time TEXT NOT NULL,
    end_time TEXT NOT NULL,
    is_available INTEGER NOT NULL DEFAULT 1,
    max_appointments INTEGER DEFAULT 8,
    note TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    FOREIGN KEY (technician_id) REFERENCES employees(id),
    UNIQUE(technician_id, date)
)sql",
                                        R"sql(
    CREATE INDEX IF NOT EXISTS idx_schedules_technician_date
        ON technician_schedules(technician_id, date);
)sql"};

// extra_permissions and can_book are appended by the column migrations in every file.
constexpr TableDef kEmployees{"employees", R"sql(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    phone TEXT,
    gender TEXT CHECK(gender IN ('male', 'female', 'other')),
    role TEXT NOT NULL DEFAULT 'technician'
        CHECK(role IN ('admin', 'manager', 'technician', 'receptionist', 'trainee')),
    avatar TEXT DEFAULT '',
    hire_date TEXT,
    base_salary REAL DEFAULT 0.0,
    commission_rate REAL DEFAULT 0.0,
    skills TEXT DEFAULT '[]',
    certifications TEXT DEFAULT '[]',
    status TEXT NOT NULL DEFAULT 'active'
        CHECK(status IN ('active', 'inactive', 'on_leave', 'resigned')),
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                              R"sql(
    CREATE INDEX IF NOT EXISTS idx_employees_role ON employees(role);
    CREATE INDEX IF NOT EXISTS idx_employees_status ON employees(status);
)sql"};

// One row per employee and day, with both times nullable, so a check-out has to update the row its
// check-in made; inserting another breaks the UNIQUE rule. work_hours is a stored number that the
// database does not derive from the two times. Without a cascade, an employee with attendance rows
// cannot be deleted while foreign keys are enforced.
constexpr TableDef kAttendance{"attendance", R"sql(
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL,
    date TEXT NOT NULL,
    check_in_time TEXT,
    check_out_time TEXT,
    status TEXT NOT NULL DEFAULT 'normal'
        CHECK(status IN ('normal', 'late', 'early_leave', 'absent', 'leave', 'overtime')),
    work_hours REAL DEFAULT 0.0,
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    FOREIGN KEY (employee_id) REFERENCES employees(id),
    UNIQUE(employee_id, date)
)sql",
                               R"sql(
    CREATE INDEX IF NOT EXISTS idx_attendance_employee ON attendance(employee_id);
    CREATE INDEX IF NOT EXISTS idx_attendance_date ON attendance(date);
)sql"};

// target_type tells how target_value is to be read, as a percentage or a fixed amount, so the two
// must be changed together. Either end of the date range may be NULL. The table does not stop
// rules from overlapping; priority is only a stored number for the reader to apply.
constexpr TableDef kCommissionRules{"commission_rules", R"sql(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    type TEXT NOT NULL CHECK(type IN ('service', 'product', 'performance', 'seniority')),
    target_type TEXT NOT NULL CHECK(target_type IN ('percentage', 'fixed')),
    target_value REAL NOT NULL,
    conditions TEXT DEFAULT '{}',
    priority INTEGER DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    start_date TEXT,
    end_date TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                                    R"sql(
    CREATE INDEX IF NOT EXISTS idx_commission_active ON commission_rules(is_active);
)sql"};

// service_id points at products, since services are rows of that table with their own type.
// employee_id may be NULL, and SQLite counts NULLs as distinct in a UNIQUE rule, so the
// one-row-per-pair limit binds only rows that name an employee. Deleting the service or the
// employee removes the rate.
constexpr TableDef kServiceCommissionRates{"service_commission_rates", R"sql(
    id TEXT PRIMARY KEY,
    service_id TEXT NOT NULL,
    employee_id TEXT,
    commission_rate REAL NOT NULL DEFAULT 0.0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (service_id) REFERENCES products(id) ON DELETE CASCADE,
    FOREIGN KEY (employee_id) REFERENCES employees(id) ON DELETE CASCADE,
    UNIQUE(service_id, employee_id)
)sql",
                                           R"sql(
    CREATE INDEX IF NOT EXISTS idx_svc_comm_service ON service_commission_rates(service_id);
    CREATE INDEX IF NOT EXISTS idx_svc_comm_employee ON service_commission_rates(employee_id);
)sql"};

// One payroll per employee and month, so generating a month twice fails on the UNIQUE rule unless
// the writer updates the existing row. total_amount is stored, not computed by the database: a
// write that changes the salary, commission, bonus or deduction has to write the total as well.
constexpr TableDef kPayrolls{"payrolls", R"sql(
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL,
    month TEXT NOT NULL,
    base_salary REAL NOT NULL DEFAULT 0.0,
    commission_amount REAL NOT NULL DEFAULT 0.0,
    bonus REAL NOT NULL DEFAULT 0.0,
    deduction REAL NOT NULL DEFAULT 0.0,
    total_amount REAL NOT NULL DEFAULT 0.0,
    status TEXT NOT NULL DEFAULT 'draft' CHECK(status IN ('draft', 'confirmed', 'paid')),
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (employee_id) REFERENCES employees(id),
    UNIQUE(employee_id, month)
)sql",
                             R"sql(
    CREATE INDEX IF NOT EXISTS idx_payrolls_employee ON payrolls(employee_id);
    CREATE INDEX IF NOT EXISTS idx_payrolls_month ON payrolls(month);
)sql"};

// ---- Orders, payments, coupons and package cards ----

// created_by is appended by the column migrations in every file.
constexpr TableDef kOrders{"orders", R"sql(
    id TEXT PRIMARY KEY,
    order_no TEXT NOT NULL UNIQUE,
    customer_id TEXT,
    total_amount REAL NOT NULL DEFAULT 0.0,
    discount_amount REAL NOT NULL DEFAULT 0.0,
    final_amount REAL NOT NULL DEFAULT 0.0,
    points_used INTEGER NOT NULL DEFAULT 0,
    points_earned INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'completed'
        CHECK(status IN ('pending', 'completed', 'voided', 'refunded')),
    payment_status TEXT NOT NULL DEFAULT 'unpaid'
        CHECK(payment_status IN ('unpaid', 'partial', 'paid', 'refunded')),
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    FOREIGN KEY (customer_id) REFERENCES customers(id)
)sql",
                           R"sql(
    CREATE INDEX IF NOT EXISTS idx_orders_customer ON orders(customer_id);
    CREATE INDEX IF NOT EXISTS idx_orders_created_at ON orders(created_at);
    CREATE INDEX IF NOT EXISTS idx_orders_status ON orders(status);
    CREATE INDEX IF NOT EXISTS idx_orders_order_no ON orders(order_no);
)sql"};

// item_id declares no reference because its table depends on type: a service, a product or a
// package. The name, price and rates are columns of the line itself, so a later change to the sold
// item leaves past orders as they were. Lines go with their order through the cascade.
constexpr TableDef kOrderItems{"order_items", R"sql(
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL,
    type TEXT NOT NULL CHECK(type IN ('service', 'product', 'package')),
    item_id TEXT NOT NULL,
    item_name TEXT NOT NULL,
    price REAL NOT NULL,
    quantity INTEGER NOT NULL DEFAULT 1,
    discount_rate REAL NOT NULL DEFAULT 1.0,
    subtotal REAL NOT NULL,
    technician_id TEXT,
    commission_rate REAL NOT NULL DEFAULT 0.0,
    commission_amount REAL DEFAULT 0.0,
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    FOREIGN KEY (order_id) REFERENCES orders(id) ON DELETE CASCADE
)sql",
                               R"sql(
    CREATE INDEX IF NOT EXISTS idx_order_items_order ON order_items(order_id);
    CREATE INDEX IF NOT EXISTS idx_order_items_technician ON order_items(technician_id);
)sql"};

// order_id is not unique, so one order can be paid in several parts, for example one row for cash
// and one for points. A new payment method has to be added to the CHECK list, and files that
// already have this table keep the old list until it is rebuilt.
constexpr TableDef kPayments{"payments", R"sql(
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL,
    method TEXT NOT NULL
        CHECK(method IN ('cash', 'wechat', 'alipay', 'card', 'points', 'balance', 'coupon', 'other')),
    amount REAL NOT NULL,
    reference_no TEXT,
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    FOREIGN KEY (order_id) REFERENCES orders(id) ON DELETE CASCADE
)sql",
                             R"sql(
    CREATE INDEX IF NOT EXISTS idx_payments_order ON payments(order_id);
)sql"};

// total_count and the two dates have no default and must be given on insert, while max_discount
// may stay NULL. No constraint compares used_count with total_count or counts uses per customer,
// so the code that redeems a coupon has to test those limits and raise used_count itself.
constexpr TableDef kCoupons{"coupons", R"sql(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    type TEXT NOT NULL CHECK(type IN ('percentage', 'fixed', 'service', 'gift')),
    value REAL NOT NULL,
    min_spend REAL DEFAULT 0.0,
    max_discount REAL,
    applicable_services TEXT DEFAULT '[]',
    applicable_products TEXT DEFAULT '[]',
    total_count INTEGER NOT NULL,
    used_count INTEGER NOT NULL DEFAULT 0,
    per_customer_limit INTEGER DEFAULT 1,
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL
)sql",
                            R"sql(
    CREATE INDEX IF NOT EXISTS idx_coupons_active ON coupons(is_active);
    CREATE INDEX IF NOT EXISTS idx_coupons_dates ON coupons(start_date, end_date);
)sql"};

// The order must be written before its usage row, because order_id is required and references are
// checked as the statement ends. None of the three references cascades: an order with a usage row
// cannot be deleted until that row is gone, even though its items and payments would follow it.
constexpr TableDef kCouponUsage{"coupon_usage", R"sql(
    id TEXT PRIMARY KEY,
    coupon_id TEXT NOT NULL,
    customer_id TEXT NOT NULL,
    order_id TEXT NOT NULL,
    discount_amount REAL NOT NULL,
    created_at TEXT NOT NULL,
    FOREIGN KEY (coupon_id) REFERENCES coupons(id),
    FOREIGN KEY (customer_id) REFERENCES customers(id),
    FOREIGN KEY (order_id) REFERENCES orders(id)
)sql",
                                R"sql(
    CREATE INDEX IF NOT EXISTS idx_coupon_usage_coupon ON coupon_usage(coupon_id);
    CREATE INDEX IF NOT EXISTS idx_coupon_usage_customer ON coupon_usage(customer_id);
)sql"};

// The cards on offer; what a customer bought is a row of customer_packages. items is one text, by
// default an empty JSON list, so the database cannot check what it names. Clearing is_active keeps
// the row, which customer_packages may still reference.
constexpr TableDef kPackageCards{"package_cards", R"sql(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    price REAL NOT NULL,
    original_price REAL NOT NULL DEFAULT 0.0,
    type TEXT NOT NULL DEFAULT 'count' CHECK(type IN ('count', 'time', 'mixed')),
    total_count INTEGER DEFAULT 0,
    duration_days INTEGER DEFAULT 0,
    items TEXT NOT NULL DEFAULT '[]',
    is_active INTEGER NOT NULL DEFAULT 1,
    sort_order INTEGER DEFAULT 0,
    description TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                                 R"sql(
    CREATE INDEX IF NOT EXISTS idx_package_cards_active ON package_cards(is_active);
)sql"};

// total_count is stored with the purchase, so editing the card later does not change what was
// sold. The statuses have no value for a package that is used up; only remaining_count tells that.
// A card that was sold cannot be deleted under enforced foreign keys, as the reference has no
// cascade.
constexpr TableDef kCustomerPackages{"customer_packages", R"sql(
    id TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL,
    package_id TEXT NOT NULL,
    remaining_count INTEGER NOT NULL DEFAULT 0,
    total_count INTEGER NOT NULL DEFAULT 0,
    expire_date TEXT,
    status TEXT NOT NULL DEFAULT 'active' CHECK(status IN ('active', 'expired', 'refunded')),
    purchased_at TEXT NOT NULL,
    created_at TEXT NOT NULL,
    FOREIGN KEY (customer_id) REFERENCES customers(id),
    FOREIGN KEY (package_id) REFERENCES package_cards(id)
)sql",
                                     R"sql(
    CREATE INDEX IF NOT EXISTS idx_customer_packages_customer ON customer_packages(customer_id);
    CREATE INDEX IF NOT EXISTS idx_customer_packages_status ON customer_packages(status);
)sql"};

// ---- Products and inventory ----

constexpr TableDef kProducts{"products", R"sql(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    category TEXT NOT NULL,
    brand TEXT DEFAULT '',
    sku TEXT,
    barcode TEXT,
    type TEXT NOT NULL CHECK(type IN ('service', 'product', 'package', 'consumable')),
    price REAL NOT NULL,
    cost_price REAL DEFAULT 0.0,
    duration INTEGER DEFAULT 0,
    description TEXT DEFAULT '',
    image TEXT DEFAULT '',
    stock_quantity INTEGER DEFAULT 0,
    low_stock_threshold INTEGER DEFAULT 10,
    unit TEXT DEFAULT '件',
    is_active INTEGER NOT NULL DEFAULT 1,
    sort_order INTEGER DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                             R"sql(
    CREATE INDEX IF NOT EXISTS idx_products_category ON products(category);
    CREATE INDEX IF NOT EXISTS idx_products_type ON products(type);
    CREATE INDEX IF NOT EXISTS idx_products_sku ON products(sku);
    CREATE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode);
    CREATE INDEX IF NOT EXISTS idx_products_active ON products(is_active);
)sql"};

// value is the unique key text and label the text beside it. products.category declares no
// reference to this table, so the database neither rejects an unknown category nor follows a
// changed value; code that renames one has to update the products too.
constexpr TableDef kProductCategories{"product_categories", R"sql(
    id TEXT PRIMARY KEY,
    value TEXT NOT NULL UNIQUE,
    label TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
)sql",
                                      R"sql(
    CREATE INDEX IF NOT EXISTS idx_product_categories_value ON product_categories(value);
    CREATE INDEX IF NOT EXISTS idx_product_categories_sort ON product_categories(sort_order);
)sql"};

// Each stock movement with the quantity before and after it. The database does not check that the
// three numbers agree, nor does it touch products.stock_quantity, so the stock and its record
// should be written in one transaction. The reference has no cascade: a product with movements
// cannot be deleted under enforced foreign keys.
constexpr TableDef kInventoryRecords{"inventory_records", R"sql(
    id TEXT PRIMARY KEY,
    product_id TEXT NOT NULL,
    type TEXT NOT NULL CHECK(type IN ('in', 'out', 'adjustment', 'loss', 'return')),
    quantity INTEGER NOT NULL,
    before_quantity INTEGER NOT NULL,
    after_quantity INTEGER NOT NULL,
    reason TEXT DEFAULT '',
    reference_id TEXT,
    operator_id TEXT,
    created_at TEXT NOT NULL,
    FOREIGN KEY (product_id) REFERENCES products(id)
)sql",
                                     R"sql(
    CREATE INDEX IF NOT EXISTS idx_inventory_product ON inventory_records(product_id);
    CREATE INDEX IF NOT EXISTS idx_inventory_type ON inventory_records(type);
    CREATE INDEX IF NOT EXISTS idx_inventory_created ON inventory_records(created_at);
)sql"};

// The ordered goods are one text in items, not rows of their own, so no foreign key protects the
// products they name and a change to one line rewrites the whole text. order_no is unique, and a
// clash fails the insert.
constexpr TableDef kPurchaseOrders{"purchase_orders", R"sql(
    id TEXT PRIMARY KEY,
    order_no TEXT NOT NULL UNIQUE,
    supplier TEXT DEFAULT '',
    items TEXT NOT NULL DEFAULT '[]',
    total_amount REAL NOT NULL DEFAULT 0.0,
    status TEXT NOT NULL DEFAULT 'pending'
        CHECK(status IN ('pending', 'partial', 'received', 'cancelled')),
    notes TEXT DEFAULT '',
    created_by TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                                   R"sql(
    CREATE INDEX IF NOT EXISTS idx_purchase_orders_status ON purchase_orders(status);
    CREATE INDEX IF NOT EXISTS idx_purchase_orders_created ON purchase_orders(created_at);
)sql"};

// date is indexed but not unique, so one day can have several counts. As with purchase orders, the
// counted goods are a single text, and total_discrepancy beside it is stored separately: whoever
// changes items must bring it up to date.
constexpr TableDef kStockTakings{"stock_takings", R"sql(
    id TEXT PRIMARY KEY,
    date TEXT NOT NULL,
    items TEXT NOT NULL DEFAULT '[]',
    total_discrepancy INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'draft' CHECK(status IN ('draft', 'confirmed')),
    notes TEXT DEFAULT '',
    created_by TEXT,
    created_at TEXT NOT NULL
)sql",
                                 R"sql(
    CREATE INDEX IF NOT EXISTS idx_stock_takings_date ON stock_takings(date);
)sql"};

// Both ids point at products, and the reference cannot tell a service from a consumable; the
// writer has to put each on its own side. The UNIQUE rule's index is led by service_id, so finding
// the services that use one consumable needs the second index below.
constexpr TableDef kServiceConsumables{"service_consumables", R"sql(
    id TEXT PRIMARY KEY,
    service_id TEXT NOT NULL,
    consumable_id TEXT NOT NULL,
    quantity INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    FOREIGN KEY (service_id) REFERENCES products(id) ON DELETE CASCADE,
    FOREIGN KEY (consumable_id) REFERENCES products(id) ON DELETE CASCADE,
    UNIQUE(service_id, consumable_id)
)sql",
                                       R"sql(
    CREATE INDEX IF NOT EXISTS idx_svc_consumables_service ON service_consumables(service_id);
    CREATE INDEX IF NOT EXISTS idx_svc_consumables_consumable
        ON service_consumables(consumable_id);
)sql"};

// ---- Accounts, roles, permissions, sessions, devices and the operation log ----

constexpr TableDef kOperationLogs{"operation_logs", R"sql(
    id TEXT PRIMARY KEY,
    action_type TEXT NOT NULL,
    module TEXT NOT NULL,
    description TEXT NOT NULL,
    operator_id TEXT,
    operator_name TEXT,
    target_id TEXT,
    target_type TEXT,
    extra_data TEXT DEFAULT '{}',
    ip_address TEXT,
    created_at TEXT NOT NULL
)sql",
                                  R"sql(
    CREATE INDEX IF NOT EXISTS idx_operation_logs_action ON operation_logs(action_type);
    CREATE INDEX IF NOT EXISTS idx_operation_logs_module ON operation_logs(module);
    CREATE INDEX IF NOT EXISTS idx_operation_logs_created ON operation_logs(created_at);
    CREATE INDEX IF NOT EXISTS idx_operation_logs_operator ON operation_logs(operator_id);
)sql"};

// A device that disconnects can keep its row, since status has a value for it. user_account_id and
// employee_id declare no reference, so deleting an account or an employee leaves these rows as
// they are. The token's index serves lookups by token but does not make it unique.
constexpr TableDef kConnectedDevices{"connected_devices", R"sql(
    id TEXT PRIMARY KEY,
    device_name TEXT NOT NULL,
    device_type TEXT NOT NULL,
    auth_token TEXT NOT NULL,
    ip_address TEXT,
    user_account_id TEXT,
    employee_id TEXT,
    connected_at TEXT NOT NULL,
    last_seen TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'active' CHECK(status IN ('active', 'disconnected'))
)sql",
                                     R"sql(
    CREATE INDEX IF NOT EXISTS idx_devices_status ON connected_devices(status);
    CREATE INDEX IF NOT EXISTS idx_devices_token ON connected_devices(auth_token);
)sql"};

// Deleting a role takes its role_permissions rows with it, but user_accounts refers to roles
// without a cascade: under enforced foreign keys a role still held by an account cannot be deleted
// until that account is given another.
constexpr TableDef kRoles{"roles", R"sql(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    is_system INTEGER NOT NULL DEFAULT 0,
    description TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                          ""};

// One row per role and module. The four flags default to 0, so an insert that names only the role
// and the module grants nothing. No index is listed because the UNIQUE rule already creates one
// led by role_id, which serves reading a role's rows.
constexpr TableDef kRolePermissions{"role_permissions", R"sql(
    id TEXT PRIMARY KEY,
    role_id TEXT NOT NULL,
    module_id TEXT NOT NULL,
    can_view INTEGER NOT NULL DEFAULT 0,
    can_create INTEGER NOT NULL DEFAULT 0,
    can_edit INTEGER NOT NULL DEFAULT 0,
    can_delete INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (role_id) REFERENCES roles(id) ON DELETE CASCADE,
    UNIQUE(role_id, module_id)
)sql",
                                    ""};

// employee_id and role_id may be NULL, which passes their references, so an account need not
// belong to an employee or hold a role. Nothing makes employee_id unique here: one employee can
// have several accounts. Usernames are compared byte by byte, so case matters to the UNIQUE rule.
constexpr TableDef kUserAccounts{"user_accounts", R"sql(
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    account_type TEXT NOT NULL CHECK(account_type IN ('admin', 'employee', 'public', 'guest')),
    employee_id TEXT,
    role_id TEXT,
    is_active INTEGER NOT NULL DEFAULT 1,
    must_change_password INTEGER NOT NULL DEFAULT 0,
    last_login_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (employee_id) REFERENCES employees(id),
    FOREIGN KEY (role_id) REFERENCES roles(id)
)sql",
                                 R"sql(
    CREATE INDEX IF NOT EXISTS idx_user_accounts_username ON user_accounts(username);
    CREATE INDEX IF NOT EXISTS idx_user_accounts_employee ON user_accounts(employee_id);
)sql"};

// The same four flags as role_permissions, kept per employee instead of per role, again 0 unless
// given. A row that changes one flag must therefore state the others it means to keep at 1. The
// rows are deleted with their employee.
constexpr TableDef kEmployeeOverrides{"employee_overrides", R"sql(
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL,
    module_id TEXT NOT NULL,
    can_view INTEGER NOT NULL DEFAULT 0,
    can_create INTEGER NOT NULL DEFAULT 0,
    can_edit INTEGER NOT NULL DEFAULT 0,
    can_delete INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (employee_id) REFERENCES employees(id) ON DELETE CASCADE,
    UNIQUE(employee_id, module_id)
)sql",
                                      ""};

// The default id is a constant, so inserts that leave the id out all aim at the same row: the
// first succeeds and the second fails on the primary key unless it replaces the row. The account
// reference has no cascade, so under enforced foreign keys this row must go before its account
// can.
constexpr TableDef kPcSessions{"pc_sessions", R"sql(
    id TEXT PRIMARY KEY DEFAULT 'pc_session',
    user_account_id TEXT NOT NULL,
    logged_in_at TEXT NOT NULL,
    last_activity_at TEXT NOT NULL,
    FOREIGN KEY (user_account_id) REFERENCES user_accounts(id)
)sql",
                               ""};

// granted defaults to 1, the opposite of the can_ flags above: a row that gives only the account
// and the key is a grant, and a refusal has to write 0. A key holds one row per account, so
// changing a permission updates the row instead of adding one.
constexpr TableDef kAccountPermissions{"account_permissions", R"sql(
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    permission_key TEXT NOT NULL,
    granted INTEGER NOT NULL DEFAULT 1,
    FOREIGN KEY (account_id) REFERENCES user_accounts(id) ON DELETE CASCADE,
    UNIQUE(account_id, permission_key)
)sql",
                                       R"sql(
    CREATE INDEX IF NOT EXISTS idx_account_permissions_account ON account_permissions(account_id);
    CREATE INDEX IF NOT EXISTS idx_account_permissions_key ON account_permissions(permission_key);
)sql"};

// account_id holds an account id or a role id (a role template's scopes): no declared reference.
constexpr TableDef kAccountDataScopes{"account_data_scopes", R"sql(
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    scope_key TEXT NOT NULL,
    scope_value TEXT NOT NULL,
    UNIQUE(account_id, scope_key)
)sql",
                                      ""};

// ---- Settings, notifications, AI configuration, marketing and industry types ----

constexpr TableDef kSettings{"settings", R"sql(
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                             ""};

// category is limited to the listed names, unlike marketing_templates, where it is free text.
// is_default has no uniqueness, so code that makes one template the default has to clear the flag
// on the others of its category if only one should hold it.
constexpr TableDef kTemplates{"templates", R"sql(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    category TEXT NOT NULL
        CHECK(category IN ('birthday', 'followup', 'promotion', 'reminder', 'festival', 'custom')),
    content TEXT NOT NULL,
    variables TEXT DEFAULT '[]',
    is_default INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                              R"sql(
    CREATE INDEX IF NOT EXISTS idx_templates_category ON templates(category);
)sql"};

// type has a default but no CHECK, so a new kind of notification needs no change to the table.
// related_id is plain text without a reference, as it may point at rows of different tables; the
// row it names can be gone by the time it is read.
constexpr TableDef kNotifications{"notifications", R"sql(
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL DEFAULT 'info',
    title TEXT NOT NULL,
    message TEXT NOT NULL DEFAULT '',
    is_read INTEGER NOT NULL DEFAULT 0,
    related_id TEXT,
    created_at TEXT NOT NULL
)sql",
                                  R"sql(
    CREATE INDEX IF NOT EXISTS idx_notifications_is_read ON notifications(is_read);
    CREATE INDEX IF NOT EXISTS idx_notifications_created_at ON notifications(created_at);
)sql"};

// The key is the pair, so each industry has at most one value per config key, while different
// industries can share a key. The primary key's index is led by industry_type and also serves
// reading all the settings of one industry.
constexpr TableDef kIndustryAiConfig{"industry_ai_config", R"sql(
    industry_type TEXT NOT NULL,
    config_key TEXT NOT NULL,
    config_value TEXT NOT NULL,
    PRIMARY KEY (industry_type, config_key)
)sql",
                                     ""};

// Unlike templates, rows here belong to an industry, 'beauty' when the insert names none.
// usage_count is a plain stored number; raising it with an UPDATE that adds 1 to the column avoids
// losing counts that a read and a later write could overwrite.
constexpr TableDef kMarketingTemplates{"marketing_templates", R"sql(
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    category TEXT NOT NULL,
    industry_type TEXT NOT NULL DEFAULT 'beauty',
    platform TEXT DEFAULT '',
    content TEXT NOT NULL,
    variables TEXT DEFAULT '[]',
    style_tags TEXT DEFAULT '[]',
    image_prompt_hint TEXT DEFAULT '',
    is_builtin INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    usage_count INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                                       R"sql(
    CREATE INDEX IF NOT EXISTS idx_marketing_templates_category ON marketing_templates(category);
    CREATE INDEX IF NOT EXISTS idx_marketing_templates_industry
        ON marketing_templates(industry_type);
    CREATE INDEX IF NOT EXISTS idx_marketing_templates_active ON marketing_templates(is_active);
)sql"};

// The two times may be NULL whatever the status says, since no constraint ties them together: code
// that moves a row to 'scheduled' or 'published' has to set the matching time in the same write.
// platform defaults to 'moments' here but to an empty text in marketing_templates.
constexpr TableDef kMarketingScheduled{"marketing_scheduled", R"sql(
    id TEXT PRIMARY KEY,
    content TEXT NOT NULL,
    platform TEXT NOT NULL DEFAULT 'moments',
    category TEXT DEFAULT '',
    status TEXT NOT NULL DEFAULT 'draft'
        CHECK(status IN ('draft', 'scheduled', 'published', 'cancelled')),
    scheduled_at TEXT,
    published_at TEXT,
    image_prompt TEXT DEFAULT '',
    hashtags TEXT DEFAULT '[]',
    style TEXT DEFAULT '',
    related_item TEXT DEFAULT '',
    is_favorite INTEGER NOT NULL DEFAULT 0,
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
)sql",
                                       R"sql(
    CREATE INDEX IF NOT EXISTS idx_marketing_scheduled_status ON marketing_scheduled(status);
    CREATE INDEX IF NOT EXISTS idx_marketing_scheduled_scheduled
        ON marketing_scheduled(scheduled_at);
    CREATE INDEX IF NOT EXISTS idx_marketing_scheduled_platform ON marketing_scheduled(platform);
)sql"};

// The name is the key, so refreshing an entry has to replace or update its row. No time is stored,
// so a row cannot tell how old it is.
constexpr TableDef kIndustryTypesCache{"industry_types_cache", R"sql(
    name TEXT PRIMARY KEY,
    label TEXT NOT NULL,
    sort_order INTEGER DEFAULT 0
)sql",
                                       ""};

// A device's write run once: the answer to each request key of an account, for 24 hours
// (older rows no longer answer and are removed within the hour). body_bytes is the kept body's
// size, so an account's bound is summed from an index without reading the bodies.
constexpr TableDef kDeviceRequestKeys{"device_request_keys", R"sql(
    account_id TEXT NOT NULL,
    request_key TEXT NOT NULL,
    command TEXT NOT NULL,
    request_hash TEXT NOT NULL,
    status INTEGER NOT NULL,
    content_type TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at TEXT NOT NULL,
    body_bytes INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account_id, request_key)
)sql",
                                      R"sql(
    CREATE INDEX IF NOT EXISTS idx_device_request_keys_created ON device_request_keys(created_at);
)sql"};

// The device keys of the accounts: a device that logged in before presents its key with the
// next login and is paced by it alone. Only the key's SHA-256 is kept; a password change, a
// deactivation or the holder's departure deletes the account's keys. Kept beside the store's
// own tables (no reference declared, so that rebuilding user_accounts leaves it be).
constexpr TableDef kDeviceKeys{"device_keys", R"sql(
    key_hash TEXT PRIMARY KEY,
    user_account_id TEXT NOT NULL,
    created_at TEXT NOT NULL,
    last_used_at TEXT NOT NULL
)sql",
                               ""};

// The creation order. A table may name another in a foreign key before that one exists:
// references are checked when rows are written.
constexpr std::array kTables{
    kCustomers,
    kTags,
    kCustomerTags,
    kCustomerFollowups,
    kCustomerPhotos,
    kAppointments,
    kTechnicianSchedules,
    kOrders,
    kOrderItems,
    kPayments,
    kCoupons,
    kCouponUsage,
    kProducts,
    kInventoryRecords,
    kPurchaseOrders,
    kStockTakings,
    kEmployees,
    kAttendance,
    kCommissionRules,
    kServiceCommissionRates,
    kSettings,
    kOperationLogs,
    kTemplates,
    kConnectedDevices,
    kRoles,
    kRolePermissions,
    kUserAccounts,
    kEmployeeOverrides,
    kPcSessions,
    kNotifications,
    kProductCategories,
    kIndustryAiConfig,
    kMarketingTemplates,
    kMarketingScheduled,
    kIndustryTypesCache,
    kAccountPermissions,
    kAccountDataScopes,
    kPayrolls,
    kMemberLevelConfig,
    kPackageCards,
    kCustomerPackages,
    kServiceConsumables,
    kDeviceRequestKeys,
};
// The array takes its size from its entries, so a definition written above but left out of the
// list would still compile and simply not be created. Adding or removing a table means changing
// this number as well.
static_assert(kTables.size() == 43);

}  // namespace

// The listed tables in creation order, without device_keys and image_uploads, which
// create_service_tables makes. Code that walks this span to cover the whole file has to handle
// those two itself.
std::span<const TableDef> store_tables() {
    // The span views a constant with static storage, so it stays valid for the whole run and the
    // caller owns nothing.
    return kTables;
}

// Finds a listed table by its exact name. An unknown name ends the process, and that includes
// "device_keys" and "image_uploads", which are defined above but not listed; a name from outside
// the program must not be passed here.
const TableDef& store_table(std::string_view name) {
    // Iterating by reference matters: the returned reference points into the constant array, where
    // a copy made by the loop would be gone after the return.
    for (const auto& t : kTables)
        if (t.name == name) return t;
    // Only called with the fixed names of this layer.
    std::abort();
}

// Writes the definition under a name of the caller's choice, so the same columns can be made
// beside an existing table: kTags with "tags_new" gives CREATE TABLE IF NOT EXISTS tags_new (...).
// The indexes are not included, and their text names the table as defined, not as_name.
std::string create_table_sql(const TableDef& t, std::string_view as_name) {
    // Both texts go in as they are, without quoting, so as_name has to be a plain identifier. If a
    // table of that name exists, the statement succeeds and changes nothing, even when its columns
    // differ.
    return fmt::format("CREATE TABLE IF NOT EXISTS {} ({})", as_name, t.columns);
}

namespace {
// A table that could not be made, its cause's kind kept.
std::unexpected<Error> table_failed(std::string_view table, const Error& cause) {
    // The cause goes in twice: its text completes the message, as in "Failed to create tags table:
    // ...", and the object itself lets the caller still tell the kind of failure.
    return fail(fmt::format("Failed to create {} table: {}", table, cause), cause);
}
}  // namespace

// Makes the two tables outside the ordered list. It opens no transaction, so unless the caller
// holds one, a failure on the second table leaves the first in place; calling again is harmless
// and completes what is lacking.
Status create_service_tables(Connection& c) {
    for (const TableDef* t : {&kDeviceKeys, &kImageUploads}) {
        // The table comes first, as an index on a table that does not exist is an error.
        auto r = c.exec(create_table_sql(*t, t->name));
        // Runs only after the table succeeded, so r still holds the first failure; device_keys has
        // no index text and skips this.
        if (r && !t->indexes.empty()) r = c.exec(t->indexes);
        if (!r) return table_failed(t->name, r.error());
    }
    return ok();
}

// Creates the listed tables and their indexes in order and stops at the first failure, reported
// with that table's name. If tags fails, customers is committed and stays, while customer_tags and
// the tables after it are not tried. A later call passes over what exists and tries again from the
// gap.
Status create_tables(Connection& c) {
    // One transaction with a savepoint per table: a fresh file costs one commit instead of
    // one per statement, and a failing table leaves the ones before it in place.
    auto begun = Transaction::immediate(c);
    // No table has been tried yet at this point; the message names the first one, customers,
    // because the error's wording needs a table.
    if (!begun) return table_failed(kTables[0].name, begun.error());
    // The transaction is moved into a local so that it stays open through the whole loop and both
    // commits below can reach it.
    auto tx = std::move(*begun);
    for (const auto& t : kTables) {
        // The name is used again for each table. That works because every turn that goes on
        // releases its savepoint, so they do not pile up inside one another.
        auto mark = c.exec("SAVEPOINT create_table");
        if (!mark) return table_failed(t.name, mark.error());
        auto r = c.exec(create_table_sql(t, t.name));
        // The table and its indexes share the savepoint: a failing index also undoes its table, so
        // a later run starts that pair afresh. Index names are shared by the whole database, and
        // with IF NOT EXISTS a name already used on another table would be skipped without an
        // error.
        if (r && !t.indexes.empty()) r = c.exec(t.indexes);
        // ROLLBACK TO undoes the work since the savepoint but keeps the savepoint itself open, so
        // the RELEASE after it is what removes it. Their results are dropped because the table's
        // own error is the one to report.
        if (!r) {
            (void)c.exec("ROLLBACK TO create_table");
            (void)c.exec("RELEASE create_table");
            // Keeps the tables made before the failing one. If this commit fails too, its error is
            // returned in place of the table's.
            POS_TRY(tx.commit());
            // The call fails even though the commit succeeded: the caller learns which table is
            // lacking.
            return table_failed(t.name, r.error());
        }
        // Folds this table into the surrounding transaction; nothing is durable before the commit.
        // A failure here returns without committing, so unlike a failed table it does not keep the
        // earlier ones.
        auto kept = c.exec("RELEASE create_table");
        if (!kept) return table_failed(t.name, kept.error());
    }
    auto done = tx.commit();
    // A failed final commit concerns all the tables of this run; the last one,
    // device_request_keys, only lends its name to the message.
    if (!done) return table_failed(kTables.back().name, done.error());
    return ok();
}

}  // namespace pos::db
