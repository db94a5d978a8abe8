// The built-in catalogue of industry templates: a typical store of each trade with its
// settings and starter services, staff and goods. It belongs to the program, not the store.
#include "settings.hpp"

namespace pos::commands::settings {

namespace {

// Turns a table of literals built into the program into IndustryTemplate records, and writes such
// records as JSON. get_industry_templates walks raw_catalogue, copies each RawTemplate into a
// record that owns its strings, and folds the id, the two hours and the interval into a settings
// map. The to_json overloads pass through one set of helpers that take the JSON type as a
// parameter, so OJson and Json output get the same keys and values. The table is the only shared
// state; it is const and fills itself on first use, so no call has to come before another.
struct RawTemplate {
    // Serves three purposes in the finished record: its id, its category and its industry_type
    // setting. Changing the text here changes all three together.
    const char* id;
    const char* name;
    const char* description;
    // Clock times are kept as zero-padded text and copied unchanged into the settings. The closing
    // time may be smaller than the opening time: the 足浴按摩 entry runs from "12:00" to "02:00", so
    // code that compares the two must allow for a day that passes midnight.
    const char* hours_start;
    const char* hours_end;
    // Text rather than a number because it ends up as a value of SettingsMap, which holds only
    // strings.
    const char* appointment_interval;
    std::vector<TemplateService> services;
    std::vector<TemplateEmployee> employees;
    std::vector<TemplateProduct> products;
};

// Prices are whole amounts of the store's currency; durations are minutes.
const std::vector<RawTemplate>& raw_catalogue() {
    // Built once, on the first call, and the language guarantees that this also holds when several
    // threads arrive together. Every entry is filled by position, so the order of values must
    // follow the order of members in RawTemplate and in the Template structs of settings.hpp. A
    // service such as {"基础面部护理", "面部护理", 198.0, 60} is name, category, price 198 and 60 minutes,
    // while in a product the fourth value is the stock: {"玻尿酸精华液", "护肤品", 298.0, 20} means 20
    // pieces. A member inserted in the middle of a struct would shift the values behind it.
    static const std::vector<RawTemplate> kCatalogue = {
        {"美容",
         "美容院",
         "适用于面部护理、身体护理等美容门店",
         "09:00",
         "21:00",
         "60",
         {{"基础面部护理", "面部护理", 198.0, 60},
          {"深层清洁", "面部护理", 298.0, 90},
          {"美白补水", "面部护理", 398.0, 90},
          {"全身精油SPA", "身体护理", 498.0, 120},
          {"肩颈调理", "身体护理", 298.0, 60},
          {"眼部护理", "面部护理", 168.0, 45},
          {"刮痧排毒", "身体护理", 258.0, 60},
          {"手部护理", "手部护理", 128.0, 30}},
         {{"店长", "manager", 1},
          {"前台", "receptionist", 1},
          {"高级美容师", "technician", 2},
          {"美容师", "technician", 2},
          {"学徒", "trainee", 1}},
         {{"玻尿酸精华液", "护肤品", 298.0, 20},
          {"美白面膜（盒）", "面膜", 168.0, 30},
          {"玫瑰精油套装", "精油", 498.0, 10},
          {"防晒霜", "护肤品", 198.0, 25},
          {"卸妆水", "护肤品", 88.0, 40}}},
        {"医美",
         "医美/轻医美",
         "适用于注射美容、光电项目、皮肤管理等医美机构",
         "09:00",
         "18:00",
         "30",
         {{"水光针", "注射美容", 1980.0, 60},
          {"肉毒素除皱", "注射美容", 2980.0, 30},
          {"光子嫩肤", "光电项目", 880.0, 45},
          {"热玛吉", "光电项目", 12800.0, 90},
          {"皮肤检测+方案", "皮肤管理", 198.0, 30},
          {"玻尿酸填充", "注射美容", 3800.0, 30},
          {"皮秒激光", "光电项目", 2800.0, 45},
          {"线雕提升", "抗衰项目", 8800.0, 90}},
         {{"主治医生", "manager", 1},
          {"咨询师", "receptionist", 2},
          {"护士", "technician", 3},
          {"操作师", "technician", 2},
          {"前台", "receptionist", 1}},
         {{"医用修复面膜（盒）", "护肤品", 268.0, 50},
          {"修复精华液", "护肤品", 398.0, 30},
          {"防晒喷雾", "护肤品", 158.0, 40},
          {"生长因子凝胶", "护肤品", 488.0, 20}}},
        {"皮肤管理",
         "皮肤管理",
         "适用于轻护肤、皮肤调理、问题肌修复等门店",
         "10:00",
         "21:00",
         "60",
         {{"基础皮肤管理", "皮肤管理", 168.0, 60},
          {"深层清洁管理", "皮肤管理", 268.0, 75},
          {"补水修复管理", "皮肤管理", 328.0, 90},
          {"祛痘管理", "问题肌修复", 398.0, 90},
          {"敏感肌修复", "问题肌修复", 458.0, 90},
          {"LED光疗管理", "皮肤管理", 198.0, 30},
          {"V脸提升管理", "皮肤管理", 388.0, 60},
          {"水光灌注管理", "皮肤管理", 528.0, 75}},
         {{"店长", "manager", 1}, {"皮肤管理师", "technician", 3}, {"前台", "receptionist", 1}},
         {{"安瓶精华", "护肤品", 198.0, 30},
          {"修复面霜", "护肤品", 268.0, 25},
          {"清洁泥膜", "面膜", 158.0, 35},
          {"防晒乳", "护肤品", 138.0, 40},
          {"水光面膜（盒）", "面膜", 228.0, 30}}},
        {"美发",
         "美发店",
         "适用于剪发、染发、烫发等美发门店",
         "09:00",
         "21:00",
         "30",
         {{"精剪", "剪发", 68.0, 30},
          {"烫发", "烫发", 298.0, 120},
          {"染发", "染发", 198.0, 90},
          {"护理", "护理", 128.0, 45},
          {"造型设计", "造型", 158.0, 60},
          {"头皮护理", "护理", 168.0, 45},
          {"接发", "接发", 580.0, 150},
          {"儿童理发", "剪发", 38.0, 20}},
         {{"技术总监", "manager", 1},
          {"发型师", "technician", 3},
          {"助理", "trainee", 2},
          {"洗护师", "trainee", 2},
          {"前台", "receptionist", 1}},
         {{"洗发水（瓶）", "洗护", 88.0, 40},
          {"护发素", "洗护", 68.0, 35},
          {"弹力素", "造型", 58.0, 25},
          {"染发剂（盒）", "染发剂", 128.0, 30},
          {"定型喷雾", "造型", 48.0, 45}}},
        {"美甲美睫纹绣",
         "美甲美睫纹绣",
         "适用于美甲、美睫等门店",
         "10:00",
         "21:00",
         "30",
         {{"基础美甲", "美甲", 88.0, 45},
          {"光疗甲", "美甲", 168.0, 60},
          {"手部护理", "美甲", 98.0, 30},
          {"美睫-自然款", "美睫", 198.0, 90},
          {"美睫-浓密款", "美睫", 298.0, 120},
          {"水晶甲", "美甲", 188.0, 60},
          {"晕染甲", "美甲", 158.0, 60},
          {"卸甲+修护", "美甲", 48.0, 20}},
         {{"店长", "manager", 1},
          {"美甲师", "technician", 3},
          {"美睫师", "technician", 2},
          {"前台", "receptionist", 1}},
         {{"甲油胶（套）", "美甲用品", 68.0, 30},
          {"光疗灯", "工具", 128.0, 5},
          {"美甲贴片（盒）", "美甲用品", 38.0, 50},
          {"假睫毛（盒）", "美甲用品", 58.0, 40},
          {"卸甲水", "美甲用品", 28.0, 30}}},
        {"半永久纹绣",
         "纹绣/半永久",
         "适用于半永久纹眉、纹唇、纹眼线等门店",
         "09:00",
         "18:00",
         "60",
         {{"韩式半永久眉", "纹绣", 1280.0, 120},
          {"美瞳线", "纹绣", 980.0, 90},
          {"纹唇", "纹绣", 1580.0, 120},
          {"乳晕漂红", "纹绣", 2980.0, 120},
          {"补色", "纹绣", 380.0, 60},
          {"发际线纹绣", "纹绣", 1880.0, 90}},
         {{"纹绣师", "technician", 2}, {"助理", "trainee", 1}, {"咨询师", "receptionist", 1}},
         {{"修复膏", "护肤品", 68.0, 30},
          {"色乳（瓶）", "工具", 198.0, 15},
          {"麻药膏", "工具", 88.0, 25},
          {"一次性针片（盒）", "工具", 48.0, 40}}},
        {"SPA",
         "SPA养生馆",
         "适用于SPA、养生、按摩等门店",
         "10:00",
         "22:00",
         "60",
         {{"全身SPA", "SPA", 598.0, 120},
          {"芳香精油推背", "SPA", 398.0, 90},
          {"经络疏通", "养生", 298.0, 60},
          {"艾灸调理", "养生", 198.0, 60},
          {"足部理疗", "养生", 168.0, 60},
          {"热石疗法", "SPA", 458.0, 90},
          {"头部放松SPA", "SPA", 198.0, 45},
          {"淋巴排毒", "养生", 498.0, 90}},
         {{"店长", "manager", 1}, {"SPA理疗师", "technician", 4}, {"前台", "receptionist", 1}},
         {{"精油套装", "精油", 398.0, 15},
          {"艾条（盒）", "工具", 58.0, 30},
          {"泡脚药包（盒）", "工具", 38.0, 40},
          {"身体乳", "护肤品", 128.0, 25},
          {"热石套装", "工具", 268.0, 5}}},
        {"足浴按摩",
         "足疗/按摩店",
         "适用于足疗、按摩、推拿等门店",
         "12:00",
         "02:00",
         "30",
         {{"足底按摩60min", "足疗", 128.0, 60},
          {"足底按摩90min", "足疗", 168.0, 90},
          {"全身推拿", "按摩", 198.0, 60},
          {"肩颈推拿", "按摩", 128.0, 30},
          {"拔罐/刮痧", "理疗", 98.0, 30},
          {"修脚", "足疗", 68.0, 30},
          {"采耳", "理疗", 58.0, 20}},
         {{"店长", "manager", 1}, {"技师", "technician", 5}, {"前台/收银", "receptionist", 1}},
         {{"足浴药包（盒）", "工具", 38.0, 50},
          {"按摩油", "精油", 68.0, 20},
          {"拔罐器套装", "工具", 128.0, 5},
          {"艾灸贴（盒）", "工具", 48.0, 35}}},
        {"瑜伽普拉提",
         "瑜伽/普拉提馆",
         "适用于瑜伽、普拉提等健身塑形门店",
         "07:00",
         "21:00",
         "60",
         {{"基础瑜伽团课", "瑜伽", 68.0, 60},
          {"流瑜伽团课", "瑜伽", 88.0, 60},
          {"瑜伽私教", "瑜伽", 298.0, 60},
          {"普拉提团课", "普拉提", 98.0, 50},
          {"普拉提私教", "普拉提", 328.0, 60},
          {"冥想放松课", "瑜伽", 58.0, 45},
          {"空中瑜伽", "瑜伽", 108.0, 60}},
         {{"主教练", "manager", 1},
          {"瑜伽教练", "technician", 2},
          {"普拉提教练", "technician", 1},
          {"前台", "receptionist", 1}},
         {{"瑜伽垫", "工具", 128.0, 15},
          {"瑜伽服（套）", "工具", 198.0, 20},
          {"普拉提圈", "工具", 68.0, 10},
          {"拉力带", "工具", 38.0, 25},
          {"瑜伽砖（对）", "工具", 28.0, 30}}},
        {"健身",
         "私教/健身工作室",
         "适用于私人教练、健身工作室等门店",
         "07:00",
         "22:00",
         "60",
         {{"私教课60min", "私教", 298.0, 60},
          {"私教课90min", "私教", 398.0, 90},
          {"体测+方案制定", "体测", 128.0, 45},
          {"拉伸放松课", "私教", 168.0, 30},
          {"小团课（3-5人）", "团课", 88.0, 60},
          {"搏击操课", "团课", 128.0, 60},
          {"产后恢复课", "私教", 358.0, 60}},
         {{"工作室负责人", "manager", 1},
          {"私人教练", "technician", 3},
          {"前台", "receptionist", 1}},
         {{"运动手套", "工具", 48.0, 20},
          {"蛋白粉（桶）", "营养品", 298.0, 10},
          {"运动水壶", "工具", 58.0, 25},
          {"阻力带", "工具", 38.0, 30},
          {"护膝", "工具", 78.0, 15}}},
        {"宠物美容",
         "宠物美容/宠物店",
         "适用于宠物美容、宠物洗护、宠物零售等门店",
         "09:00",
         "19:00",
         "60",
         {{"基础洗护（小型犬）", "洗护", 80.0, 60},
          {"基础洗护（大型犬）", "洗护", 120.0, 90},
          {"精修造型", "美容", 198.0, 120},
          {"猫洗澡", "洗护", 128.0, 60},
          {"去泪痕/去死毛", "护理", 58.0, 30},
          {"宠物SPA", "美容", 168.0, 60},
          {"药浴", "护理", 98.0, 45}},
         {{"店长", "manager", 1},
          {"宠物美容师", "technician", 2},
          {"洗护助理", "trainee", 2},
          {"前台", "receptionist", 1}},
         {{"狗粮（袋）", "宠物食品", 168.0, 20},
          {"猫粮（袋）", "宠物食品", 148.0, 20},
          {"宠物沐浴露", "宠物用品", 58.0, 30},
          {"零食大礼包", "宠物食品", 38.0, 40},
          {"玩具球", "宠物用品", 18.0, 50},
          {"牵引绳", "宠物用品", 28.0, 25}}},
        {"摄影写真",
         "摄影/写真工作室",
         "适用于写真、证件照、商业摄影等工作室",
         "09:00",
         "20:00",
         "60",
         {{"证件照", "证件照", 58.0, 15},
          {"个人写真基础套", "写真", 598.0, 120},
          {"个人写真精修套", "写真", 1280.0, 180},
          {"形象照", "商业摄影", 298.0, 60},
          {"产品拍摄", "商业摄影", 498.0, 120},
          {"亲子照", "写真", 888.0, 90},
          {"毕业照", "写真", 688.0, 60}},
         {{"主摄影师", "manager", 1},
          {"摄影助理", "trainee", 1},
          {"化妆师", "technician", 1},
          {"后期修图师", "technician", 1},
          {"客服/前台", "receptionist", 1}},
         {{"相框（个）", "周边产品", 38.0, 30},
          {"精装相册", "周边产品", 128.0, 15},
          {"电子底片U盘", "周边产品", 48.0, 20},
          {"化妆品套装", "工具", 298.0, 5}}},
        {"综合门店",
         "综合美业",
         "适用于包含多种服务项目的综合美业门店",
         "09:00",
         "21:00",
         "30",
         {{"面部深层护理", "美容", 398.0, 90},
          {"精剪造型", "美发", 128.0, 45},
          {"艺术美甲", "美甲", 188.0, 60},
          {"美睫嫁接", "美睫", 258.0, 90},
          {"肩颈SPA", "SPA", 298.0, 60},
          {"全身精油SPA", "SPA", 498.0, 120},
          {"烫染套餐", "美发", 398.0, 150},
          {"祛痘护理", "美容", 328.0, 60}},
         {{"店长", "manager", 1},
          {"前台", "receptionist", 1},
          {"美容师", "technician", 2},
          {"美发师", "technician", 2},
          {"美甲师", "technician", 1},
          {"美睫师", "technician", 1}},
         {{"玻尿酸精华", "护肤品", 298.0, 20},
          {"洗发水", "洗护", 88.0, 30},
          {"甲油胶套装", "美甲用品", 68.0, 15},
          {"面膜（盒）", "面膜", 168.0, 25},
          {"精油套装", "精油", 398.0, 10}}},
    };
    // The reference stays valid until the program ends, so callers may loop over the table without
    // copying it.
    return kCatalogue;
}

// The braces become a JSON object, not an array, because each inner pair starts with a string key.
// Callers have to name J, since it appears only in the return type and can't be deduced from the
// argument.
template <class J>
J service_json(const TemplateService& x) {
    return {
        {"name", x.name}, {"category", x.category}, {"price", x.price}, {"duration", x.duration}};
}
// A role stays one object however many people it stands for: {"美容师", "technician", 2} gives a
// single entry with count 2, not two entries.
template <class J>
J employee_json(const TemplateEmployee& x) {
    return {{"name", x.name}, {"role", x.role}, {"count", x.count}};
}
// Differs from a service in its last key: the whole number here is written as stock, not as
// duration.
template <class J>
J product_json(const TemplateProduct& x) {
    return {{"name", x.name}, {"category", x.category}, {"price", x.price}, {"stock", x.stock}};
}

// Applies one to each item in order and collects the results. J is given by the caller, while T
// and F follow from the arguments, which is why J comes first in the parameter list.
template <class J, class T, class F>
J list_json(const std::vector<T>& items, F one) {
    // Starting from an explicit array makes an empty list come out as []; a default-constructed J
    // would be null and would stay null when the loop adds nothing.
    J out = J::array();
    for (const auto& x : items) out.push_back(one(x));
    return out;
}

// Builds the whole template, nested lists included, for either JSON type. A new member of
// IndustryTemplate appears in the output only once it is given a key here.
template <class J>
J template_json(const IndustryTemplate& t) {
    J j = J::object();
    j["id"] = t.id;
    j["name"] = t.name;
    j["category"] = t.category;
    j["description"] = t.description;
    // An object from the start, so that an empty settings map is written as {} and not as null.
    J s = J::object();
    // SettingsMap is a std::map, so the keys arrive sorted: appointment_interval comes first and
    // industry_type last, whatever order they were put in. The values remain strings, so an
    // interval of 60 is written as "60".
    for (const auto& [k, v] : t.settings) s[k] = v;
    j["settings"] = std::move(s);
    // Each list is paired with the helper for its element type, instantiated for the same J. The
    // nested items are therefore converted directly, without going through the to_json overloads
    // below.
    j["services"] = list_json<J>(t.services, service_json<J>);
    j["employees"] = list_json<J>(t.employees, employee_json<J>);
    j["products"] = list_json<J>(t.products, product_json<J>);
    return j;
}

}  // namespace

// The JSON library finds these overloads through the namespace of their argument type, so they
// have to stand beside the structs in pos::commands::settings and outside the unnamed namespace
// above.
void to_json(OJson& j, const TemplateService& s) {
    j = service_json<OJson>(s);
}
void to_json(OJson& j, const TemplateEmployee& e) {
    j = employee_json<OJson>(e);
}
void to_json(OJson& j, const TemplateProduct& p) {
    j = product_json<OJson>(p);
}
// Same helper as the Json overload below, so a change to the keys belongs in template_json and
// reaches both.
void to_json(OJson& j, const IndustryTemplate& t) {
    j = template_json<OJson>(t);
}
// Json needs no overloads of its own for services, employees and products to convert a template,
// because template_json calls their helpers itself.
void to_json(Json& j, const IndustryTemplate& t) {
    j = template_json<Json>(t);
}

// No step here reports an error, so the Result always holds a value. The caller gets its own
// copies and may change them without touching the table.
Result<std::vector<IndustryTemplate>> get_industry_templates() {
    std::vector<IndustryTemplate> out;
    out.reserve(raw_catalogue().size());
    for (const auto& r : raw_catalogue()) {
        // The four keys are distinct, so their order has no effect on the map. For the first entry
        // they yield industry_type 美容, business hours 09:00 to 21:00 and appointment_interval 60.
        const std::pair<std::string, std::string> pairs[] = {
            {"industry_type", r.id},
            {"business_hours_start", r.hours_start},
            {"business_hours_end", r.hours_end},
            {"appointment_interval", r.appointment_interval},
        };
        // Filled by position in the order of IndustryTemplate. r.id appears twice on purpose of
        // the layout: first as id, then as category, so the entry named 医美/轻医美 has 医美 for both.
        // The three lists are copied, since r refers to the const table that later calls read
        // again.
        out.push_back({r.id, r.name, r.id, r.description, settings_map_from_pairs(pairs),
                       r.services, r.employees, r.products});
    }
    return out;
}

}  // namespace pos::commands::settings
