// SPDX-License-Identifier: MIT
#include "ui/runtime/InputGate.h"

#include "ui/runtime/EscapeKey.h"
#include "ui/runtime/EventReplay.h"

#include <QApplication>

#include <algorithm>
#include <QDropEvent>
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
        escape_.forgetPresses();
}

void InputGate::leaveHandler()
{
    if (--depth_ == 0)
        deliverHeldEvents();
}

void InputGate::letThrough(QWidget* window)
{
    letThrough_.emplace_back(window);
}

void InputGate::defer(std::function<void()> call)
{
    held_.push_back({this, std::make_unique<DeferredCall>(std::move(call))});
}

std::int16_t InputGate::takeEscapeState()
{
    return escape_.take();
}

bool InputGate::holdsWindowClose() const
{
    return std::any_of(held_.begin(), held_.end(), [](const HeldEvent& held) {
        return held.receiver && held.event && held.event->type() == QEvent::Close;
    });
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
    if (QWidget* window = WidgetOf(receiver);
        window != nullptr && std::find(letThrough_.begin(), letThrough_.end(), window) != letThrough_.end())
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
    escape_.track(event);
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
