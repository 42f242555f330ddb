// SPDX-License-Identifier: MIT
#include "web/HttpConnection.h"

#include "adapter/FrameImage.h"
#include "adapter/IntegerText.h"
#include "web/BeastNames.h"
#include "web/PageFiles.h"
#include "web/Server.h"
#include "web/Viewer.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <optional>

namespace web {

namespace {

// Nothing the page or a script sends needs more: a request is a line and a few headers.
constexpr std::size_t kHeaderLimit = 8 * 1024;
// A request with a longer body is refused with 413, although no route here reads a body at all.
constexpr std::size_t kBodyLimit = 1024;
// Covers one read or one write, and so also the idle wait for the next request on a kept
// connection: a client silent for 30 seconds is dropped.
constexpr auto kRequestTimeout = std::chrono::seconds(30);

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// The result points into the message it came from, so it must not be used once that request is
// moved or destroyed.
std::string_view View(beast::string_view text)
{
    return {text.data(), text.size()};
}

// Judges by the ending of the name. An unknown ending is served as plain bytes, which a browser
// does not run as a script, since MakeResponse also sends nosniff.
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

// Builds the headers common to the answers and takes the HTTP version and keep-alive wish from the
// request. Callers may still add headers or change keep-alive before send().
std::shared_ptr<Response> MakeResponse(const Request& request, http::status status, std::string body,
                                       const std::string& type)
{
    auto response = std::make_shared<Response>(status, request.version());
    response->set(http::field::server, "skarvelo-web");
    response->set(http::field::content_type, type);
    // Frames and spot values change from one request to the next, so a stored answer would show an
    // old picture.
    response->set(http::field::cache_control, "no-store");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("X-Frame-Options", "DENY");
    response->keep_alive(request.keep_alive());
    // HEAD asks for the headers alone, so the body stays empty.
    if (request.method() != http::verb::head)
        response->body() = std::move(body);
    // Sets the length header from the body, so it has to come after the body is in place.
    response->prepare_payload();
    return response;
}

// One line of text, as the client prints its failures.
std::shared_ptr<Response> TextResponse(const Request& request, int status, const std::string& line)
{
    return MakeResponse(request, http::int_to_status(unsigned(status)), line + "\n", "text/plain; charset=utf-8");
}

// Put together by hand because the values are numbers: nothing in them needs escaping.
std::string SpotJson(const adapter::SpotValues& spot)
{
    // The client's --json line.
    return "{\"brightness\": " + std::to_string(spot.brightness) +
           ", \"threshold\": " + std::to_string(spot.threshold) + ", \"y\": " + std::to_string(spot.yPosition) +
           ", \"x\": " + std::to_string(spot.xPosition) + "}";
}

// One HTTP connection: requests one after the other, until it is upgraded to a viewer.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {}

    // Starts one request. The handler holds a shared pointer to the connection, which keeps it
    // alive while the read is pending, so the object must already be owned by a shared_ptr when
    // this is called.
    void read()
    {
        // A parser serves a single message, so each request gets a new one. buffer_ stays, as it
        // may already hold the first bytes of the next request.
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
            // The parser holds no complete request to answer, so an empty one stands in. With
            // keep-alive off, send() closes the connection afterwards; the unread rest of the
            // large request would otherwise be taken for the next one.
            Request request;
            request.keep_alive(false);
            return send(TextResponse(request, 413, "the request is too large"));
        }
        // A client that hung up and a timeout both end here; neither gets an answer.
        if (error)
            return close();
        handle(parser_->release());
    }

