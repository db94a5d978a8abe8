/*
 * Turns the table of web files into a host configuration on a worker thread, then passes it to
 * run_host on the caller's thread. Both threads share one ContextJob: the worker leaves either a
 * config or an error text in it, and the join makes that result ready to read. The store is closed
 * after the host returns, and the exit code is read last.
 */
#include "app/run_application.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "app/setup.hpp"
#include "db/store.hpp"

namespace pos::app {
namespace {

[[noreturn]] void fatal(const std::string& text) {
    // _Exit runs no destructors or atexit handlers and need not flush streams, so the flush must
    // come first.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(nullptr);
    std::_Exit(101);
}

struct ContextJob {
    const host::WebFileTable* files;
    std::optional<host::HostConfig> config;
    std::string panic;
};

void* build_app_context_thread(void* p) {
    auto* job = static_cast<ContextJob*>(p);
    // An exception leaving a pthread start routine would terminate the process without the line
    // that fatal prints.
    try {
        job->config = host::build_app_context(*job->files);
    } catch (const std::exception& e) {
        job->panic = e.what();
    } catch (...) {
        job->panic = "unknown error";
    }
    return nullptr;
}

host::HostConfig build_on_config_thread(const host::WebFileTable& files) {
    ContextJob job{&files, std::nullopt, ""};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &build_app_context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    // Linux allows 15 characters in a thread name; this one has 11.
    pthread_setname_np(thread, "app-context");
    pthread_join(thread, nullptr);
    if (!job.config)
        fatal("the generated host configuration panicked during creation: " + job.panic);
    return std::move(*job.config);
}

}  // namespace

int run_application(const host::WebFileTable& files, host::HostHooks hooks) {
    host::HostConfig config = build_on_config_thread(files);
    auto r = host::run_host(
        std::move(config), [](host::DesktopApp& app) { setup_application(app); }, std::move(hooks));
    if (!r) fatal("error while running the application: " + r.error());
    // The window closed: a command still running finishes its write, then the log is folded
    // into the file and every connection closed before the service threads are cut off.
    db::close_store();
    return host::requested_exit_code();
}

}  // namespace pos::app
