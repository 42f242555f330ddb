// SPDX-License-Identifier: MIT
#include "ui/runtime/StatusBar.h"

#include <QLabel>
#include <QResizeEvent>

// A status bar divided into sunken text panels that it positions itself. setPanelWidths builds the
// labels and must come before any text is set; placePanels lays them out from left to right, then
// and on every resize.
TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
}

void TStatusBar::setPanelWidths(const std::vector<int>& widths)
{
    // The old labels go with their texts, so callers have to set the texts again after changing
    // the widths.
    for (QLabel* panel : panels_)
        delete panel;
    panels_.clear();
    widths_ = widths;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(2, 0, 2, 0);
        panel->setTextFormat(Qt::PlainText);
        // A child added to a parent that is already visible stays hidden until shown.
        panel->show();
        panels_.push_back(panel);
    }
    placePanels();
}

void TStatusBar::setPanelText(int index, const QString& text)
{
    // An index without a panel is ignored, so text set before the panels exist is lost.
    if (index < 0 || index >= panelCount())
        return;
    QLabel* panel = panels_[index];
    panel->setText(text);
    // A panel cuts a long text at its edge: the whole of it is the tooltip, and what a
    // screen reader reads.
    panel->setToolTip(text);
    panel->setAccessibleName(text);
    panel->setAccessibleDescription(text);
}

QString TStatusBar::panelText(int index) const
{
    return index >= 0 && index < panelCount() ? panels_[index]->text() : QString();
}

QRect TStatusBar::panelGeometry(int index) const
{
    return index >= 0 && index < panelCount() ? panels_[index]->geometry() : QRect();
}

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    placePanels();
}

void TStatusBar::placePanels()
{
    // With widths 100, 50 and any third value in a bar 400 wide, the panels start at 0, 100 and
    // 150, and the last gets 400 - 150 - 16 = 234. Its own entry in widths_ is not used, and in a
    // bar too narrow it shrinks to 0.
    int left = 0;
    for (int i = 0; i < panelCount(); ++i) {
        const bool last = i + 1 == panelCount();
        // The last panel ends where the size grip begins.
        const int width = last ? std::max(0, this->width() - left - 16) : widths_[i];
        panels_[i]->setGeometry(left, 1, width, height() - 1);
        left += width;
    }
}
