// One HTTP connection of the LAN service: requests read under their deadline and body limit
// (the session checked from the headers before a large body), the same-origin and media-type
// rules, the hand-off of handlers to the database and slow pools, and the replies, whose body is
// a string or a file.
#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>
#include <string_view>

#include "lan/http_types.hpp"
#include "lan/listener.hpp"

namespace pos::lan {

namespace beast = boost::beast;
namespace http = beast::http;

// Writes one reply with the page headers: its body text, or its file (a file that cannot be
// opened answers the index page, or 500 without a web folder); for HEAD the header alone, with
// the length the body has.
awaitable<beast::error_code> write_reply(beast::tcp_stream& stream, ServerShared& core,
                                         HttpReply rep, bool head, bool keep_alive,
                                         unsigned version, std::string_view host);
// The request as the router sees it: method, path and query, headers in lower case, body, peer.
Request to_request(http::request<http::string_body>&& msg, const std::string& peer);
// The request's Host, for the answer's policy.
std::string_view host_of(const http::request_header<>& h);

}  // namespace pos::lan
