// SPDX-License-Identifier: MIT
#include "web/Server.h"

#include "adapter/FrameImage.h"
#include "adapter/IntegerText.h"
#include "adapter/Presets.h"
#include "web/PageFiles.h"

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <deque>
#include <optional>

namespace web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;

namespace {

// Nothing the page or a script sends needs more: a request is a line and a few headers,
// a message a command with eight register texts.
constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr std::size_t kBodyLimit = 1024;
constexpr std::size_t kMessageLimit = 4 * 1024;
// Texts waiting for a viewer that does not read them; past this it is taken as gone.
constexpr std::size_t kTextQueueLimit = 256;
constexpr auto kRequestTimeout = std::chrono::seconds(30);

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

std::string_view View(beast::string_view text)
{
    return {text.data(), text.size()};
}

std::string ContentType(std::string_view name)
{
    if (name.ends_with(".html"))
        return "text/html; charset=utf-8";
    if (name.ends_with(".css"))
        return "text/css; charset=utf-8";
    if (name.ends_with(".js"))
        return "text/javascript; charset=utf-8";
    return "application/octet-stream";
}

std::shared_ptr<Response> MakeResponse(const Request& request, http::status status, std::string body,
                                       const std::string& type)
{
    auto response = std::make_shared<Response>(status, request.version());
    response->set(http::field::server, "skarvelo-web");
    response->set(http::field::content_type, type);
    response->set(http::field::cache_control, "no-store");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("X-Frame-Options", "DENY");
    response->keep_alive(request.keep_alive());
    if (request.method() != http::verb::head)
        response->body() = std::move(body);
    response->prepare_payload();
    return response;
}

// One line of text, as the client prints its failures.
std::shared_ptr<Response> TextResponse(const Request& request, int status, const std::string& line)
{
    return MakeResponse(request, http::int_to_status(unsigned(status)), line + "\n", "text/plain; charset=utf-8");
}

std::string SpotJson(const adapter::SpotValues& spot)
{
    // The client's --json line.
    return "{\"brightness\": " + std::to_string(spot.brightness) +
           ", \"threshold\": " + std::to_string(spot.threshold) + ", \"y\": " + std::to_string(spot.yPosition) +
           ", \"x\": " + std::to_string(spot.xPosition) + "}";
}

std::string PresetsJson()
{
    Json presets = Json::array();
    for (const adapter::Preset& preset : adapter::kPresets) {
        Json registers = Json::array();
        for (std::string_view text : preset.registers)
            registers.push_back(std::string(text));
        presets.push_back({{"name", std::string(preset.name)}, {"registers", registers}});
    }
    return Json{{"type", "presets"}, {"presets", presets}}.dump();
}

std::string ErrorJson(const std::string& message)
{
    return Json{{"type", "error"}, {"message", message}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

// One browser's WebSocket. What goes out waits in a queue of its own: texts in order, and
// of the frames only the newest, so that a viewer that reads slowly or not at all loses
// frames itself and holds up nobody. Blocks of the frame on its way wait only while
// nothing else does, joined into one, and give way to any text or frame after them: a
// slow viewer may miss part of the frame as it comes, never the frame.
//
// A block goes out as one binary message: its offset into the frame (four bytes, least
// significant first), then its bytes. A whole frame is the binary message after its note.
class Viewer : public std::enable_shared_from_this<Viewer> {
public:
    Viewer(tcp::socket socket, Server& server) : ws_(std::move(socket)), server_(server) {}

    void accept(Request request)
    {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(http::field::server, "skarvelo-web"); }));
        ws_.read_message_max(kMessageLimit);
        // Small messages (blocks of a frame, notes) go out at once, not held back until
        // the browser acknowledges the one before.
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            if (!error)
                self->start();
        });
    }

    void sendText(std::string text)
    {
        if (closed_)
            return;
        if (texts_.size() >= kTextQueueLimit) {
            close();
            return;
        }
        waitingBlock_.clear();
        texts_.push_back(std::move(text));
        writeNext();
    }

    void sendFrame(FramePtr frame)
    {
        if (closed_)
            return;
        waitingBlock_.clear();
        newestFrame_ = std::move(frame);
        writeNext();
    }

    void sendBlock(const FrameBlock& block)
    {
        if (closed_ || !texts_.empty() || newestFrame_)
            return;
        if (waitingBlock_.empty() || block.offset != waitingEnd_) {
            waitingBlock_.resize(kOffsetBytes);
            for (std::size_t i = 0; i < kOffsetBytes; ++i)
                waitingBlock_[i] = std::uint8_t(block.offset >> (8 * i));
        }
        waitingBlock_.insert(waitingBlock_.end(), block.bytes.begin(), block.bytes.end());
        waitingEnd_ = block.offset + block.bytes.size();
        writeNext();
    }

