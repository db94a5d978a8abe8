// What the set-up step runs that other subsystems provide: the refresh of the updater program
// file and the service threads (LAN server, mDNS announcement, industry sync at start, the
// fill of the daily summaries).
// Each arrives with its own subsystem and is wired in at one place, services.cpp; an empty
// slot is skipped.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace pos::app {

// The one task of a service thread: builds whatever runtime it needs, runs until the service
// ends (for the LAN server and mDNS: the life of the process) and prints its own error lines.
using ServiceTask = void (*)(AppHandle& app);

struct ServiceThread {
    std::string_view service;  // named in the thread's failure line
    ServiceTask task = nullptr;
};

struct StartupServices {
    Status (*ensure_updater_file)(AppHandle& app) = nullptr;
    // Started in this order.
    std::array<ServiceThread, 4> threads;
};

const StartupServices& startup_services();

// Starts one detached thread per filled slot, in order, each with the handle. A thread that
// cannot be started stops the program ("failed to spawn thread: {}"); a task that throws ends
// its own thread with one line on standard error.
void start_service_threads(const std::array<ServiceThread, 4>& threads, AppHandle& app);

}  // namespace pos::app
