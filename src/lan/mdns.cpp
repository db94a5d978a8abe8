/*
 * Publishes the LAN service through the Avahi daemon and keeps it published for as long as the
 * process runs. `advertise_mdns` gathers the names, port and TXT pairs into a description, hands
 * it to `MdnsAnnouncement::start`, and then sleeps forever so that the returned handle stays
 * alive. The handle owns one `State` with the Avahi objects, whose teardown order matters because
 * callbacks run on Avahi's own thread.
 */
#include "lan/mdns.hpp"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include "core/text.hpp"
#include "lan/router.hpp"
#include "lan/server.hpp"
#include "platform/config.hpp"

namespace pos::lan {
namespace {

void print_error(std::string_view reason) {
    // A string_view need not end in a zero byte, so its length is passed along.
    std::fprintf(stderr, "mDNS discovery service error: %.*s\n", static_cast<int>(reason.size()),
                 reason.data());
    std::fflush(stderr);
}

// "x.local." -> "x.local": Avahi takes names without the root label.
std::string without_root(std::string_view name) {
    if (name.ends_with('.')) name.remove_suffix(1);
    return std::string(name);
}

}  // namespace

std::string mdns_host_name(std::optional<std::string_view> system_name) {
    // The fallback goes through the same lowering and suffix, giving "localhost.local.".
    std::string host(system_name.value_or("LocalHost"));
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return host + ".local.";
}

MdnsService describe_mdns_service() {
    MdnsService s;
    s.instance = query_store_name_setting();
    std::optional<std::string_view> name;
    char buf[HOST_NAME_MAX + 1] = {};
    // The zeroed buffer is one byte longer than the size passed, so even a cut-off name is
    // terminated. A failed call, an empty name or invalid UTF-8 leaves `name` unset and selects
    // the fallback.
    if (gethostname(buf, sizeof buf - 1) == 0 && buf[0] != '\0' && valid_utf8(buf)) name = buf;
    s.host = mdns_host_name(name);
    s.port = read_api_port();
    s.txt = {{"path", "/api/discovery"}, {"app", "harlun-ai"}};
    return s;
}

// Pointers stay null until their object exists, so the destructor can clean up after a start that
// stopped at any step.
struct MdnsAnnouncement::State {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;

    ~State() {
        // Stop the poll's thread first: the callbacks then run no more.
        if (poll) avahi_threaded_poll_stop(poll);
        // The client must go before the poll, because its watches and timers are registered there.
        if (client) avahi_client_free(client);  // frees its groups too
        if (poll) avahi_threaded_poll_free(poll);
    }
};

// Everything is set up before the poll's thread starts, so these calls need no Avahi lock. Each
// early return lets the unique_ptr free whatever was created so far.
Result<MdnsAnnouncement> MdnsAnnouncement::start(const MdnsService& service) {
    auto state = std::make_unique<State>();
    state->poll = avahi_threaded_poll_new();
    if (!state->poll) return fail("cannot create the announcer's event loop");

    int error = 0;
    state->client = avahi_client_new(
        avahi_threaded_poll_get(state->poll), AvahiClientFlags(0),
        [](AvahiClient*, AvahiClientState st, void*) {
            if (st == AVAHI_CLIENT_FAILURE) print_error("the Avahi daemon went away");
        },
        nullptr, &error);
    if (!state->client) return fail(avahi_strerror(error));

    state->group = avahi_entry_group_new(
        state->client,
        [](AvahiEntryGroup* g, AvahiEntryGroupState st, void*) {
            if (st == AVAHI_ENTRY_GROUP_COLLISION)
                print_error("the service name is already taken on this network");
            else if (st == AVAHI_ENTRY_GROUP_FAILURE)
                print_error(avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(g))));
        },
        nullptr);
    if (!state->group) return fail(avahi_strerror(avahi_client_errno(state->client)));

    AvahiStringList* txt = nullptr;
    // "path" then "app" builds the list app, path; the reversal restores the announced order.
    for (const auto& [k, v] : service.txt)
        txt = avahi_string_list_add_pair(txt, k.c_str(), v.c_str());
    txt = avahi_string_list_reverse(txt);  // the list is built by prepending

    std::string type = without_root(kMdnsServiceType);
    std::string domain = "local";
    // Avahi takes type and domain separately: "_harlunai._tcp.local" splits at its last dot into
    // "_harlunai._tcp" and "local". The domain is copied out before the type is cut.
    if (auto dot = type.rfind('.'); dot != std::string::npos) {
        domain = type.substr(dot + 1);
        type.resize(dot);
    }
    std::string host = without_root(service.host);
    // The unspecified interface and protocol publish on all interfaces, over both IPv4 and IPv6.
    int rc = avahi_entry_group_add_service_strlst(
        state->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
        service.instance.c_str(), type.c_str(), domain.c_str(), host.c_str(), service.port, txt);
    // Freed before `rc` is looked at, so the failing path releases the list too.
    avahi_string_list_free(txt);
    if (rc < 0) return fail(avahi_strerror(rc));
    // The commit only submits the registration; a name collision is reported later through the
    // group's callback, after `start` may have succeeded.
    if ((rc = avahi_entry_group_commit(state->group)) < 0) return fail(avahi_strerror(rc));
    if (avahi_threaded_poll_start(state->poll) < 0)
        return fail("cannot start the announcer's event loop");
    // Ownership passes from the unique_ptr to the handle, whose destructor deletes the state.
    return MdnsAnnouncement(state.release());
}

// The source is left with null, so its destructor deletes nothing.
MdnsAnnouncement::MdnsAnnouncement(MdnsAnnouncement&& o) noexcept
    : state_(std::exchange(o.state_, nullptr)) {}

MdnsAnnouncement& MdnsAnnouncement::operator=(MdnsAnnouncement&& o) noexcept {
    // Without this check, assigning a handle to itself would delete the state and then keep the
    // dangling pointer.
    if (this != &o) {
        delete state_;
        state_ = std::exchange(o.state_, nullptr);
    }
    return *this;
}

MdnsAnnouncement::~MdnsAnnouncement() {
    delete state_;
}

void advertise_mdns(AppHandle&) {
    // An unset address means every interface, so the service is announced by default.
    std::string address = config::env_or("LAN_ADDRESS", "0.0.0.0");
    if (is_loopback_address(address)) {
        print_error("the LAN service listens only on the loopback address " + address);
        return;
    }
    MdnsService service = describe_mdns_service();
    auto announcement = MdnsAnnouncement::start(service);
    if (!announcement) {
        print_error(announcement.error());
        return;
    }
    std::printf("mDNS discovery service started: %s on port %u\n", service.instance.c_str(),
                static_cast<unsigned>(service.port));
    // Standard output may be buffered when it is not a terminal, and this function never returns
    // after success, so the line is pushed out now.
    std::fflush(stdout);
    // The daemon announces and answers for as long as the registration lives: the process's.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}

}  // namespace pos::lan
