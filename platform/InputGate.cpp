#include "platform/InputGate.h"

#include <QApplication>
#include <QKeyEvent>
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

QWidget* WidgetOf(QObject* receiver)
{
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window();
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        for (QWidget* topLevel : QApplication::topLevelWidgets())
            if (topLevel->windowHandle() == window)
                return topLevel;
    }
    return nullptr;
}

// A box shown by the running handler takes its own input.
bool BelongsToModalBox(QObject* receiver)
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && WidgetOf(receiver) == modal;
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
    ++depth_;
}

void InputGate::leaveHandler()
{
    if (--depth_ == 0)
        deliverHeldEvents();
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

bool InputGate::eventFilter(QObject* receiver, QEvent* event)
{
    trackEscape(event);
    if (depth_ == 0)
        return false;
    const QEvent::Type type = event->type();
    // The user closing a window; a handler closing one of its own goes through.
    const bool windowClose = type == QEvent::Close && receiver->isWindowType() && event->spontaneous();
    if (!IsHeldInput(type) && !windowClose && type != QEvent::ShortcutOverride)
        return false;
    if (BelongsToModalBox(receiver))
        return false;
    // ESC has done its work by being seen; shortcuts wait for no one.
    if (IsEscapeKey(event) || type == QEvent::ShortcutOverride)
        return true;
    held_.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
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
