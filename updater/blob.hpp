// The finished updater program, carried inside the main program.
#pragma once

#include <span>

namespace pos::updater {

std::span<const unsigned char> embedded_updater();

}  // namespace pos::updater