private:
    void start()
    {
        server_.join(shared_from_this());
        read();
    }

    void read()
    {
        ws_.async_read(in_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                self->closed_ = true;
                return;
            }
            if (self->ws_.got_text())
                self->server_.command(self, beast::buffers_to_string(self->in_.data()));
            else
                self->sendText(ErrorJson("the server takes text messages only"));
            self->in_.consume(self->in_.size());
            self->read();
        });
    }

    void writeNext()
    {
        if (writing_ || closed_)
            return;
        if (!texts_.empty()) {
            writing_ = true;
            ws_.text(true);
            ws_.async_write(net::buffer(texts_.front()),
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                                self->texts_.pop_front();
                                self->written(error);
                            });
        } else if (newestFrame_) {
            writing_ = true;
            FramePtr frame = std::move(newestFrame_);
            newestFrame_.reset();
            ws_.text(true);
            // The note first (its number, the series' figures), then the bytes.
            ws_.async_write(net::buffer(frame->note), [self = shared_from_this(), frame](beast::error_code error,
                                                                                         std::size_t) {
                if (error)
                    return self->written(error);
                self->ws_.binary(true);
                self->ws_.async_write(net::buffer(frame->bytes),
                                      [self, frame](beast::error_code error, std::size_t) { self->written(error); });
            });
        } else if (!waitingBlock_.empty()) {
            writing_ = true;
            blockOut_.swap(waitingBlock_);
            waitingBlock_.clear();
            ws_.binary(true);
            ws_.async_write(net::buffer(blockOut_), [self = shared_from_this()](beast::error_code error, std::size_t) {
                self->written(error);
            });
        }
    }

    void written(beast::error_code error)
    {
        writing_ = false;
        if (error) {
            closed_ = true;
            return;
        }
        writeNext();
    }

    void close()
    {
        closed_ = true;
        texts_.clear();
        newestFrame_.reset();
        waitingBlock_.clear();
        beast::get_lowest_layer(ws_).close();
    }

    websocket::stream<beast::tcp_stream> ws_;
    Server& server_;
    beast::flat_buffer in_;
    std::deque<std::string> texts_;
    FramePtr newestFrame_;
    static constexpr std::size_t kOffsetBytes = 4;
    std::vector<std::uint8_t> waitingBlock_; // offset, then the bytes; empty: none
    std::size_t waitingEnd_ = 0;             // where the waiting block ends in the frame
    std::vector<std::uint8_t> blockOut_;     // the block being written
    bool writing_ = false;
    bool closed_ = false;
};

// One HTTP connection: requests one after the other, until it is upgraded to a viewer.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {}

    void read()
    {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kBodyLimit);
        stream_.expires_after(kRequestTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
    }

