// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <vector>

// Answers the modal boxes the program shows, as a user would, and remembers what they
// said. Boxes are real: the program runs its own message loop for each.
class BoxWatcher : public QObject {
public:
    struct Box {
        QString caption;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
    };

    // How a box is answered: by its OK button (a question by Yes), or by the ESC key.
    enum class Answer { Ok, Escape };

    explicit BoxWatcher(Answer answer = Answer::Ok) : answer_(answer)
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &BoxWatcher::answerOpenBox);
        timer_.start();
    }

    const std::vector<Box>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

    // Called while a box is up, before it is answered.
    std::function<void(QMessageBox*)> whileOpen;

private:
    void answerOpenBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        boxes_.push_back({box->windowTitle(), box->text(), box->textFormat()});
        if (whileOpen)
            whileOpen(box);
        if (answer_ == Answer::Escape) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &release);
        } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            yes->click();
        }
    }

    Answer answer_;
    QTimer timer_;
    std::vector<Box> boxes_;
};
