// SPDX-License-Identifier: MIT
// The element's GObject side: properties, caps, the latency, and the streaming thread's
// create(), which runs a FrameSeries: the next grab goes out the moment a frame is
// complete, before that frame becomes a buffer, so the source runs at the line's rate.
#include "gst/SkarveloSrc.h"

#include "adapter/Protocol.h"
#include "gst/SourceTerms.h"
#include "link/CameraSession.h"
#include "link/LineSettings.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

GST_DEBUG_CATEGORY_STATIC(skarvelo_src_debug);
#define GST_CAT_DEFAULT skarvelo_src_debug

namespace {

constexpr gint kDefaultSpeed = 115200;
constexpr gint kDefaultDataBits = 8;
constexpr gint kDefaultTimeoutMs = 1000;
constexpr gint kMostTimeoutMs = 600000;
constexpr const char* kDefaultPort = "COM1";
// How often a wait on the line looks whether unlock() asked it to end.
constexpr std::int64_t kStopLookMs = 10;

enum Property {
    PropertyNone,
    PropertyPort,
    PropertySpeed,
    PropertyDataBits,
    PropertyParity,
    PropertyTimeout,
    PropertyRegisters,
    PropertySpot
};

// What the streaming thread keeps between buffers.
struct Stream {
    CameraSession session;
    FrameSeries series{session};
    std::atomic<bool> stopping{false};
    WaitControl wait{[this] { return stopping.load(); }, kStopLookMs};
    LineSettings line;
    bool spot = false;
    bool requested = false;
    GstClockTime requestedAt = GST_CLOCK_TIME_NONE; // running time when the grab went out
    // A grab that failed after a good frame: reported when the next buffer is asked for.
    std::optional<gstsrc::Failure> failedGrab;
    guint64 frameNumber = 0;
};

} // namespace

struct _GstSkarveloSrc {
    GstPushSrc parent;
    // The properties, under the object's lock.
    gchar* port;
    gint speed;
    gint dataBits;
    gint parity;
    gint timeoutMs;
    gchar* registers;
    gboolean spot;
    Stream* stream;
};

G_DEFINE_TYPE(GstSkarveloSrc, gst_skarvelo_src, GST_TYPE_PUSH_SRC)

namespace {

GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format=(string)GRAY8, width=(int)128, height=(int)120, framerate=(fraction)0/1, "
                    "max-framerate=(fraction)[0/1, 2147483647/1], pixel-aspect-ratio=(fraction)1/1"));

GType ParityType()
{
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {int(LineParity::None), "No parity bit", "none"},
            {int(LineParity::Odd), "Odd parity", "odd"},
            {int(LineParity::Even), "Even parity", "even"},
            {0, nullptr, nullptr},
        };
        g_once_init_leave(&type, g_enum_register_static("GstSkarveloParity", values));
    }
    return type;
}

LineSettings LineOf(GstSkarveloSrc* src)
{
    GST_OBJECT_LOCK(src);
    const LineSettings line{.speed = src->speed, .dataBits = src->dataBits, .parity = LineParity(src->parity)};
    GST_OBJECT_UNLOCK(src);
    return line;
}

GstClockTime FrameTime(const LineSettings& line)
{
    return gst_util_uint64_scale(gstsrc::FrameLineBits(line), GST_SECOND, guint64(line.speed));
}

GstResourceError ErrorCode(gstsrc::FailureKind kind)
{
    switch (kind) {
    case gstsrc::FailureKind::NotFound:
        return GST_RESOURCE_ERROR_NOT_FOUND;
    case gstsrc::FailureKind::Busy:
        return GST_RESOURCE_ERROR_BUSY;
    case gstsrc::FailureKind::OpenReadWrite:
        return GST_RESOURCE_ERROR_OPEN_READ_WRITE;
    case gstsrc::FailureKind::Settings:
        return GST_RESOURCE_ERROR_SETTINGS;
    case gstsrc::FailureKind::Write:
        return GST_RESOURCE_ERROR_WRITE;
    case gstsrc::FailureKind::Read:
        break;
    }
    return GST_RESOURCE_ERROR_READ;
}

void PostFailure(GstSkarveloSrc* src, const gstsrc::Failure& failure)
{
    gst_element_message_full(GST_ELEMENT(src), GST_MESSAGE_ERROR, GST_RESOURCE_ERROR, ErrorCode(failure.kind),
                             g_strdup(failure.message.c_str()), g_strdup(failure.details.c_str()), __FILE__,
                             GST_FUNCTION, __LINE__);
}

GstClockTime RunningTimeNow(GstSkarveloSrc* src)
{
    GstClock* clock = gst_element_get_clock(GST_ELEMENT(src));
    if (clock == nullptr)
        return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(src));
    return now > base ? now - base : 0;
}

