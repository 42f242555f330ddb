// SPDX-License-Identifier: MIT
#include "platform/InputGate.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool IsHeldInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::InputMethod:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

bool IsEscapeKey(const QEvent* event)
{
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    return keyEvent && static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

bool IsFocusLost(const QEvent* event)
{
    if (event->type() == QEvent::ApplicationDeactivate)
        return true;
    return event->type() == QEvent::ApplicationStateChange &&
           static_cast<const QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive;
}

QWidget* WidgetOf(QObject* receiver)
{
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window();
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        for (QWidget* topLevel : QApplication::topLevelWidgets())
            if (topLevel->windowHandle() == window)
                return topLevel;
    }
    // A shortcut or action belongs to the window of the widget it sits on.
    if (receiver->parent() != nullptr)
        return WidgetOf(receiver->parent());
    return nullptr;
}

// A box shown by the running handler takes its own input.
bool BelongsToModalBox(QObject* receiver)
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && WidgetOf(receiver) == modal;
}

// A deferred handler, or any other work that waits its turn among the held input.
class DeferredCall : public QEvent {
public:
    static QEvent::Type type()
    {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    explicit DeferredCall(std::function<void()> call) : QEvent(type()), call_(std::move(call)) {}
    void run() const { call_(); }

private:
    std::function<void()> call_;
};

std::shared_ptr<QMimeData> CopyOf(const QMimeData* data)
{
    auto copy = std::make_shared<QMimeData>();
    if (data != nullptr)
        for (const QString& format : data->formats())
            copy->setData(format, data->data(format));
    return copy;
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

bool IsMouseOrWheel(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::Wheel;
}

// Qt closes its own popups (a menu, a combo box's list, a tool tip) through the window
// system, so their close comes as the user's would; but no user closes a popup that way.
bool IsPopupWindow(const QObject* receiver)
{
    const auto* window = qobject_cast<const QWindow*>(receiver);
    return window != nullptr && (window->type() == Qt::Popup || window->type() == Qt::ToolTip);
}

} // namespace

InputGate& InputGate::instance()
{
    static InputGate* gate = [] {
        auto* created = new InputGate;
        qApp->installEventFilter(created);
        return created;
    }();
    return *gate;
}

InputGate::InputGate() : QObject(qApp) {}

void InputGate::enterHandler()
{
    // An ESC pressed before the work began was meant for no part of it.
    if (depth_++ == 0)
        escapePressedSinceQuery_ = false;
}

void InputGate::leaveHandler()
{
    if (--depth_ == 0)
        deliverHeldEvents();
}

void InputGate::defer(std::function<void()> call)
{
    held_.push_back({this, std::make_unique<DeferredCall>(std::move(call))});
}

std::int16_t InputGate::takeEscapeState()
{
    std::int16_t state = 0;
    if (escapeDown_)
        state |= static_cast<std::int16_t>(0x8000);
    if (escapePressedSinceQuery_)
        state |= 1;
    escapePressedSinceQuery_ = false;
    return state;
}

void InputGate::trackEscape(const QEvent* event)
{
    // A release made while no window of ours has the focus never reaches us.
    if (IsFocusLost(event)) {
        escapeDown_ = false;
        return;
    }
    if (!IsEscapeKey(event))
        return;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress) {
        escapeDown_ = true;
        escapePressedSinceQuery_ = true;
    } else if (!key->isAutoRepeat()) {
        escapeDown_ = false;
    }
}

bool InputGate::holds(QObject* receiver, const QEvent* event) const
{
    const QEvent::Type type = event->type();
    // The user closing a window; a handler closing one of its own goes through, and so
    // does the toolkit closing a popup (held, the popup would stay open and Qt would ask
    // again without end).
    const bool windowClose =
        type == QEvent::Close && receiver->isWindowType() && event->spontaneous() && !IsPopupWindow(receiver);
    // A drop is taken where the window hands it to the widget under the pointer.
    const bool drop = type == QEvent::Drop && receiver->isWidgetType();
    if (!IsHeldInput(type) && !windowClose && !drop)
        return false;
    return !BelongsToModalBox(receiver);
}

void InputGate::hold(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        defer(LaterDrop(receiver, drop));
        drop->acceptProposedAction();
        return;
    }
    if (IsMouseOrWheel(event->type())) {
        defer(LaterPointerEvent(receiver, event));
        return;
    }
    held_.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
}

bool InputGate::eventFilter(QObject* receiver, QEvent* event)
{
    trackEscape(event);
    if (depth_ == 0 || !holds(receiver, event))
        return false;
    // ESC has done its work by being seen.
    if (!IsEscapeKey(event))
        hold(receiver, event);
    return true;
}

bool InputGate::event(QEvent* event)
{
    if (event->type() != DeferredCall::type())
        return QObject::event(event);
    static_cast<DeferredCall*>(event)->run();
    return true;
}

void InputGate::deliverHeldEvents()
{
    std::vector<HeldEvent> pending;
    pending.swap(held_);
    for (HeldEvent& held : pending) {
        if (held.receiver)
            QCoreApplication::postEvent(held.receiver, held.event.release());
    }
}
