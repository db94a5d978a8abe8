#include "lan/ws_session.hpp"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <expected>
#include <functional>

namespace pos::lan {

namespace websocket = beast::websocket;

namespace {

// A signaling message is a short JSON object; a longer one ends the channel.
constexpr std::size_t kSignalingMessageLimit = 64 * 1024;

// A WebSocket channel on Beast's stream: messages queued from any thread are written one at a
// time, in order, on the connection's own I/O thread.
class BeastChannel : public WsChannel, public std::enable_shared_from_this<BeastChannel> {
  public:
    explicit BeastChannel(beast::tcp_stream&& stream) : ws(std::move(stream)) {}

    bool send(std::string text) override {
        if (send_ended) return false;
        asio::post(ws.get_executor(), [self = shared_from_this(), text = std::move(text)] {
            if (self->send_ended) return;  // the text is dropped, as queued texts are at the end
            self->queue.push_back(std::move(text));
            self->pump();
        });
        return true;
    }
    void end_sending() override {
        asio::post(ws.get_executor(), [self = shared_from_this()] {
            self->end_wanted = true;
            self->pump();
        });
    }
    void close_with(std::uint16_t code) override {
        asio::post(ws.get_executor(), [self = shared_from_this(), code] {
            // The first reason asked for is the one the device is told.
            if (!self->close_wanted) self->close_code = code;
            self->close_wanted = true;
            self->pump();
        });
    }

    websocket::stream<beast::tcp_stream> ws;
    std::function<void()> on_send_end;

    // The handshake is done: what was queued before it goes out now. On the connection's
    // thread.
    void accepted() {
        ready = true;
        pump();
    }
    // The handshake failed: nothing will be sent.
    void refused() { send_ended = true; }

  private:
    // Runs on the connection's thread only.
    void pump() {
        if (!ready || writing || send_ended) return;
        if (queue.empty() && !end_wanted && !close_wanted) return;
        writing = true;
        asio::co_spawn(ws.get_executor(), write_all(shared_from_this()), asio::detached);
    }
    static awaitable<void> write_all(std::shared_ptr<BeastChannel> self) {
        bool broken = false;
        while (!self->queue.empty() && !broken) {
            std::string text = std::move(self->queue.front());
            self->queue.pop_front();
            self->ws.text(true);
            auto [ec, n] = co_await self->ws.async_write(asio::buffer(text), tuple_awaitable);
            broken = static_cast<bool>(ec);
        }
        if (broken || self->end_wanted || self->close_wanted) {
            self->send_ended = true;
            self->queue.clear();
            if (!broken && self->close_wanted)
                co_await self->ws.async_close(
                    websocket::close_reason(static_cast<websocket::close_code>(self->close_code)),
                    tuple_awaitable);
            if (auto done = std::move(self->on_send_end)) done();
        }
        self->writing = false;
    }

    std::atomic<bool> send_ended = false;
    std::deque<std::string> queue;
    bool ready = false;
    bool writing = false;
    bool end_wanted = false;
    bool close_wanted = false;
    std::uint16_t close_code = kCloseNormal;
};

}  // namespace

bool is_websocket_upgrade(const http::request<http::string_body>& msg) {
    return websocket::is_upgrade(msg);
}

awaitable<void> upgrade_to_websocket(beast::tcp_stream& stream, std::shared_ptr<ServerShared> core,
                                     const Route& route, http::request<http::string_body> msg,
                                     const std::string& peer,
                                     std::map<std::string, std::string> params,
                                     std::function<void()> release_place) {
    unsigned version = msg.version();
    std::string host(host_of(msg));
    Request req = to_request(http::request<http::string_body>(msg), peer);
    req.params = std::move(params);
    // A page of another site may not open the channel with a device's cookie.
    if (!same_origin(req)) {
        co_await write_reply(stream, *core, empty_reply(403), false, false, version, host);
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        co_return;
    }
    stream.expires_never();
    auto channel = std::make_shared<BeastChannel>(std::move(stream));
    auto opened = co_await asio::co_spawn(
        core->db_pool,
        [&]() -> awaitable<std::expected<WsSession, HttpReply>> {
            try {
                RouteCtx ctx{core->state, req};
                if (auto refusal = prepare_route(route, ctx))
                    co_return std::unexpected(std::move(*refusal));
                auto s = route.upgrade(ctx, channel);
                if (!s) co_return std::unexpected(error_reply(s.error()));
                co_return std::move(*s);
            } catch (const std::exception& e) {
                co_return std::unexpected(internal_error_reply(e.what()));
            }
        },
        use_awaitable);
    auto& lowest = beast::get_lowest_layer(channel->ws);
    if (!opened) {
        co_await write_reply(lowest, *core, std::move(opened.error()), false, false, version, host);
        beast::error_code ec;
        lowest.socket().shutdown(tcp::socket::shutdown_send, ec);
        co_return;
    }
    WsSession session = std::move(*opened);
    if (release_place) release_place();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = core->options.ws_idle_timeout;
    timeouts.keep_alive_pings = true;
    channel->ws.set_option(timeouts);
    channel->ws.read_message_max(kSignalingMessageLimit);
    // Opened before the 101 is written: a device that has read its 101 is already listed.
    // What is sent to it meanwhile waits in the channel until the handshake is done.
    if (session.on_open) session.on_open();
    auto [aec] = co_await channel->ws.async_accept(msg, tuple_awaitable);
    if (aec) {
        channel->refused();
        if (session.on_close) session.on_close();
        co_return;
    }
    channel->on_send_end = std::move(session.on_send_end);
    channel->accepted();
    beast::flat_buffer buffer;
    for (;;) {
        auto [rec, n] = co_await channel->ws.async_read(buffer, tuple_awaitable);
        if (rec) break;
        if (session.on_message) session.on_message(beast::buffers_to_string(buffer.data()));
        buffer.consume(buffer.size());
    }
    if (session.on_close) session.on_close();
}

}  // namespace pos::lan
