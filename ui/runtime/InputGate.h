// SPDX-License-Identifier: MIT
#pragma once

#include "ui/runtime/EscapeKey.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QWidget;

// One thread runs every handler, and a handler runs to its end before the next input is
// taken. Handlers that wait on the serial line still let the event loop run, so that the
// window repaints and answers the desktop; this gate holds back everything meanwhile that
// could start other work — the user's input, shortcuts, drops, and handlers reached by any
// other path (an accessibility "press", for one) — and delivers it, in order, once the
// handler has returned. It also watches the ESC key, which the capture handlers poll
// (KeyState.h; the key's state is kept in EscapeKey.h). Held mouse, wheel and drop
// events are rebuilt when they are handed on (EventReplay.h).
//
// Input meant for a modal box that a handler shows (an error box) goes through.
class InputGate : public QObject {
public:
    static InputGate& instance();

    void enterHandler();
    void leaveHandler();
    bool handlerRunning() const { return depth_ > 0; }

    // Input to `window` is never held: what is done there starts no work of a handler.
    void letThrough(QWidget* window);

    // Runs `call` after the running handler, in order with the input held meanwhile.
    void defer(std::function<void()> call);

    // Nonzero while ESC is down, or when it was pressed since the previous query. A press
    // made before the outermost handler began does not count.
    std::int16_t takeEscapeState();
    // Whether takeEscapeState would be nonzero now; clears nothing.
    bool escapePending() const { return escape_.pending(); }

    // Whether the user asked to close a window while the handler runs: a long wait that
    // is no capture ends on it, as on ESC.
    bool holdsWindowClose() const;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    InputGate();
    bool holds(QObject* receiver, const QEvent* event) const;
    void hold(QObject* receiver, QEvent* event);
    void deliverHeldEvents();

    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    int depth_ = 0;
    EscapeKeyState escape_;
    std::vector<QPointer<QWidget>> letThrough_;
    std::vector<HeldEvent> held_;
};

// Marks the time one handler runs.
class HandlerScope {
public:
    HandlerScope() { InputGate::instance().enterHandler(); }
    ~HandlerScope() { InputGate::instance().leaveHandler(); }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};