private:
    void onRead(beast::error_code error)
    {
        if (error == http::error::header_limit || error == http::error::body_limit ||
            error == http::error::buffer_overflow) {
            Request request;
            request.keep_alive(false);
            return send(TextResponse(request, 413, "the request is too large"));
        }
        if (error)
            return close();
        handle(parser_->release());
    }

    void handle(Request request)
    {
        const Guard& guard = server_.guard();
        const std::string host(View(request[http::field::host]));
        const std::string target(View(request.target()));
        if (!guard.hostAllowed(host))
            return refuse(request, 421, "this server does not answer to the name '" + host + "'");
        if (!guard.tokenAllowed(target, View(request[http::field::cookie])))
            return refuse(request, 403, "the address needs the token the server printed");
        if (Guard::crossSite(View(request["Sec-Fetch-Site"])))
            return refuse(request, 403, "requests from other web sites are refused");
        const bool upgrade = websocket::is_upgrade(request);
        const std::string_view origin = View(request[http::field::origin]);
        if ((upgrade || !origin.empty()) && !Guard::originAllowed(origin, host))
            return refuse(request, 403, "requests from other web sites are refused");
        const std::string_view path = TargetPath(target);
        if (upgrade) {
            if (path != "/ws")
                return refuse(request, 404, "no WebSocket here");
            stream_.expires_never();
            auto viewer = std::make_shared<Viewer>(stream_.release_socket(), server_);
            return viewer->accept(std::move(request));
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return refuse(request, 405, "only GET is served");
        route(request, path);
    }

    void route(const Request& request, std::string_view path)
    {
        if (path == "/" || path == "/index.html")
            return page(request, "index.html");
        if (path == "/app.js" || path == "/style.css")
            return page(request, path.substr(1));
        if (path == "/frame.png")
            return freshFrame(request);
        if (path == "/spot.json")
            return spot(request);
        if (path.starts_with("/frames/") && path.ends_with(".png"))
            return keptFrame(request, path.substr(8, path.size() - 12));
        send(TextResponse(request, 404, "nothing here"));
    }

    void page(const Request& request, std::string_view name)
    {
        const PageFile* file = FindPageFile(name);
        if (!file)
            return send(TextResponse(request, 404, "nothing here"));
        auto response = MakeResponse(request, http::status::ok, std::string(file->bytes), ContentType(name));
        response->set("Content-Security-Policy",
                      "default-src 'self'; img-src 'self' blob: data:; style-src 'self'; script-src 'self'; "
                      "connect-src 'self'; frame-ancestors 'none'");
        if (server_.guard().needsToken())
            response->set(http::field::set_cookie, server_.guard().tokenCookie());
        send(response);
    }

    void freshFrame(const Request& request)
    {
        stream_.expires_never();
        server_.camera().frameFor([self = shared_from_this(), request](FramePtr frame, Failure failure) {
            net::post(self->stream_.get_executor(), [self, request, frame, failure] {
                if (failure)
                    return self->send(TextResponse(request, failure.status, failure.message));
                self->sendPng(request, *frame, false);
            });
        });
    }

    void keptFrame(const Request& request, std::string_view numberText)
    {
        const std::optional<std::int32_t> number = adapter::IntegerOfText(numberText);
        const FramePtr frame = number && *number > 0 ? server_.camera().recentFrame(std::uint64_t(*number)) : nullptr;
        if (!frame)
            return send(TextResponse(request, 404, "that frame is no longer kept: take a new one"));
        sendPng(request, *frame, true);
    }

    void sendPng(const Request& request, const Frame& frame, bool download)
    {
        const std::vector<std::uint8_t> png = adapter::EncodeFrame(frame.bytes, adapter::FrameFormat::Png);
        if (png.empty())
            return send(TextResponse(request, 500, "the PNG could not be made"));
        auto response = MakeResponse(request, http::status::ok, std::string(png.begin(), png.end()), "image/png");
        if (download)
            response->set(http::field::content_disposition,
                          "attachment; filename=\"" + adapter::DefaultFrameName(frame.when) + "\"");
        send(response);
    }

    void spot(const Request& request)
    {
        stream_.expires_never();
        server_.camera().spotFor([self = shared_from_this(), request](adapter::SpotValues values, Failure failure) {
            net::post(self->stream_.get_executor(), [self, request, values, failure] {
                if (failure)
                    return self->send(TextResponse(request, failure.status, failure.message));
                self->send(MakeResponse(request, http::status::ok, SpotJson(values) + "\n", "application/json"));
            });
        });
    }

    void refuse(const Request& request, int status, const std::string& line)
    {
        auto response = TextResponse(request, status, line);
        response->keep_alive(false);
        send(response);
    }

    void send(std::shared_ptr<Response> response)
    {
        stream_.expires_after(kRequestTimeout);
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                              if (error || response->need_eof())
                                  return self->close();
                              self->read();
                          });
    }

    void close()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Server& server_;
    beast::flat_buffer buffer_{kHeaderLimit + kBodyLimit};
    std::optional<http::request_parser<http::string_body>> parser_;
};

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
    camera_ = std::make_unique<CameraService>(options.port, options.line, std::move(listener));
}

Server::~Server()
{
    // The camera's thread ends before the connections it reports to.
    camera_.reset();
}

