// The route table of the LAN service under /api: routes by method and path with whole-segment
// parameters; a literal segment wins over a parameter.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lan/http_types.hpp"
#include "lan/state.hpp"

namespace pos::lan {

using Handler = std::function<Reply(LanState&, const Request&)>;

struct Route {
    std::string method;    // "GET" or "POST"
    std::string pattern;   // "/api/orders/{id}"
    Handler handler;       // empty: the handler arrives with a later change; answered 404
    bool blocking = true;  // runs on the database pool rather than an I/O thread
};

struct RouteMatch {
    const Route* route = nullptr;  // the route for this method and path
    bool path_known = false;       // some route has this path (405 for other methods)
    std::string allow;             // the methods of that path, "GET,POST"
    std::map<std::string, std::string> params;
};

class Router {
  public:
    explicit Router(std::vector<Route> routes) : routes_(std::move(routes)) {}
    // HEAD is answered by the GET route of a path.
    RouteMatch match(std::string_view method, std::string_view path) const;
    const std::vector<Route>& routes() const { return routes_; }

  private:
    std::vector<Route> routes_;
};

// The 29 routes of the LAN service, in table order.
std::vector<Route> api_routes();

// Percent-decoding of a path or parameter; nothing when an escape is malformed.
std::optional<std::string> percent_decode(std::string_view s);

}  // namespace pos::lan
