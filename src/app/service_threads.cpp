/*
 * Gives each filled slot a detached thread and stops a task's exception inside it, since one that
 * escaped would terminate the whole process.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "app/services.hpp"

namespace pos::app {

void start_service_threads(const std::array<ServiceThread, 4>& threads, AppHandle& app) {
    for (const auto& t : threads) {
        if (!t.task) continue;
        try {
            // The slot is copied because the thread may outlive the array. The handle is held by
            // reference and the name is only a view, so both must outlive the thread.
            std::thread([t, &app] {
                try {
                    t.task(app);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "the %.*s thread stopped: %s\n",
                                 static_cast<int>(t.service.size()), t.service.data(), e.what());
                } catch (...) {
                    std::fprintf(stderr, "the %.*s thread stopped\n",
                                 static_cast<int>(t.service.size()), t.service.data());
                }
            }).detach();
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
            std::fflush(nullptr);
            std::_Exit(101);
        }
    }
}

}  // namespace pos::app
