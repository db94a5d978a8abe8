/*
 * Runs a WebSocket session for tests over Beast on the calling thread: the constructor connects
 * and asks for the upgrade, and later calls read, write or close on the same stream. Both read and
 * ends go through read_one, which holds the five-second deadline. They share the ended flag, so
 * after a failed read, a refused upgrade or a close, further reads return at once. The upgrade
 * response stays in res, which is where the status and the refusal body come from.
 */
#include "lan/ws_client.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace pos::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

struct WsClient::Impl {
    asio::io_context ioc;
    websocket::stream<beast::tcp_stream> ws{ioc};
    websocket::response_type res;
    int status = 0;
    bool ended = false;
    bool timed_out = false;

    // Runs one read with a deadline; false on error or when the deadline passes.
    bool read_one(std::string& out) {
        if (ended) return false;
        beast::flat_buffer buf;
        // would_block stands for "not finished": the handler overwrites it, so finding it after
        // run_for means the read is still pending.
        beast::error_code ec = asio::error::would_block;
        ws.async_read(buf, [&](beast::error_code e, std::size_t) { ec = e; });
        // A context that ran out of work stays stopped, and without the restart the second read's
        // run_for would return at once.
        ioc.restart();
        ioc.run_for(std::chrono::seconds(5));
        if (ec == asio::error::would_block) {
            // No answer in time: the connection is given up.
            beast::get_lowest_layer(ws).socket().close();
            // Closing the socket cancels the read, but its handler still has to run here, because
            // it writes to ec and the read uses buf, both locals of this call.
            ioc.restart();
            ioc.run();
            ended = true;
            timed_out = true;
            return false;
        }
        if (ec) {
            ended = true;
            return false;
        }
        out = beast::buffers_to_string(buf.data());
        return true;
    }
};

WsClient::WsClient(std::uint16_t port, const std::string& target, const std::string& from,
                   const std::string& host)
    : impl_(std::make_unique<Impl>()) {
    auto& s = beast::get_lowest_layer(impl_->ws);
    if (!from.empty()) {
        // Binding before the connect fixes the source address; port 0 lets the system pick a free
        // one.
        s.socket().open(asio::ip::tcp::v4());
        s.socket().bind(asio::ip::tcp::endpoint(asio::ip::make_address(from), 0));
    }
    s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::error_code ec;
    impl_->ws.handshake(impl_->res, host, target, ec);
    impl_->status = static_cast<int>(impl_->res.result_int());
    if (ec) impl_->ended = true;
}

WsClient::~WsClient() = default;

int WsClient::status() const {
    return impl_->status;
}
const std::string& WsClient::refusal_body() const {
    return impl_->res.body();
}

std::optional<std::string> WsClient::read() {
    std::string out;
    if (!impl_->read_one(out)) return std::nullopt;
    return out;
}

bool WsClient::ends() {
    std::string out;
    while (impl_->read_one(out)) {
    }
    // Only a missed deadline counts as staying open, so a read error, a refused upgrade or an
    // earlier close() also gives true.
    return !impl_->timed_out;
}

int WsClient::close_code() const {
    return static_cast<int>(impl_->ws.reason().code);
}

void WsClient::send(const std::string& text) {
    beast::error_code ec;
    impl_->ws.text(true);
    impl_->ws.write(asio::buffer(text), ec);
}

void WsClient::close() {
    beast::error_code ec;
    impl_->ws.close(websocket::close_code::normal, ec);
    impl_->ended = true;
}

}  // namespace pos::test
