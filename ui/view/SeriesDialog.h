// SPDX-License-Identifier: MIT
#pragma once

#include "ui/view/SeriesRecording.h"
#include "ui_SeriesDialog.h"

#include <QDialog>

// "Serie speichern": the folder, the name pattern with the frame number and the format
// the next series keeps its frames in. It shows the first names the pattern gives, or
// what is wrong with the folder or the pattern; OK only for a plan that can be followed.
// With a plan already set, "Nicht speichern" drops it.
class TSeriesDialog : public QDialog, public Ui::TSeriesDialog {
    Q_OBJECT
public:
    // The result code of "Nicht speichern".
    static constexpr int kDropPlan = 2;

    TSeriesDialog(QWidget* owner, const SeriesPlan& proposed, bool planSet);

    SeriesPlan plan() const;

private:
    void check();
    void formatChosen(int index);
    void chooseFolder();
};

// Asks where and how the next series is kept, over `window`, and sets that on `recording`.
void AskForSeriesRecording(QWidget* window, SeriesRecording& recording);
