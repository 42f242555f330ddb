// SPDX-License-Identifier: MIT
#include "web/Viewer.h"

#include "web/BeastNames.h"
#include "web/Server.h"
#include "web/ViewerMessages.h"

namespace web {

namespace {

// A message is a command with eight register texts at most.
constexpr std::size_t kMessageLimit = 4 * 1024;
// Texts waiting for a viewer that does not read them; past this it is taken as gone.
constexpr std::size_t kTextQueueLimit = 256;

} // namespace

// Sets the stream up before the handshake, so the options hold from the first message. If the
// handshake fails, nothing refers to the viewer any more and it is destroyed.
void Viewer::accept(http::request<http::string_body> request)
{
    // Beast's usual limits for a server, covering the handshake and silent connections.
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

void Viewer::sendText(std::string text)
{
    if (closed_)
        return;
    if (texts_.size() >= kTextQueueLimit) {
        close();
        return;
    }
    // A block not yet sent gives way to the text. The next block then finds the buffer empty and
    // starts a message with its own offset.
    waitingBlock_.clear();
    texts_.push_back(std::move(text));
    writeNext();
}

// Keeps one waiting frame. A viewer slower than the camera skips to the newest, so unsent frames
// do not pile up.
void Viewer::sendFrame(FramePtr frame)
{
    if (closed_)
        return;
    waitingBlock_.clear();
    newestFrame_ = std::move(frame);
    writeNext();
}

void Viewer::sendBlock(const FrameBlock& block)
{
    // Blocks are a preview and may be lost: they are dropped while a text or a whole frame waits,
    // including a text still being written.
    if (closed_ || !texts_.empty() || newestFrame_)
        return;
    // Adjoining blocks grow into one message. After 100 bytes at offset 0, a block at offset 100
    // is appended; one at 300 starts the message anew and drops what waited.
    if (waitingBlock_.empty() || block.offset != waitingEnd_) {
        waitingBlock_.resize(kOffsetBytes);
        // Writes the offset in front, lowest byte first: 300 gives 44 and then 1, since 1 * 256 +
        // 44 = 300.
        for (std::size_t i = 0; i < kOffsetBytes; ++i)
            waitingBlock_[i] = std::uint8_t(block.offset >> (8 * i));
    }
    waitingBlock_.insert(waitingBlock_.end(), block.bytes.begin(), block.bytes.end());
    waitingEnd_ = block.offset + block.bytes.size();
    writeNext();
}

// Joins before reading, so the opening texts are queued ahead of answers to the viewer's commands.
void Viewer::start()
{
    server_.join(shared_from_this());
    read();
}

void Viewer::read()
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
        // The message was copied out for command(), so the buffer can be emptied; otherwise the
        // next message would be added to this one.
        self->in_.consume(self->in_.size());
        self->read();
    });
}

// Starts one write if none is running, as the stream allows one at a time. Texts go first, then a
// frame, then blocks.
void Viewer::writeNext()
{
    if (writing_ || closed_)
        return;
    if (!texts_.empty()) {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(net::buffer(texts_.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->texts_.pop_front();
            self->written(error);
        });
    } else if (newestFrame_) {
        writing_ = true;
        // Takes the frame out, so that sendFrame() can store a newer one during the write. The
        // handlers hold this pointer, which keeps the note and bytes in place.
        FramePtr frame = std::move(newestFrame_);
        newestFrame_.reset();
        ws_.text(true);
        // The note first (its number, the series' figures), then the bytes.
        ws_.async_write(
            net::buffer(frame->note), [self = shared_from_this(), frame](beast::error_code error, std::size_t) {
                if (error)
                    return self->written(error);
                // writing_ stays true between the two messages, so nothing can slip in between a
                // note and its bytes.
                self->ws_.binary(true);
                self->ws_.async_write(net::buffer(frame->bytes),
                                      [self, frame](beast::error_code error, std::size_t) { self->written(error); });
            });
    } else if (!waitingBlock_.empty()) {
        writing_ = true;
        // blockOut_ holds the bytes being sent and must stay unchanged until the write ends, while
        // new blocks gather in waitingBlock_.
        blockOut_.swap(waitingBlock_);
        waitingBlock_.clear();
        ws_.binary(true);
        ws_.async_write(net::buffer(blockOut_),
                        [self = shared_from_this()](beast::error_code error, std::size_t) { self->written(error); });
    }
}

void Viewer::written(beast::error_code error)
{
    writing_ = false;
    if (error) {
        closed_ = true;
        return;
    }
    // Sends what gathered during the write; with nothing waiting, the next send call starts the
    // writing again.
    writeNext();
}

void Viewer::close()
{
    closed_ = true;
    texts_.clear();
    newestFrame_.reset();
    waitingBlock_.clear();
    // The pending read then ends with an error, and its handler lets go of the viewer.
    beast::get_lowest_layer(ws_).close();
}

} // namespace web
