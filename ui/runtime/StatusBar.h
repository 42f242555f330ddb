// SPDX-License-Identifier: MIT
#pragma once

#include <QStatusBar>
#include <QString>

#include <vector>

class QLabel;

// A status bar of panels used by position. Each panel but the last has a fixed width;
// the last reaches to the right end of the bar. Every panel is a label, so screen
// readers read its text.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    void setPanelWidths(const std::vector<int>& widths);
    int panelCount() const { return static_cast<int>(panels_.size()); }
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;
    // Where panel `index` lies in the bar, for tests and screenshots.
    QRect panelGeometry(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePanels();

    std::vector<QLabel*> panels_;
    std::vector<int> widths_;
};
