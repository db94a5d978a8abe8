// The till catalogue that `gen_store --till` adds and the checkout benchmark sells: two
// services with a store-wide commission rate (the first uses a consumable), two goods, a
// technician and a coupon without a per-customer limit. Stock and coupon uses never run out.
#pragma once

namespace pos::bench::till {

inline constexpr const char* kTechnician = "gen-till-tech";
inline constexpr const char* kServiceA = "gen-till-svc-a";  // 面部护理, 298, rate 0.2
inline constexpr const char* kServiceB = "gen-till-svc-b";  // 肩颈按摩, 198, rate 0.1
inline constexpr const char* kGoodA = "gen-till-good-a";    // 精华液, 168
inline constexpr const char* kGoodB = "gen-till-good-b";    // 面霜, 88
inline constexpr const char* kConsumable = "gen-till-cons";  // 精油, two per service A
inline constexpr const char* kCoupon = "gen-till-cpn";      // 20 off

}  // namespace pos::bench::till