    // Runs the checks in order and then picks the viewer or a route. The host check comes first
    // because the origin is later compared with that same Host header.
    void handle(Request request)
    {
        const Guard& guard = server_.guard();
        const std::string host(View(request[http::field::host]));
        // A copy, because path below is a view into it and has to hold until the route has
        // returned.
        const std::string target(View(request.target()));
        if (!guard.hostAllowed(host))
            return refuse(request, 421, "this server does not answer to the name '" + host + "'");
        if (!guard.tokenAllowed(target, View(request[http::field::cookie])))
            return refuse(request, 403, "the address needs the token the server printed");
        if (Guard::crossSite(View(request["Sec-Fetch-Site"])))
            return refuse(request, 403, "requests from other web sites are refused");
        const bool upgrade = websocket::is_upgrade(request);
        const std::string_view origin = View(request[http::field::origin]);
        // A WebSocket upgrade must show the page's own origin, so it is tested even when the
        // header is missing. A plain request is tested when it carries an Origin; scripts such as
        // a command-line client send none.
        if ((upgrade || !origin.empty()) && !Guard::originAllowed(origin, host))
            return refuse(request, 403, "requests from other web sites are refused");
        const std::string_view path = TargetPath(target);
        if (upgrade) {
            if (path != "/ws")
                return refuse(request, 404, "no WebSocket here");
            // The request's time limit must not follow the socket into the WebSocket; the viewer
            // sets timeouts of its own.
            stream_.expires_never();
            // The socket moves to the viewer. This connection starts no further read and ends when
            // its last handler lets go of it.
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
        // Cuts the number out: "/frames/12.png" has 14 characters, so 2 are taken from position 8,
        // "12". The two patterns cannot overlap, so the path has at least 12 characters and the
        // length cannot drop below zero; "/frames/.png" gives an empty text.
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
        // Opening the page once with the token in its address is enough: the cookie then carries
        // it for the pictures, scripts and the WebSocket.
        if (server_.guard().needsToken())
            response->set(http::field::set_cookie, server_.guard().tokenCookie());
        send(response);
    }

    void freshFrame(const Request& request)
    {
        // The answer waits for the camera, which may take longer than a request is allowed; send()
        // sets the limit again for the write.
        stream_.expires_never();
        // The request is copied into the callback because the caller's one is gone by the time the
        // frame arrives.
        server_.camera().frameFor([self = shared_from_this(), request](FramePtr frame, Failure failure) {
            // The camera reports from its own thread, while the stream belongs to the server's.
            // Posting to the stream's executor keeps the connection on one thread, without locks.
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
        // Zero, negative numbers and text that is no integer count as a frame not found, so the
        // cast to unsigned sees positive numbers alone.
        const FramePtr frame = number && *number > 0 ? server_.camera().recentFrame(std::uint64_t(*number)) : nullptr;
        if (!frame)
            return send(TextResponse(request, 404, "that frame is no longer kept: take a new one"));
        sendPng(request, *frame, true);
    }

    void sendPng(const Request& request, const Frame& frame, bool download)
    {
        // Encoding runs on the server's thread, so other connections wait meanwhile. An empty
        // result means failure.
        const std::vector<std::uint8_t> png = adapter::EncodeFrame(frame.bytes, adapter::FrameFormat::Png);
        if (png.empty())
            return send(TextResponse(request, 500, "the PNG could not be made"));
        auto response = MakeResponse(request, http::status::ok, std::string(png.begin(), png.end()), "image/png");
        if (download)
            response->set(http::field::content_disposition,
                          "attachment; filename=\"" + adapter::DefaultFrameName(frame.when) + "\"");
        send(response);
    }

    // Works as freshFrame does: no time limit while the camera measures, then back to the server's
    // thread for the answer.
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
        // Comes after the response is built, because MakeResponse copies the client's keep-alive
        // wish. send() then closes the connection.
        response->keep_alive(false);
        send(response);
    }

    // Writes the answer and then either closes or reads the next request, so one connection has
    // one request in hand at a time.
    void send(std::shared_ptr<Response> response)
    {
        stream_.expires_after(kRequestTimeout);
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                              // need_eof() is true when the answer was marked as the last one, as
                              // refuse() does.
                              if (error || response->need_eof())
                                  return self->close();
                              self->read();
                          });
    }

    void close()
    {
        beast::error_code ignored;
        // Ends the sending side first, so the client sees a proper end of the data. A failure does
        // not matter, as the socket is closed next.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Server& server_;
    // Bounded at 8192 + 1024 = 9216 bytes; a request that overflows it gets the 413 in onRead().
    beast::flat_buffer buffer_{kHeaderLimit + kBodyLimit};
    std::optional<http::request_parser<http::string_body>> parser_;
};

} // namespace

void ServeHttp(tcp::socket socket, Server& server)
{
    // Nobody here keeps the pointer: the pending read or write holds the connection, which is
    // destroyed when no handler refers to it any more.
    std::make_shared<HttpConnection>(std::move(socket), server)->read();
}

} // namespace web
