// SPDX-License-Identifier: MIT
#pragma once

// skarvelosrc: a live source of the camera's frames, one GRAY8 buffer of 128 x 120 per
// frame, over the camera session (link/CameraSession.h) as a series at the line's rate.

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_SKARVELO_SRC (gst_skarvelo_src_get_type())
G_DECLARE_FINAL_TYPE(GstSkarveloSrc, gst_skarvelo_src, GST, SKARVELO_SRC, GstPushSrc)

G_END_DECLS
