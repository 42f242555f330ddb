// SPDX-License-Identifier: MIT
#include "ui/runtime/EventReplay.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <memory>

namespace {

std::shared_ptr<QMimeData> CopyOf(const QMimeData* data)
{
    auto copy = std::make_shared<QMimeData>();
    if (data != nullptr)
        for (const QString& format : data->formats())
            copy->setData(format, data->data(format));
    return copy;
}

} // namespace

bool IsMouseOrWheel(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::Wheel;
}

// A mouse or wheel event to deliver later, built when it is delivered. Qt keeps one
// event point per pointer device and every new pointer event writes into it, so an
// event built now (or a clone) would carry the positions of whatever pointer event came
// last: a held release would land where the pointer went next, outside the button it was
// made on, and the click would be lost.
std::function<void()> LaterPointerEvent(QObject* receiver, const QEvent* event)
{
    const QPointer<QObject> target(receiver);
    if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        return [target, position = wheel->position(), global = wheel->globalPosition(), pixels = wheel->pixelDelta(),
                angle = wheel->angleDelta(), buttons = wheel->buttons(), modifiers = wheel->modifiers(),
                phase = wheel->phase(), inverted = wheel->inverted(), source = wheel->source(),
                device = wheel->pointingDevice(), timestamp = wheel->timestamp()] {
            QWheelEvent later(position, global, pixels, angle, buttons, modifiers, phase, inverted, source, device);
            later.setTimestamp(timestamp);
            if (target)
                QCoreApplication::sendEvent(target, &later);
        };
    }
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return [target, type = mouse->type(), position = mouse->position(), scene = mouse->scenePosition(),
            global = mouse->globalPosition(), button = mouse->button(), buttons = mouse->buttons(),
            modifiers = mouse->modifiers(), device = mouse->pointingDevice(), timestamp = mouse->timestamp()] {
        QMouseEvent later(type, position, scene, global, button, buttons, modifiers, device);
        later.setTimestamp(timestamp);
        if (target)
            QCoreApplication::sendEvent(target, &later);
    };
}

// The drop as the widget would have had it, with the dragged data kept: the drag itself
// ends now, and its data with it.
std::function<void()> LaterDrop(QObject* receiver, const QDropEvent* drop)
{
    return [receiver = QPointer<QObject>(receiver), data = CopyOf(drop->mimeData()), position = drop->position(),
            actions = drop->possibleActions(), buttons = drop->buttons(), modifiers = drop->modifiers(),
            action = drop->proposedAction()] {
        if (!receiver)
            return;
        // The widget sees the drag arrive first, as it does from the window.
        QDragEnterEvent enter(position.toPoint(), actions, data.get(), buttons, modifiers);
        QCoreApplication::sendEvent(receiver, &enter);
        QDropEvent later(position, actions, data.get(), buttons, modifiers);
        later.setDropAction(action);
        QCoreApplication::sendEvent(receiver, &later);
    };
}
