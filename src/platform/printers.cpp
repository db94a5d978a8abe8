/*
 * Builds the list of print queues from one of two sources. The environment setting is looked at
 * first, and when it holds a value CUPS is not asked at all.
 */
#include "platform/printers.hpp"

#include <cups/cups.h>

#include "platform/config.hpp"

namespace pos::platform {

namespace {

std::vector<SystemPrinter> fixed_list(const std::string& text) {
    std::vector<SystemPrinter> out;
    std::size_t start = 0;
    // The end test lets the last name through without a comma after it: for "A,*B" the starts are
    // 0 and 2, then 5 exceeds the size 4.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(start, end - start);
        bool is_default = !name.empty() && name.front() == '*';
        if (is_default) name.erase(0, 1);
        // Tested after the star is gone, so "A,,*" gives A alone.
        if (!name.empty()) out.push_back({name, is_default});
        start = end + 1;
    }
    return out;
}

}  // namespace

std::vector<SystemPrinter> enumerate_system_printers() {
    std::string fixed = config::env_or("PRINTERS", "");
    if (fixed == kNoPrinters) return {};
    if (!fixed.empty()) return fixed_list(fixed);

    cups_dest_t* dests = nullptr;
    int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<SystemPrinter> out;
    if (n <= 0 || !dests) {
        cupsFreeDests(n, dests);
        return out;
    }
    for (int i = 0; i < n; ++i) {
        const cups_dest_t& d = dests[i];
        if (d.instance || !d.name) continue;
        out.push_back({d.name, d.is_default != 0});
    }
    // The names were copied into strings above, so the CUPS array can go.
    cupsFreeDests(n, dests);
    return out;
}

}  // namespace pos::platform
