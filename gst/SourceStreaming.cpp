// SPDX-License-Identifier: MIT
// The element's frame loop: start() opens the port, create() runs a FrameSeries (the next
// grab goes out the moment a frame is complete, before that frame becomes a buffer, so
// the source runs at the line's rate), unlock() ends a wait on the line.
#include "gst/SourceElement.h"

#include <string>

using namespace camlink;

// Drives the camera from opening the port to handing out buffers. Start() checks the properties,
// opens the session and uploads registers; Create() then receives the frame already requested,
// asks for the next and returns the first; Stop() closes the session. The Stream carries the
// pending request, its time, a postponed failure and the frame number from one Create() to the
// next. Unlock() may come from another thread and only sets an atomic flag, which is tested after
// each wait in the loop so that a stop is reported as flushing, not as an error.
#define GST_CAT_DEFAULT skarvelo_src_debug

namespace gstsrc {

namespace {

GstResourceError ErrorCode(ResourceKind kind)
{
    switch (kind) {
    case ResourceKind::NotFound:
        return GST_RESOURCE_ERROR_NOT_FOUND;
    case ResourceKind::Busy:
        return GST_RESOURCE_ERROR_BUSY;
    case ResourceKind::OpenReadWrite:
        return GST_RESOURCE_ERROR_OPEN_READ_WRITE;
    case ResourceKind::Settings:
        return GST_RESOURCE_ERROR_SETTINGS;
    case ResourceKind::Write:
        return GST_RESOURCE_ERROR_WRITE;
    // Read shares the return after the switch, which also gives the function a result for a value
    // outside the enum.
    case ResourceKind::Read:
        break;
    }
    return GST_RESOURCE_ERROR_READ;
}

// The message takes ownership of both texts and frees them with g_free(), hence the g_strdup()
// copies.
void PostFailure(GstSkarveloSrc* src, const Failure& failure)
{
    gst_element_message_full(GST_ELEMENT(src), GST_MESSAGE_ERROR, GST_RESOURCE_ERROR, ErrorCode(failure.kind),
                             g_strdup(failure.message.c_str()), g_strdup(failure.details.c_str()), __FILE__,
                             GST_FUNCTION, __LINE__);
}

GstClockTime RunningTimeNow(GstSkarveloSrc* src)
{
    GstClock* clock = gst_element_get_clock(GST_ELEMENT(src));
    // Without a clock the frame goes out with no time stamp instead of a false one.
    if (clock == nullptr)
        return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(src));
    // The times are unsigned, so a clock at or before the base time gives 0 rather than wrapping
    // round. With the clock at 5 s and the base time at 3 s the result is 2 s.
    return now > base ? now - base : 0;
}

// The grab command of the next frame; a failure is kept in `failedGrab`.
GstFlowReturn RequestFrame(GstSkarveloSrc* src)
{
    Stream& stream = *src->stream;
    const LinkError error = stream.series.request(stream.wait);
    // The flag is tested before the error, because a wait ended by Unlock() must not be kept as a
    // failed grab.
    if (stream.stopping)
        return GST_FLOW_FLUSHING;
    if (error) {
        stream.failedGrab = FailureOfSession(stream.session.failureOf(error));
        return GST_FLOW_ERROR;
    }
    stream.requested = true;
    stream.requestedAt = RunningTimeNow(src);
    return GST_FLOW_OK;
}

// The spot command after the frame, about that frame, posted with its time stamp.
GstFlowReturn PostSpot(GstSkarveloSrc* src, GstClockTime timestamp)
{
    Stream& stream = *src->stream;
    const SpotResult spot = stream.session.spot(stream.wait);
    if (stream.stopping)
        return GST_FLOW_FLUSHING;
    if (!spot.complete()) {
        PostFailure(src, FailureOfSession(stream.session.failureOf(spot.reply)));
        return GST_FLOW_ERROR;
    }
    // The frame number is not yet advanced here, so the message carries the same number as the
    // offset of the buffer that follows. The casts matter: the arguments are variadic and must
    // have the width their type names.
    GstStructure* values =
        gst_structure_new("skarvelo-spot", "timestamp", G_TYPE_UINT64, guint64(timestamp), "frame", G_TYPE_UINT64,
                          guint64(stream.frameNumber), "brightness", G_TYPE_UINT, guint(spot.values.brightness), "y",
                          G_TYPE_UINT, guint(spot.values.yPosition), "x", G_TYPE_UINT, guint(spot.values.xPosition),
                          "threshold", G_TYPE_UINT, guint(spot.values.threshold), nullptr);
    gst_element_post_message(GST_ELEMENT(src), gst_message_new_element(GST_OBJECT(src), values));
    return GST_FLOW_OK;
}

// Copies the bytes into a buffer of its own. Offsets count frames, so the first buffer has offset
// 0 and end 1, and it alone is marked as a discontinuity.
GstBuffer* FrameBuffer(Stream& stream, const std::vector<std::uint8_t>& bytes, GstClockTime timestamp)
{
    GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    GST_BUFFER_PTS(buffer) = timestamp;
    GST_BUFFER_DURATION(buffer) = FrameTime(stream.line);
    GST_BUFFER_OFFSET(buffer) = stream.frameNumber;
    GST_BUFFER_OFFSET_END(buffer) = stream.frameNumber + 1;
    if (stream.frameNumber == 0)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    ++stream.frameNumber;
    return buffer;
}

} // namespace

