// The updater program: no arguments; its instruction lies beside its own program file.
#include <cstdio>

#include "platform/process.hpp"
#include "updater.hpp"

int main() {
    auto self = pos::platform::current_exe_path();
    if (!self) {
        std::fprintf(stderr, "[update] Failed to read instruction file: %s\n",
                     self.error().c_str());
        return 1;
    }
    return pos::updater::run_update(self->parent_path());
}
