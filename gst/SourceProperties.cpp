// SPDX-License-Identifier: MIT
// The element's properties: the line, the port, the time-out, the registers and the spot,
// read and written under the object's lock.
#include "gst/SourceElement.h"

using namespace camlink;

namespace gstsrc {

namespace {

// Holds the element's settings between the application's threads and the streaming code. Values
// are written into the instance under the object's lock and read back under the same lock, either
// one by one through GObject or as a whole line through LineOf(). InitProperties() must run before
// any read, and FreeProperties() ends the life of the two strings. The defaults here serve both
// the instance and the property descriptions, so the two cannot drift apart.
constexpr gint kDefaultSpeed = 115200;
constexpr gint kDefaultDataBits = 8;
constexpr gint kDefaultTimeoutMs = 1000;
constexpr gint kMostTimeoutMs = 600000;
constexpr const char* kDefaultPort = "COM1";

// GObject reserves id 0, so the first real property starts at 1.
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

// The old text is freed and replaced under the lock, so a reader that also holds it never sees a
// freed pointer. A null string in the value is stored as null, which is how a text property is
// unset again.
void SetString(GstSkarveloSrc* src, gchar*& field, const GValue* value)
{
    GST_OBJECT_LOCK(src);
    g_free(field);
    field = g_value_dup_string(value);
    GST_OBJECT_UNLOCK(src);
}

// The text properties are handled first and return, because SetString() takes the object's lock
// itself. That lock is not recursive: taking it before calling SetString() would deadlock.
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
    // The lock is held while the value is filled, and g_value_set_string() makes a copy, so the
    // caller's text outlives a later change of the property.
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

// The names and descriptions are literals, so GLib may keep the pointers instead of copying them.
// The last flag tells applications that a change is meant for the READY state or below; Start()
// copies the port, registers, time-out and spot when a run begins.
constexpr auto kPropertyFlags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);

} // namespace

// Registers the enum on the first call and returns the same type afterwards. g_once_init_enter()
// lets one thread register while others wait, and zero means not registered yet.
GType ParityType()
{
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        // The table is static because GObject keeps a pointer to it rather than a copy; the entry
        // of nulls ends it.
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

// Takes speed, data bits and parity under one lock, so they belong together even if another thread
// is setting properties. The caller must not already hold the object's lock.
LineSettings LineOf(GstSkarveloSrc* src)
{
    GST_OBJECT_LOCK(src);
    const LineSettings line{.speed = src->speed, .dataBits = src->dataBits, .parity = LineParity(src->parity)};
    GST_OBJECT_UNLOCK(src);
    return line;
}

// The properties are not construct properties, so GObject does not apply the defaults from their
// descriptions; they are set here.
void InitProperties(GstSkarveloSrc* src)
{
    src->port = g_strdup(kDefaultPort);
    src->speed = kDefaultSpeed;
    src->dataBits = kDefaultDataBits;
    src->parity = int(LineParity::None);
    src->timeoutMs = kDefaultTimeoutMs;
    src->registers = nullptr;
    src->spot = FALSE;
}

void FreeProperties(GstSkarveloSrc* src)
{
    g_free(src->port);
    g_free(src->registers);
}

void InstallProperties(GObjectClass* objectClass)
{
    // Before the properties: GLib installs a writable one only where it can be set.
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    g_object_class_install_property(
        objectClass, PropertyPort,
        g_param_spec_string("port", "Port", "The adapter's serial port: a device (/dev/ttyUSB0) or COM1 to COM4",
                            kDefaultPort, kPropertyFlags));
    // The minimum of 1 matters beyond the description: FrameTime() divides by the speed.
    g_object_class_install_property(objectClass, PropertySpeed,
                                    g_param_spec_int("speed", "Speed", "The line's speed in bits per second", 1,
                                                     G_MAXINT, kDefaultSpeed, kPropertyFlags));
    g_object_class_install_property(objectClass, PropertyDataBits,
                                    g_param_spec_int("data-bits", "Data bits", "Data bits per byte on the line", 5, 8,
                                                     kDefaultDataBits, kPropertyFlags));
    // ParityType() registers the enum here if nothing has done so before, since the description
    // needs a finished type.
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

} // namespace gstsrc
