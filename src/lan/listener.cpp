#include "lan/listener.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <chrono>

namespace pos::lan {

void wake_listener(const std::shared_ptr<ServerShared>& core) {
    asio::post(core->slot_free.get_executor(), [core] { core->slot_free.cancel(); });
}

void connection_ended(const std::shared_ptr<ServerShared>& core, std::string peer) {
    asio::post(core->slot_free.get_executor(), [core, peer = std::move(peer)] {
        --core->live;
        if (auto it = core->per_peer.find(peer); it != core->per_peer.end() && --it->second == 0)
            core->per_peer.erase(it);
        core->slot_free.cancel();
    });
}

awaitable<void> accept_loop(tcp::acceptor& acceptor, std::vector<asio::io_context*> contexts,
                            std::shared_ptr<ServerShared> core,
                            boost::system::error_code& failure) {
    std::size_t next = 0;
    for (;;) {
        asio::io_context& target = *contexts[next++ % contexts.size()];
        auto [ec, socket] = co_await acceptor.async_accept(target, tuple_awaitable);
        if (ec == asio::error::operation_aborted) co_return;
        if (ec) {
            // Out of descriptors and the like pass; the listener itself failing ends serving.
            if (ec == asio::error::no_descriptors || ec == asio::error::connection_aborted ||
                ec == asio::error::no_buffer_space) {
                asio::steady_timer t(acceptor.get_executor(), std::chrono::milliseconds(50));
                co_await t.async_wait(tuple_awaitable);
                continue;
            }
            failure = ec;
            co_return;
        }
        // One peer gets no more than its share of the places: more are closed at once.
        boost::system::error_code pec;
        std::string peer = socket.remote_endpoint(pec).address().to_string(pec);
        unsigned& from_peer = core->per_peer[peer];
        if (from_peer >= core->options.max_connections_per_peer) {
            socket.close(pec);
            continue;
        }
        ++from_peer;
        // At the cap the connection that has waited longest in a read makes room, and the
        // new one takes its place once it has ended; when every place is serving a request,
        // the new one waits for a free place. The cap is never exceeded.
        while (core->live >= core->options.max_connections) {
            // Set before looking, so that a connection that begins to wait after the look
            // wakes the wait below.
            core->listener_at_cap.store(true);
            if (core->waiting.close_oldest()) core->listener_at_cap.store(false);
            core->slot_free.expires_at(asio::steady_timer::time_point::max());
            co_await core->slot_free.async_wait(tuple_awaitable);
            if (!acceptor.is_open()) co_return;
        }
        core->listener_at_cap.store(false);
        ++core->live;
        start_http_session(std::move(socket), core, std::move(peer));
    }
}

}  // namespace pos::lan
