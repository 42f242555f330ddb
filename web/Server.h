// SPDX-License-Identifier: MIT
#pragma once

#include "web/CameraService.h"
#include "web/Guard.h"
#include "web/Options.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>
#include <vector>

namespace web {

class Viewer;

// The web server: the page, its WebSocket and the script routes over one camera. One
// thread runs every connection (an io_context); the camera has its own (CameraService).
class Server {
public:
    explicit Server(const Options& options);
    ~Server();

    // Binds and listens; the reason in one line if it cannot. Port 0 takes a free one.
    std::string listen(const std::string& address, std::uint16_t port);
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    // Who may drive the camera; set before run().
    void protect(Guard guard) { guard_ = std::move(guard); }
    // Serves until SIGINT or SIGTERM.
    void run();

    const Guard& guard() const { return guard_; }
    CameraService& camera() { return *camera_; }

    // Viewers come and go on the server's thread.
    void join(const std::shared_ptr<Viewer>& viewer);
    // A viewer's message: one JSON command.
    void command(const std::shared_ptr<Viewer>& viewer, const std::string& message);

private:
    void accept();
    void broadcastText(std::string text);
    void broadcastFrame(FramePtr frame);
    void broadcastBlock(const FrameBlockPtr& block);

    boost::asio::io_context io_{1};
    boost::asio::ip::tcp::acceptor acceptor_{io_};
    Guard guard_{"127.0.0.1", 0, "unset"};
    std::vector<std::weak_ptr<Viewer>> viewers_;
    std::unique_ptr<CameraService> camera_;
};

} // namespace web
