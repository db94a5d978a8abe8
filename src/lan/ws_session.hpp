// The LAN service's WebSocket side: an upgrade request of a row that takes one (the signaling
// channel) is checked like the row's other requests, then its messages are read until the peer
// goes or falls silent, and sent one at a time in order from any thread. A message is at most
// 64 KiB.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "lan/http_session.hpp"

namespace pos::lan {

bool is_websocket_upgrade(const http::request<http::string_body>& msg);

// The row's checks and its open function run on the database pool; a refusal is an ordinary
// reply. The stream is the channel's from then on. Once the row has opened the socket, the
// connection's place under the HTTP cap is given back (release_place): an open socket counts
// against the row's own budget only.
awaitable<void> upgrade_to_websocket(beast::tcp_stream& stream, std::shared_ptr<ServerShared> core,
                                     const Route& route, http::request<http::string_body> msg,
                                     const std::string& peer,
                                     std::map<std::string, std::string> params,
                                     std::function<void()> release_place);

}  // namespace pos::lan
