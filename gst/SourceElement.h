// SPDX-License-Identifier: MIT
#pragma once

// What the element's files share: the instance with its properties, the streaming
// thread's state, and the parts one file gives the other.

#include "gst/SkarveloSrc.h"
#include "gst/SourceTerms.h"
#include "link/CameraSession.h"
#include "link/LineSettings.h"

#include <atomic>
#include <cstdint>
#include <optional>

GST_DEBUG_CATEGORY_EXTERN(skarvelo_src_debug);

namespace gstsrc {

// How often a wait on the line looks whether unlock() asked it to end.
constexpr std::int64_t kStopLookMs = 10;

// What the streaming thread keeps between buffers.
struct Stream {
    camlink::CameraSession session;
    camlink::FrameSeries series{session};
    std::atomic<bool> stopping{false};
    camlink::WaitControl wait{[this] { return stopping.load(); }, kStopLookMs};
    camlink::LineSettings line;
    bool spot = false;
    bool requested = false;
    GstClockTime requestedAt = GST_CLOCK_TIME_NONE; // running time when the grab went out
    // A grab that failed after a good frame: reported when the next buffer is asked for.
    std::optional<Failure> failedGrab;
    guint64 frameNumber = 0;
};

} // namespace gstsrc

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
    gstsrc::Stream* stream;
};

namespace gstsrc {

// The properties (SourceProperties.cpp).
void InitProperties(GstSkarveloSrc* src);
void FreeProperties(GstSkarveloSrc* src);
// Also sets the class's property calls.
void InstallProperties(GObjectClass* objectClass);
GType ParityType();
camlink::LineSettings LineOf(GstSkarveloSrc* src);

// The frame loop (SourceStreaming.cpp).
GstClockTime FrameTime(const camlink::LineSettings& line);
gboolean Start(GstBaseSrc* baseSrc);
gboolean Stop(GstBaseSrc* baseSrc);
gboolean Unlock(GstBaseSrc* baseSrc);
gboolean UnlockStop(GstBaseSrc* baseSrc);
GstFlowReturn Create(GstPushSrc* pushSrc, GstBuffer** buffer);

} // namespace gstsrc
