// SPDX-License-Identifier: MIT
#pragma once

#include "web/CameraService.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace web {

class Server;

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
    Viewer(boost::asio::ip::tcp::socket socket, Server& server) : ws_(std::move(socket)), server_(server) {}

    // Takes over the HTTP request that asked for the upgrade.
    void accept(boost::beast::http::request<boost::beast::http::string_body> request);
    void sendText(std::string text);
    void sendFrame(FramePtr frame);
    void sendBlock(const FrameBlock& block);

private:
    void start();
    void read();
    void writeNext();
    void written(boost::beast::error_code error);
    void close();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    Server& server_;
    boost::beast::flat_buffer in_;
    std::deque<std::string> texts_;
    FramePtr newestFrame_;
    static constexpr std::size_t kOffsetBytes = 4;
    std::vector<std::uint8_t> waitingBlock_; // offset, then the bytes; empty: none
    std::size_t waitingEnd_ = 0;             // where the waiting block ends in the frame
    std::vector<std::uint8_t> blockOut_;     // the block being written
    bool writing_ = false;
    bool closed_ = false;
};

} // namespace web
