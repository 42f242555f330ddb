// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>

#include <functional>

class QDropEvent;
class QObject;

// Input that the input gate holds back and hands on later, as calls that build the event
// when they run and send it to its receiver (nothing when the receiver is gone by then).
// Mouse, wheel and drop events cannot simply be kept: Qt reuses what they point to.

bool IsMouseOrWheel(QEvent::Type type);

// A mouse or wheel event, with the positions, buttons and time it had when it came.
std::function<void()> LaterPointerEvent(QObject* receiver, const QEvent* event);

// A drop, with a copy of the dragged data: the drag itself ends now, and its data with it.
std::function<void()> LaterDrop(QObject* receiver, const QDropEvent* drop);