// The grab command of the next frame; a failure is kept in `failedGrab`.
GstFlowReturn RequestFrame(GstSkarveloSrc* src)
{
    Stream& stream = *src->stream;
    const LinkError error = stream.series.request(stream.wait);
    if (stream.stopping)
        return GST_FLOW_FLUSHING;
    if (error) {
        stream.failedGrab = gstsrc::StepFailure(error);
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
        PostFailure(src, gstsrc::ReplyFailure(spot.reply, "the spot reply"));
        return GST_FLOW_ERROR;
    }
    GstStructure* values =
        gst_structure_new("skarvelo-spot", "timestamp", G_TYPE_UINT64, guint64(timestamp), "frame", G_TYPE_UINT64,
                          guint64(stream.frameNumber), "brightness", G_TYPE_UINT, guint(spot.values.brightness), "y",
                          G_TYPE_UINT, guint(spot.values.yPosition), "x", G_TYPE_UINT, guint(spot.values.xPosition),
                          "threshold", G_TYPE_UINT, guint(spot.values.threshold), nullptr);
    gst_element_post_message(GST_ELEMENT(src), gst_message_new_element(GST_OBJECT(src), values));
    return GST_FLOW_OK;
}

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

GstFlowReturn Create(GstPushSrc* pushSrc, GstBuffer** buffer)
{
    GstSkarveloSrc* src = GST_SKARVELO_SRC(pushSrc);
    Stream& stream = *src->stream;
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
    const GstClockTime timestamp = stream.requestedAt;
    stream.requested = false;
    if (frame.stopped || stream.stopping)
        return GST_FLOW_FLUSHING;
    if (!frame.complete() || frame.bytes.size() != std::size_t(adapter::kFrameBytes)) {
        PostFailure(src, gstsrc::ReplyFailure(frame, "the frame"));
        return GST_FLOW_ERROR;
    }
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
    stream.line = LineOf(src);

    std::optional<RegisterBytes> upload;
    if (!registers.empty()) {
        const gstsrc::RegisterChoice choice = gstsrc::RegistersOfText(registers);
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
        PostFailure(src, gstsrc::OpenFailure(port, error));
        stream.session.close();
        return FALSE;
    }
    stream.session.setReplyTimeoutMs(timeoutMs);
    if (upload)
        if (const LinkError error = stream.session.upload(*upload)) {
            PostFailure(src, gstsrc::StepFailure(error));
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

gboolean UnlockStop(GstBaseSrc* baseSrc)
{
    GST_SKARVELO_SRC(baseSrc)->stream->stopping = false;
    return TRUE;
}

GstCaps* GetCaps(GstBaseSrc* baseSrc, GstCaps* filter)
{
    const LineSettings line = LineOf(GST_SKARVELO_SRC(baseSrc));
    GstCaps* caps = gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "GRAY8", "width", G_TYPE_INT, adapter::kFrameWidth, "height",
        G_TYPE_INT, adapter::kFrameRows, "framerate", GST_TYPE_FRACTION, 0, 1, "max-framerate", GST_TYPE_FRACTION,
        line.speed, gint(gstsrc::FrameLineBits(line)), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    if (filter == nullptr)
        return caps;
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    return both;
}

// A frame is handed on when its last byte has come: its transfer time after its stamp.
gboolean Query(GstBaseSrc* baseSrc, GstQuery* query)
{
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
        return GST_BASE_SRC_CLASS(gst_skarvelo_src_parent_class)->query(baseSrc, query);
    const GstClockTime latency = FrameTime(LineOf(GST_SKARVELO_SRC(baseSrc)));
    gst_query_set_latency(query, TRUE, latency, latency);
    return TRUE;
}

gboolean IsSeekable(GstBaseSrc*)
{
    return FALSE;
}

void SetString(GstSkarveloSrc* src, gchar*& field, const GValue* value)
{
    GST_OBJECT_LOCK(src);
    g_free(field);
    field = g_value_dup_string(value);
    GST_OBJECT_UNLOCK(src);
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param)
{
    GstSkarveloSrc* src = GST_SKARVELO_SRC(object);
    switch (id) {
    case PropertyPort:
        SetString(src, src->port, value);
        return;
    case PropertyRegisters:
        SetString(src, src->registers, value);
        return;
    default:
        break;
    }
    GST_OBJECT_LOCK(src);
    switch (id) {
    case PropertySpeed:
        src->speed = g_value_get_int(value);
        break;
    case PropertyDataBits:
        src->dataBits = g_value_get_int(value);
        break;
    case PropertyParity:
        src->parity = g_value_get_enum(value);
        break;
    case PropertyTimeout:
        src->timeoutMs = g_value_get_int(value);
        break;
    case PropertySpot:
        src->spot = g_value_get_boolean(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        break;
    }
    GST_OBJECT_UNLOCK(src);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* param)
{
    GstSkarveloSrc* src = GST_SKARVELO_SRC(object);
    GST_OBJECT_LOCK(src);
    switch (id) {
    case PropertyPort:
        g_value_set_string(value, src->port);
        break;
    case PropertySpeed:
        g_value_set_int(value, src->speed);
        break;
    case PropertyDataBits:
        g_value_set_int(value, src->dataBits);
        break;
    case PropertyParity:
        g_value_set_enum(value, src->parity);
        break;
    case PropertyTimeout:
        g_value_set_int(value, src->timeoutMs);
        break;
    case PropertyRegisters:
        g_value_set_string(value, src->registers);
        break;
    case PropertySpot:
        g_value_set_boolean(value, src->spot);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        break;
    }
    GST_OBJECT_UNLOCK(src);
}

void Finalize(GObject* object)
{
    GstSkarveloSrc* src = GST_SKARVELO_SRC(object);
    delete src->stream;
    g_free(src->port);
    g_free(src->registers);
    G_OBJECT_CLASS(gst_skarvelo_src_parent_class)->finalize(object);
}

constexpr auto kPropertyFlags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);

void InstallProperties(GObjectClass* objectClass)
{
    g_object_class_install_property(
        objectClass, PropertyPort,
        g_param_spec_string("port", "Port", "The adapter's serial port: a device (/dev/ttyUSB0) or COM1 to COM4",
                            kDefaultPort, kPropertyFlags));
    g_object_class_install_property(objectClass, PropertySpeed,
                                    g_param_spec_int("speed", "Speed", "The line's speed in bits per second", 1,
                                                     G_MAXINT, kDefaultSpeed, kPropertyFlags));
    g_object_class_install_property(objectClass, PropertyDataBits,
                                    g_param_spec_int("data-bits", "Data bits", "Data bits per byte on the line", 5, 8,
                                                     kDefaultDataBits, kPropertyFlags));
    g_object_class_install_property(objectClass, PropertyParity,
                                    g_param_spec_enum("parity", "Parity", "The line's parity bit", ParityType(),
                                                      int(LineParity::None), kPropertyFlags));
    g_object_class_install_property(
        objectClass, PropertyTimeout,
        g_param_spec_int("timeout", "Time-out",
                         "Milliseconds the adapter may take for the first byte of a reply, and between two bytes", 1,
                         kMostTimeoutMs, kDefaultTimeoutMs, kPropertyFlags));
    g_object_class_install_property(
        objectClass, PropertyRegisters,
        g_param_spec_string("registers", "Registers",
                            "The camera's eight registers, uploaded before the first frame: eight integers separated "
                            "by commas (decimal, or hexadecimal after $ or 0x), or a preset: Tag, Nacht, Extr, Raum; "
                            "unset keeps the camera's own",
                            nullptr, kPropertyFlags));
    g_object_class_install_property(
        objectClass, PropertySpot,
        g_param_spec_boolean("spot", "Spot",
                             "Read each frame's spot values and post them as a skarvelo-spot element message "
                             "(timestamp, frame, brightness, y, x, threshold)",
                             FALSE, kPropertyFlags));
}

} // namespace

static void gst_skarvelo_src_class_init(GstSkarveloSrcClass* klass)
{
    GST_DEBUG_CATEGORY_INIT(skarvelo_src_debug, "skarvelosrc", 0, "Skarvelo camera source");
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;
    InstallProperties(objectClass);
    gst_type_mark_as_plugin_api(ParityType(), GstPluginAPIFlags(0));

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(
        elementClass, "Skarvelo camera source", "Source/Video/Hardware",
        "Frames of a 128 x 120 greyscale camera behind a camera adapter on a serial line, at the line's rate",
        "Skarvelo maintainers <maintainers@skarvelo.invalid>");
    gst_element_class_add_static_pad_template(elementClass, &kSrcTemplate);

    GstBaseSrcClass* baseClass = GST_BASE_SRC_CLASS(klass);
    baseClass->start = Start;
    baseClass->stop = Stop;
    baseClass->unlock = Unlock;
    baseClass->unlock_stop = UnlockStop;
    baseClass->get_caps = GetCaps;
    baseClass->query = Query;
    baseClass->is_seekable = IsSeekable;
    GST_PUSH_SRC_CLASS(klass)->create = Create;
}

static void gst_skarvelo_src_init(GstSkarveloSrc* src)
{
    src->port = g_strdup(kDefaultPort);
    src->speed = kDefaultSpeed;
    src->dataBits = kDefaultDataBits;
    src->parity = int(LineParity::None);
    src->timeoutMs = kDefaultTimeoutMs;
    src->registers = nullptr;
    src->spot = FALSE;
    src->stream = new Stream;
    gst_base_src_set_live(GST_BASE_SRC(src), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(src), GST_FORMAT_TIME);
}
