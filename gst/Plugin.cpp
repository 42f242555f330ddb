// SPDX-License-Identifier: MIT
#include "gst/SkarveloSrc.h"

// The source package the plugin comes from, as gst-inspect-1.0 shows it.
#ifndef PACKAGE
#define PACKAGE "skarvelo"
#endif

namespace {

gboolean PluginInit(GstPlugin* plugin)
{
    return gst_element_register(plugin, "skarvelosrc", GST_RANK_NONE, GST_TYPE_SKARVELO_SRC);
}

} // namespace

// GStreamer knows the MIT licence as "MIT/X11".
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, skarvelo,
                  "The frames of a 128 x 120 greyscale camera behind a camera adapter on a serial line", PluginInit,
                  SKARVELO_VERSION, "MIT/X11", "gstreamer1.0-skarvelo", "https://skarvelo.invalid/")
