// SPDX-License-Identifier: MIT
#include "web/Server.h"

#include "web/BeastNames.h"
#include "web/HttpConnection.h"
#include "web/Viewer.h"
#include "web/ViewerMessages.h"

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <nlohmann/json.hpp>

#include <csignal>
#include <optional>

using namespace camlink;

namespace web {

using Json = nlohmann::json;

// Connects the camera to the viewers. The camera reports on its own thread, and each callback
// posts its message to io_, whose single thread runs the broadcasts, connections and commands;
// that is why viewers_ needs no lock. Commands go the other way, from a viewer through command()
// to the camera. Call listen() and protect() before run(), which serves until it is stopped.
Server::Server(const Options& options)
{
    CameraService::Listener listener;
    listener.text = [this](std::string text) {
        net::post(io_, [this, text = std::move(text)]() mutable { broadcastText(std::move(text)); });
    };
    listener.frame = [this](FramePtr frame) {
        net::post(io_, [this, frame = std::move(frame)]() mutable { broadcastFrame(std::move(frame)); });
    };
    listener.block = [this](FrameBlockPtr block) {
        net::post(io_, [this, block = std::move(block)] { broadcastBlock(block); });
    };
    // Made last, when the callbacks are complete; io_ and viewers_, which they use, exist already
    // as members.
    camera_ = std::make_unique<CameraService>(options.port, options.line, std::move(listener));
}

Server::~Server()
{
    // The camera's thread ends before the connections it reports to.
    camera_.reset();
}

// Returns an empty text on success. It queues the first accept, but no client is served until
// run() works the queue.
std::string Server::listen(const std::string& address, std::uint16_t port)
{
    beast::error_code error;
    const net::ip::address ip = net::ip::make_address(address, error);
    if (error)
        return "'" + address + "' is no IP address";
    const tcp::endpoint endpoint(ip, port);
    if (acceptor_.open(endpoint.protocol(), error); error)
        return "cannot listen on " + HostAndPort(address, port) + ": " + error.message();
    // Lets the server start again on the same port soon after it ended, while old connections
    // still linger in the system. It has to be set before bind.
    if (acceptor_.set_option(net::socket_base::reuse_address(true), error); error)
        return "cannot listen on " + HostAndPort(address, port) + ": " + error.message();
    if (acceptor_.bind(endpoint, error); error)
        return "cannot listen on " + HostAndPort(address, port) + ": " + error.message();
    if (acceptor_.listen(net::socket_base::max_listen_connections, error); error)
        return "cannot listen on " + HostAndPort(address, port) + ": " + error.message();
    accept();
    return {};
}

// Takes one connection and then asks for the next, so a single accept is pending at a time.
void Server::accept()
{
    acceptor_.async_accept(io_, [this](beast::error_code error, tcp::socket socket) {
        if (!error)
            ServeHttp(std::move(socket), *this);
        // A failed accept does not end the serving; the loop stops when the acceptor is closed.
        if (acceptor_.is_open())
            accept();
    });
}

void Server::run()
{
    net::signal_set signals(io_, SIGINT, SIGTERM);
    // Stopping the context makes run() return without waiting for open connections to finish.
    signals.async_wait([this](beast::error_code, int) { io_.stop(); });
    io_.run();
}

// Enters the viewer in the list and brings it up to date. Broadcasts run on this same thread, so
// none can come between the three texts.
void Server::join(const std::shared_ptr<Viewer>& viewer)
{
    viewers_.push_back(viewer);
    viewer->sendText(PresetsJson());
    viewer->sendText(camera_->portsJson());
    viewer->sendText(camera_->stateJson());
}

void Server::broadcastText(std::string text)
{
    // The list does not keep viewers alive: their own pending reads and writes do. Once those have
    // ended, the entry is expired and is removed here.
    std::erase_if(viewers_, [](const std::weak_ptr<Viewer>& viewer) { return viewer.expired(); });
    for (const auto& weak : viewers_)
        if (const auto viewer = weak.lock())
            viewer->sendText(text);
}

void Server::broadcastFrame(FramePtr frame)
{
    std::erase_if(viewers_, [](const std::weak_ptr<Viewer>& viewer) { return viewer.expired(); });
    // The viewers share one frame through the pointer, so its bytes are not copied for each.
    for (const auto& weak : viewers_)
        if (const auto viewer = weak.lock())
            viewer->sendFrame(frame);
}

void Server::broadcastBlock(const FrameBlockPtr& block)
{
    // Expired entries are just skipped; the next text or frame clears them out.
    for (const auto& weak : viewers_)
        if (const auto viewer = weak.lock())
            viewer->sendBlock(*block);
}

void Server::command(const std::shared_ptr<Viewer>& viewer, const std::string& message)
{
    // With exceptions turned off, bad JSON gives a discarded value, which the next line tests
    // first.
    const Json json = Json::parse(message, nullptr, false);
    // The order matters: contains() comes before the lookup, because looking up a missing key in a
    // constant object is not allowed.
    if (json.is_discarded() || !json.is_object() || !json.contains("type") || !json["type"].is_string())
        return viewer->sendText(ErrorJson("a message the server does not understand"));
    const std::string type = json["type"].get<std::string>();
    if (type == "connect") {
        std::string problem;
        const std::optional<LineSettings> line = LineInMessage(json, problem);
        // LineInMessage has put the reason into problem when it returns nothing.
        if (!line)
            return viewer->sendText(ErrorJson(problem));
        if (!json.contains("port") || !json["port"].is_string())
            return viewer->sendText(ErrorJson("no port chosen"));
        camera_->connect(json["port"].get<std::string>(), *line);
    } else if (type == "disconnect") {
        camera_->disconnect();
    } else if (type == "grab") {
        camera_->grab();
    } else if (type == "series") {
        camera_->startSeries();
    } else if (type == "stop") {
        camera_->stopSeries();
    } else if (type == "upload") {
        // A missing member becomes null, which then fails the array test like any wrong type.
        const Json& registers = json.contains("registers") ? json["registers"] : Json();
        if (!registers.is_array() || registers.size() != adapter::kRegisterCount)
            return viewer->sendText(ErrorJson("the upload needs eight register texts"));
        std::array<std::string, adapter::kRegisterCount> texts;
        // The texts are collected before the camera is called, so one wrong entry among the eight
        // means that nothing is uploaded.
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!registers[i].is_string())
                return viewer->sendText(ErrorJson("the upload needs eight register texts"));
            texts[i] = registers[i].get<std::string>();
        }
        camera_->upload(texts);
    } else if (type == "ports") {
        // Answers the viewer that asked and not the others.
        viewer->sendText(camera_->portsJson());
    } else {
        viewer->sendText(ErrorJson("a message the server does not understand"));
    }
}

} // namespace web
