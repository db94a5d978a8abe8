// The printers of this machine, as the print system lists them.
#pragma once

#include <string>
#include <vector>

namespace pos::platform {

struct SystemPrinter {
    std::string name;
    bool is_default = false;
};

// One entry per print queue (instances left out) in the print system's order, the default
// queue marked; an empty list on any failure. HARLUN_PRINTERS replaces the system's list, for
// tests of the pages, whatever printers the machine has: "A,*B" (names separated by commas, the
// default one starred), or kNoPrinters for none. Unset or empty, the system's list.
constexpr const char* kNoPrinters = "-";
std::vector<SystemPrinter> enumerate_system_printers();

}  // namespace pos::platform