std::string Server::listen(const std::string& address, std::uint16_t port)
{
    beast::error_code error;
    const net::ip::address ip = net::ip::make_address(address, error);
    if (error)
        return "'" + address + "' is no IP address";
    const tcp::endpoint endpoint(ip, port);
    if (acceptor_.open(endpoint.protocol(), error); error)
        return "cannot listen on " + HostAndPort(address, port) + ": " + error.message();
    if (acceptor_.set_option(net::socket_base::reuse_address(true), error); error)
        return "cannot listen on " + HostAndPort(address, port) + ": " + error.message();
    if (acceptor_.bind(endpoint, error); error)
        return "cannot listen on " + HostAndPort(address, port) + ": " + error.message();
    if (acceptor_.listen(net::socket_base::max_listen_connections, error); error)
        return "cannot listen on " + HostAndPort(address, port) + ": " + error.message();
    accept();
    return {};
}

void Server::accept()
{
    acceptor_.async_accept(io_, [this](beast::error_code error, tcp::socket socket) {
        if (!error)
            std::make_shared<HttpConnection>(std::move(socket), *this)->read();
        if (acceptor_.is_open())
            accept();
    });
}

void Server::run()
{
    net::signal_set signals(io_, SIGINT, SIGTERM);
    signals.async_wait([this](beast::error_code, int) { io_.stop(); });
    io_.run();
}

void Server::join(const std::shared_ptr<Viewer>& viewer)
{
    viewers_.push_back(viewer);
    viewer->sendText(PresetsJson());
    viewer->sendText(camera_->portsJson());
    viewer->sendText(camera_->stateJson());
}

void Server::broadcastText(std::string text)
{
    std::erase_if(viewers_, [](const std::weak_ptr<Viewer>& viewer) { return viewer.expired(); });
    for (const auto& weak : viewers_)
        if (const auto viewer = weak.lock())
            viewer->sendText(text);
}

void Server::broadcastFrame(FramePtr frame)
{
    std::erase_if(viewers_, [](const std::weak_ptr<Viewer>& viewer) { return viewer.expired(); });
    for (const auto& weak : viewers_)
        if (const auto viewer = weak.lock())
            viewer->sendFrame(frame);
}

void Server::broadcastBlock(const FrameBlockPtr& block)
{
    for (const auto& weak : viewers_)
        if (const auto viewer = weak.lock())
            viewer->sendBlock(*block);
}

namespace {

const Json& Field(const Json& message, const char* name)
{
    static const Json kNone;
    return message.contains(name) ? message[name] : kNone;
}

std::optional<LineSettings> LineOf(const Json& message, std::string& problem)
{
    LineSettings line;
    const Json& speed = Field(message, "speed");
    const std::string speedText = speed.is_string() ? speed.get<std::string>() : speed.dump();
    const std::optional<std::int32_t> value = adapter::IntegerOfText(speedText);
    if (!value || *value <= 0) {
        problem =
            value ? "speed: " + speedText + " is no line speed" : "speed: " + adapter::NotAnIntegerMessage(speedText);
        return std::nullopt;
    }
    line.speed = *value;
    const Json& dataBits = Field(message, "dataBits");
    if (!dataBits.is_number_integer() || dataBits.get<int>() < 5 || dataBits.get<int>() > 8) {
        problem = "data bits: not 5, 6, 7 or 8";
        return std::nullopt;
    }
    line.dataBits = dataBits.get<int>();
    const Json& parity = Field(message, "parity");
    const std::optional<LineParity> named =
        parity.is_string() ? ParityNamed(parity.get<std::string>(), NameCase::Exact) : std::nullopt;
    if (!named) {
        problem = "parity: none of None, Odd, Even";
        return std::nullopt;
    }
    line.parity = *named;
    return line;
}

} // namespace

void Server::command(const std::shared_ptr<Viewer>& viewer, const std::string& message)
{
    const Json json = Json::parse(message, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("type") || !json["type"].is_string())
        return viewer->sendText(ErrorJson("a message the server does not understand"));
    const std::string type = json["type"].get<std::string>();
    if (type == "connect") {
        std::string problem;
        const std::optional<LineSettings> line = LineOf(json, problem);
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
        const Json& registers = json.contains("registers") ? json["registers"] : Json();
        if (!registers.is_array() || registers.size() != adapter::kRegisterCount)
            return viewer->sendText(ErrorJson("the upload needs eight register texts"));
        std::array<std::string, adapter::kRegisterCount> texts;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!registers[i].is_string())
                return viewer->sendText(ErrorJson("the upload needs eight register texts"));
            texts[i] = registers[i].get<std::string>();
        }
        camera_->upload(texts);
    } else if (type == "ports") {
        viewer->sendText(camera_->portsJson());
    } else {
        viewer->sendText(ErrorJson("a message the server does not understand"));
    }
}

} // namespace web
