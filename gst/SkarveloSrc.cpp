// SPDX-License-Identifier: MIT
// The element's GObject type: its class with the base source's calls, its caps and its
// latency. The properties are in SourceProperties.cpp, the frame loop in SourceStreaming.cpp.
#include "gst/SkarveloSrc.h"

#include "adapter/Protocol.h"
#include "gst/SourceElement.h"

using namespace camlink;

// Registers the element's type and connects the base source's calls to the streaming and property
// functions. Class setup fills the call tables; instance setup then gives each element its default
// properties and a Stream of its own, which lives until Finalize(). Caps and latency are worked
// out from the line properties at the moment they are asked for, so both follow the speed, data
// bits and parity then set.
GST_DEBUG_CATEGORY(skarvelo_src_debug);

G_DEFINE_TYPE(GstSkarveloSrc, gst_skarvelo_src, GST_TYPE_PUSH_SRC)

namespace {

using namespace gstsrc;

GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format=(string)GRAY8, width=(int)128, height=(int)120, framerate=(fraction)0/1, "
                    "max-framerate=(fraction)[0/1, 2147483647/1], pixel-aspect-ratio=(fraction)1/1"));

// The highest frame rate is the line's speed over the line bits of one frame: at 115200 bit/s and
// 10 line bits for each of 15360 bytes, 115200/153600, which is 3/4 frame per second.
GstCaps* GetCaps(GstBaseSrc* baseSrc, GstCaps* filter)
{
    const LineSettings line = LineOf(GST_SKARVELO_SRC(baseSrc));
    GstCaps* caps = gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "GRAY8", "width", G_TYPE_INT, adapter::kFrameWidth, "height",
        G_TYPE_INT, adapter::kFrameRows, "framerate", GST_TYPE_FRACTION, 0, 1, "max-framerate", GST_TYPE_FRACTION,
        line.speed, gint(FrameLineBits(line)), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    if (filter == nullptr)
        return caps;
    // The filter goes first so that its order of preference wins. The intersection is a new caps
    // object, so the unfiltered one is released here.
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    return both;
}

// A frame is handed on when its last byte has come: its transfer time after its stamp.
gboolean Query(GstBaseSrc* baseSrc, GstQuery* query)
{
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
        return GST_BASE_SRC_CLASS(gst_skarvelo_src_parent_class)->query(baseSrc, query);
    // Minimum and maximum are the same, since the element holds no queue that could absorb more
    // delay.
    const GstClockTime latency = FrameTime(LineOf(GST_SKARVELO_SRC(baseSrc)));
    gst_query_set_latency(query, TRUE, latency, latency);
    return TRUE;
}

gboolean IsSeekable(GstBaseSrc*)
{
    return FALSE;
}

void Finalize(GObject* object)
{
    GstSkarveloSrc* src = GST_SKARVELO_SRC(object);
    // The parent's finalize comes last, as the instance's fields may not be touched after it.
    delete src->stream;
    FreeProperties(src);
    G_OBJECT_CLASS(gst_skarvelo_src_parent_class)->finalize(object);
}

} // namespace

static void gst_skarvelo_src_class_init(GstSkarveloSrcClass* klass)
{
    GST_DEBUG_CATEGORY_INIT(skarvelo_src_debug, "skarvelosrc", 0, "Skarvelo camera source");
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    InstallProperties(objectClass);
    objectClass->finalize = Finalize;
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
    InitProperties(src);
    // GObject zeroes the instance but runs no C++ constructors, so the Stream is built by hand.
    src->stream = new Stream;
    gst_base_src_set_live(GST_BASE_SRC(src), TRUE);
    // The buffers carry running times, so the segment must be in time, not in the default bytes.
    gst_base_src_set_format(GST_BASE_SRC(src), GST_FORMAT_TIME);
}
