// SPDX-License-Identifier: MIT
#include "ui/runtime/EscapeKey.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// Turns the key and focus events passed to track() into a key state that take() reports and partly
// resets, so a short press between two queries is not lost.
bool IsFocusLost(const QEvent* event)
{
    if (event->type() == QEvent::ApplicationDeactivate)
        return true;
    return event->type() == QEvent::ApplicationStateChange &&
           static_cast<const QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive;
}

} // namespace

bool IsEscapeKey(const QEvent* event)
{
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    return keyEvent && static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

void EscapeKeyState::track(const QEvent* event)
{
    // A release made while no window of ours has the focus never reaches us.
    if (IsFocusLost(event)) {
        down_ = false;
        return;
    }
    if (!IsEscapeKey(event))
        return;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress) {
        down_ = true;
        pressedSinceQuery_ = true;
    } else if (!key->isAutoRepeat()) {
        // Auto-repeat can send releases while the key is still held, so only a real one counts.
        down_ = false;
    }
}

std::int16_t EscapeKeyState::take()
{
    std::int16_t state = 0;
    if (down_)
        state |= static_cast<std::int16_t>(0x8000);
    if (pressedSinceQuery_)
        state |= 1;
    // Only the press bit is used up: with ESC held and no repeat in between, the first query gives
    // 0x8001 and the next 0x8000.
    pressedSinceQuery_ = false;
    return state;
}
