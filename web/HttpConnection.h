// SPDX-License-Identifier: MIT
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace web {

class Server;

// Serves the HTTP requests on one connection: the guard's checks and the size limits
// first, then the page, the script routes, or the upgrade to a viewer.
void ServeHttp(boost::asio::ip::tcp::socket socket, Server& server);

} // namespace web
