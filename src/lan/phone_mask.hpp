// Phone numbers on the phone and tablet lists: shown whole only to accounts holding
// customer.view_sensitive.
#pragma once

#include "core/phone_mask.hpp"

namespace pos::lan {

using ::pos::mask_phone;

}  // namespace pos::lan