// At 153600 line bits and 115200 bit/s this gives 1333333333 ns; the fraction is dropped. The
// scaling helper keeps the product with GST_SECOND from overflowing 64 bits.
GstClockTime FrameTime(const LineSettings& line)
{
    return gst_util_uint64_scale(gstsrc::FrameLineBits(line), GST_SECOND, guint64(line.speed));
}

// The base source lowers num_buffers_left before this call, so it is 0 during the last buffer and
// -1 when there is no limit.
GstFlowReturn Create(GstPushSrc* pushSrc, GstBuffer** buffer)
{
    GstSkarveloSrc* src = GST_SKARVELO_SRC(pushSrc);
    Stream& stream = *src->stream;
    // Only the first frame, or one after an interrupted or failed receive, is requested here. The
    // result can be ignored, since the Stream records it: a failure is in failedGrab, and a stop
    // leaves both fields unset.
    if (!stream.requested && !stream.failedGrab)
        RequestFrame(src);
    if (stream.failedGrab) {
        PostFailure(src, *stream.failedGrab);
        stream.failedGrab.reset();
        return GST_FLOW_ERROR;
    }
    if (!stream.requested)
        return GST_FLOW_FLUSHING;
    const ReplyResult frame = stream.series.receive(stream.wait);
    // Copied now because the next RequestFrame() overwrites requestedAt before this frame's buffer
    // is made.
    const GstClockTime timestamp = stream.requestedAt;
    // Cleared before the outcome is looked at, so after a stop or a failure the next call sends a
    // new grab.
    stream.requested = false;
    if (frame.stopped || stream.stopping)
        return GST_FLOW_FLUSHING;
    if (!frame.complete()) {
        PostFailure(src, FailureOfSession(stream.session.failureOf(frame)));
        return GST_FLOW_ERROR;
    }
    // The spot must be read before the next grab, since the adapter answers for its last frame.
    if (stream.spot)
        if (const GstFlowReturn flow = PostSpot(src, timestamp); flow != GST_FLOW_OK)
            return flow;
    // The next grab before this frame goes on, unless it is the last one asked for. A
    // failing grab is reported by the next create(), after this frame.
    if (GST_BASE_SRC(src)->num_buffers_left != 0)
        RequestFrame(src);
    *buffer = FrameBuffer(stream, frame.bytes, timestamp);
    return GST_FLOW_OK;
}

gboolean Start(GstBaseSrc* baseSrc)
{
    GstSkarveloSrc* src = GST_SKARVELO_SRC(baseSrc);
    Stream& stream = *src->stream;
    GST_OBJECT_LOCK(src);
    const std::string port = src->port != nullptr ? src->port : "";
    const std::string registers = src->registers != nullptr ? src->registers : "";
    const std::int64_t timeoutMs = src->timeoutMs;
    stream.spot = src->spot;
    GST_OBJECT_UNLOCK(src);
    // LineOf() takes the object's lock itself, so it is called only after the unlock above.
    stream.line = LineOf(src);

    // The text is parsed before the port is opened, so a bad one fails without touching the
    // camera.
    std::optional<RegisterBytes> upload;
    if (!registers.empty()) {
        const RegisterChoice choice = RegistersOfText(registers);
        if (!choice.bytes) {
            GST_ELEMENT_ERROR(src, RESOURCE, SETTINGS, ("%s; nothing was sent", choice.problem.c_str()), (nullptr));
            return FALSE;
        }
        upload = choice.bytes;
    }
    if (port.empty()) {
        GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, ("no port given: the port property takes a device or COM1 to COM4"),
                          (nullptr));
        return FALSE;
    }
    stream.requested = false;
    stream.failedGrab.reset();
    stream.frameNumber = 0;
    // An unlock() of an earlier run must not stop this one's open.
    stream.stopping = false;
    if (const LinkError error = stream.session.open(port, stream.line, stream.wait)) {
        // The failure is put into words before the session is closed, and closed here because a
        // failed start is not followed by Stop().
        PostFailure(src, FailureOfSession(stream.session.failureOf(error)));
        stream.session.close();
        return FALSE;
    }
    stream.session.setReplyTimeoutMs(timeoutMs);
    if (upload)
        if (const LinkError error = stream.session.upload(*upload)) {
            PostFailure(src, FailureOfSession(stream.session.failureOf(error)));
            stream.session.close();
            return FALSE;
        }
    GST_INFO_OBJECT(src, "opened %s at %d bit/s", port.c_str(), stream.line.speed);
    return TRUE;
}

gboolean Stop(GstBaseSrc* baseSrc)
{
    Stream& stream = *GST_SKARVELO_SRC(baseSrc)->stream;
    stream.session.close();
    stream.requested = false;
    return TRUE;
}

// A wait on the line ends within kStopLookMs; the port stays open for a pause.
gboolean Unlock(GstBaseSrc* baseSrc)
{
    GST_SKARVELO_SRC(baseSrc)->stream->stopping = true;
    return TRUE;
}

// Leaves the pending request alone: a grab still marked as requested is received by the next
// Create().
gboolean UnlockStop(GstBaseSrc* baseSrc)
{
    GST_SKARVELO_SRC(baseSrc)->stream->stopping = false;
    return TRUE;
}

} // namespace gstsrc
