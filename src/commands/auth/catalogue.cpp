/*
 * Holds the permission tree as constant data in memory, with no database behind it. Each module
 * carries an id, a display label and its list of permissions, and each permission pairs a key with
 * its own label. permission_catalogue builds the tree once and lends it out by reference;
 * admin_get_permission_tree wraps the same data in a Result for the command registry. Both
 * therefore give the same modules in the same order, and a change to the table reaches both at
 * once.
 */
#include "commands/auth/catalogue.hpp"

#include "core/record_json.hpp"

namespace pos::commands::auth {

// A module holds a vector of items, so the JSON form of PermissionModule relies on that of
// PermissionItem.
POS_RECORD_JSON(PermissionItem)
POS_RECORD_JSON(PermissionModule)

const std::vector<PermissionModule>& permission_catalogue() {
    // Built on the first call and kept until the program ends; C++ makes this initialization safe
    // when several threads call at once. The braces fill the fields in declaration order: id,
    // label, permissions. Every key starts with its module's id and a dot, as "billing.refund"
    // does under "billing", and a new key should keep to that. Renaming a key changes the right
    // itself, while a label is display text.
    static const std::vector<PermissionModule> catalogue = {
        {"dashboard",
         "首页仪表盘",
         {{"dashboard.view", "查看仪表盘"}, {"dashboard.view_revenue", "查看营业额"}}},
        {"customer",
         "客户管理",
         {{"customer.view", "查看客户"},
          {"customer.create", "新增客户"},
          {"customer.edit", "编辑客户"},
          {"customer.delete", "删除客户"},
          {"customer.view_sensitive", "查看敏感信息（手机号/余额）"},
          {"customer.adjust_balance", "调整余额积分"}}},
        {"appointment",
         "预约管理",
         {{"appointment.view", "查看预约"},
          {"appointment.create", "新建预约"},
          {"appointment.edit", "编辑预约"},
          {"appointment.cancel", "取消预约"},
          {"appointment.manage_schedule", "管理排班"}}},
        {"billing",
         "收银结账",
         {{"billing.view", "查看订单"},
          {"billing.create", "创建订单"},
          {"billing.apply_discount", "使用优惠"},
          {"billing.collect", "收款结算"},
          {"billing.void", "整单作废"},
          {"billing.change_price", "修改价格"},
          {"billing.refund", "退款操作"},
          {"billing.print_receipt", "打印小票"}}},
        {"inventory",
         "进销存",
         {{"inventory.view", "查看商品"},
          {"inventory.manage", "管理商品"},
          {"inventory.view_cost", "查看成本价"},
          {"inventory.stock", "库存操作"},
          {"inventory.stocktaking", "盘点操作"}}},
        {"analytics",
         "数据统计",
         {{"analytics.view", "查看统计"},
          {"analytics.staff_performance", "员工业绩"},
          {"analytics.salary_report", "薪资报表"},
          {"analytics.custom_range", "自定义日期范围"}}},
        {"employee",
         "员工管理",
         {{"employee.view", "查看员工"},
          {"employee.create", "新增员工"},
          {"employee.edit", "编辑员工"},
          {"employee.delete", "删除员工"},
          {"employee.view_salary", "查看薪资"},
          {"employee.manage_attendance", "管理考勤"},
          {"employee.manage_payroll", "管理工资单"}}},
        {"ai",
         "AI智能体",
         {{"ai.access", "访问AI助手"},
          {"ai.customer_insight", "客户洞察"},
          {"ai.sales_marketing", "销售与营销"},
          {"ai.business_compass", "经营罗盘"}}},
        {"settings",
         "系统设置",
         {{"settings.access", "访问设置"},
          {"settings.store_info", "门店信息"},
          {"settings.services", "服务项目"},
          {"settings.packages", "套餐卡管理"},
          {"settings.coupons", "优惠券管理"},
          {"settings.member_levels", "会员等级"},
          {"settings.printer", "打印机"},
          {"settings.backup", "数据备份"},
          {"settings.mobile_access", "移动端管理"},
          {"settings.system", "系统管理"}}},
        {"auth",
         "账号与权限",
         {{"auth.manage_accounts", "管理账号"}, {"auth.set_permissions", "设置权限"}}},
        {"coupon",
         "优惠券使用",
         {{"coupon.issue", "发放优惠券"}, {"coupon.view_usage", "查看使用记录"}}},
        {"package_card",
         "套餐卡使用",
         {{"package_card.sell", "售卖套餐"}, {"package_card.refund", "退套餐"}}},
        {"marketing",
         "营销模板",
         {{"marketing.view", "查看营销模板"},
          {"marketing.manage", "管理营销模板"},
          {"marketing.schedule", "管理营销排期"}}},
        {"mobile", "移动端", {{"mobile.access", "移动端登录"}}},
        {"system", "系统级", {{"system.update", "系统更新"}, {"system.operation_log", "操作日志"}}},
    };
    // The reference stays valid for the rest of the run, and being const it cannot be used to
    // alter the shared table.
    return catalogue;
}

// The Result owns a copy of the table, so what a caller does with its answer leaves the shared one
// untouched.
Result<std::vector<PermissionModule>> admin_get_permission_tree() {
    return permission_catalogue();
}

}  // namespace pos::commands::auth
