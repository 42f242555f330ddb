// SPDX-License-Identifier: MIT
#include "app/DisplayCheck.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <xcb/xcb.h>

namespace {

// The platforms asked for, in the order Qt tries them: "-platform" wins over
// QT_QPA_PLATFORM; "wayland;xcb" names two; ":options" belong to one.
QStringList PlatformsAskedFor(const QStringList& arguments)
{
    QString asked = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("-platform") || arguments[i] == QLatin1String("--platform"))
            asked = arguments[i + 1];
    QStringList platforms;
    for (const QString& entry : asked.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms << entry.section(QLatin1Char(':'), 0, 0).trimmed();
    return platforms;
}

// A DISPLAY that names no server we may talk to (an ssh session whose forwarding is
// gone, a display since closed) makes Qt abort just as a missing one does: connect once
// to find out, as the window system plugin would.
bool X11Reachable()
{
    if (qEnvironmentVariable("DISPLAY").isEmpty())
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

// The compositor's socket: named by WAYLAND_DISPLAY, "wayland-0" by default.
bool WaylandReachable()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty())
        return true;
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("wayland-0")));
}

bool Reachable(const QString& platform)
{
    if (platform == QLatin1String("xcb"))
        return X11Reachable();
    if (platform.startsWith(QLatin1String("wayland")))
        return WaylandReachable();
    return true; // offscreen, minimal, vnc, eglfs, linuxfb: Qt judges them itself
}

} // namespace

QString MissingDisplayText(const QStringList& arguments)
{
    const QStringList platforms = PlatformsAskedFor(arguments);
    const bool reachable = platforms.isEmpty() ? X11Reachable() || WaylandReachable()
                                               : std::any_of(platforms.begin(), platforms.end(), Reachable);
    if (reachable)
        return {};
    return QStringLiteral("skarvelo: no display found: start it from a desktop session, or set DISPLAY (or "
                          "WAYLAND_DISPLAY) to one; for work without a window, use skarvelo-cli");
}
