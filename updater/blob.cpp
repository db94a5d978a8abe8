/*
 * Exposes the bytes between two externally defined symbols as a span, without copying them.
 */
#include "blob.hpp"

// Declared as arrays, not pointers, so the name itself yields the symbol's address.
extern "C" const unsigned char pos_updater_blob_start[];
extern "C" const unsigned char pos_updater_blob_end[];

namespace pos::updater {

std::span<const unsigned char> embedded_updater() {
    return {pos_updater_blob_start, pos_updater_blob_end};
}

}  // namespace pos::updater
