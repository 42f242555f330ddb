// SPDX-License-Identifier: MIT
#include "ui/view/SeriesDialog.h"

#include "adapter/FramePattern.h"
#include "ui/runtime/InputGate.h"
#include "ui/runtime/LocalText.h"
#include "ui/view/SavedPlaces.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include <array>
#include <filesystem>
#include <system_error>

namespace {

using adapter::FrameFormat;
using namespace view_places;

// The settings under these keys are read by RememberedPlan() and written by RememberPlan(), so a
// new key makes the dialog forget what users chose before.
const QString kPatternKey = QStringLiteral("saveSeries/pattern");
const QString kFormatKey = QStringLiteral("saveSeries/format");
const QString kDefaultPattern = QStringLiteral("skarvelo-%05d.png");

// In the order of the format box.
constexpr std::array<FrameFormat, 3> kFormats{FrameFormat::Png, FrameFormat::Pgm, FrameFormat::Raw};
// Runs parallel to kFormats, index for index. formatChosen() cuts four characters off a name, so
// an ending added here must be four characters long with its dot, or that cut must change too.
constexpr std::array<const char*, 3> kEndings{".png", ".pgm", ".raw"};

// Gives the place in kFormats, which serves both as the index in the format box and as the number
// kept in the settings. A format missing from the table counts as the first, PNG.
int FormatIndex(FrameFormat format)
{
    for (std::size_t i = 0; i < kFormats.size(); ++i)
        if (kFormats[i] == format)
            return int(i);
    return 0;
}

// The error_code form of is_directory() reports a missing or unreadable path as false where the
// other form would throw. An empty name is turned down before the file system is asked.
bool IsFolder(const QString& folder)
{
    std::error_code error;
    return !folder.isEmpty() && std::filesystem::is_directory(LocalBytesOf(folder), error);
}

// Tries the folder of the last series, then that of the last saved frame, and passes over one that
// has since been deleted or renamed. With neither left it falls back to the pictures folder, or to
// the home folder if that does not exist.
QString FirstFolder(const QSettings& settings)
{
    for (const QString& key : {kSeriesFolderKey, kFrameFolderKey}) {
        const QString folder = settings.value(key).toString();
        if (IsFolder(folder))
            return folder;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QDir(pictures).exists() ? pictures : QDir::homePath();
}

SeriesPlan RememberedPlan()
{
    const QSettings settings(kSettingsOwner, kSettingsOwner);
    // The stored number is an index into kFormats, so reordering that table changes what old
    // settings mean. The range check below turns a stored 7 or -1 into 0, PNG, instead of reading
    // outside the array.
    const int format = settings.value(kFormatKey, 0).toInt();
    return {FirstFolder(settings), settings.value(kPatternKey, kDefaultPattern).toString(),
            kFormats[std::size_t(format >= 0 && format < int(kFormats.size()) ? format : 0)]};
}

void RememberPlan(const SeriesPlan& plan)
{
    QSettings settings(kSettingsOwner, kSettingsOwner);
    settings.setValue(kSeriesFolderKey, plan.folder);
    settings.setValue(kPatternKey, plan.pattern);
    settings.setValue(kFormatKey, FormatIndex(plan.format));
}

// Turns the pattern check's verdict into the text shown to the user. An empty string means the
// pattern is usable, and check() enables OK on exactly that, so each further fault needs a text
// here.
QString PatternProblem(adapter::FramePatternFault fault)
{
    switch (fault) {
    case adapter::FramePatternFault::None:
        break;
    case adapter::FramePatternFault::WidthTooLarge:
        return QStringLiteral("Die Bildnummer darf höchstens %1 Stellen breit sein.")
            .arg(adapter::kMaxFrameNumberWidth);
    case adapter::FramePatternFault::OtherConversion:
        return QStringLiteral("Nach %-Zeichen steht nur d, 5d oder 05d für die Bildnummer; %% für ein Prozentzeichen.");
    case adapter::FramePatternFault::NotOneNumber:
        return QStringLiteral("Der Dateiname braucht genau eine Bildnummer: %d, oder %05d für fünf Stellen.");
    }
    return {};
}

// Builds the name with the same FrameFileName() call the recording uses, so the preview follows
// the numbering of the real files.
QString ReadableName(const QString& pattern, int number)
{
    return ReadablePath(FromLocalBytes(adapter::FrameFileName(LocalBytesOf(pattern), number)));
}

} // namespace

TSeriesDialog::TSeriesDialog(QWidget* owner, const SeriesPlan& proposed, bool planSet) : QDialog(owner)
{
    setupUi(this);
    setObjectName(QStringLiteral("SeriesDialog"));
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    // The reset role makes the button box emit neither accepted nor rejected, so this button needs
    // its own connection. It closes the dialog with kDropPlan, a code distinct from Accepted (1)
    // and Rejected (0).
    if (planSet) {
        QPushButton* drop = Buttons->addButton(QStringLiteral("Nicht speichern"), QDialogButtonBox::ResetRole);
        drop->setObjectName(QStringLiteral("DropPlanButton"));
        connect(drop, &QPushButton::clicked, this, [this] { done(kDropPlan); });
    }
    // The fields are filled before their signals are connected, so setting the format does not run
    // formatChosen() and rewrite the ending of the proposed name. The check() at the end then
    // makes up for the signals not seen.
    FolderEdit->setText(proposed.folder);
    PatternEdit->setText(proposed.pattern);
    FormatBox->setCurrentIndex(FormatIndex(proposed.format));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BrowseButton, &QPushButton::clicked, this, &TSeriesDialog::chooseFolder);
    connect(FolderEdit, &QLineEdit::textChanged, this, &TSeriesDialog::check);
    connect(PatternEdit, &QLineEdit::textChanged, this, &TSeriesDialog::check);
    connect(FormatBox, &QComboBox::currentIndexChanged, this, &TSeriesDialog::formatChosen);
    check();
}

// Reads the fields as they stand, without checking them. The box's index is -1 when nothing is
// selected, which counts as the first format.
SeriesPlan TSeriesDialog::plan() const
{
    return {FolderEdit->text(), PatternEdit->text(), kFormats[std::size_t(std::max(0, FormatBox->currentIndex()))]};
}

void TSeriesDialog::check()
{
    QString problem;
    if (!IsFolder(FolderEdit->text()))
        problem = QStringLiteral("Diesen Ordner gibt es nicht.");
    else
        problem = PatternProblem(adapter::FramePatternFaultOf(LocalBytesOf(PatternEdit->text())));
    // Both names go into one arg() call, which fills the two places in a single pass. With chained
    // calls, a "%2" inside the first name would be taken for the second place.
    if (problem.isEmpty())
        NamesLabel->setText(QStringLiteral("Die Bilder heißen %1, %2, …")
                                .arg(ReadableName(PatternEdit->text(), 1), ReadableName(PatternEdit->text(), 2)));
    else
        NamesLabel->setText(problem);
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

// A name that ends as one of the formats takes the ending of the one chosen.
void TSeriesDialog::formatChosen(int index)
{
    if (index < 0)
        return;
    const QString pattern = PatternEdit->text();
    // With PNG chosen, "bild-%d.PGM" becomes "bild-%d.png", while "bild-%d.dat" stays as typed.
    // The setText() call also triggers check(), which renews the preview.
    for (const char* ending : kEndings) {
        if (pattern.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) {
            PatternEdit->setText(pattern.chopped(4) + QLatin1String(kEndings[std::size_t(index)]));
            return;
        }
    }
}

void TSeriesDialog::chooseFolder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Ordner für die Serie"), FolderEdit->text());
    // A cancelled folder dialog returns an empty string, and the folder already entered then
    // stays.
    if (!folder.isEmpty())
        FolderEdit->setText(folder);
}

void AskForSeriesRecording(QWidget* window, SeriesRecording& recording)
{
    const std::optional<SeriesPlan>& set = recording.plan();
    TSeriesDialog dialog(window, set ? *set : RememberedPlan(), set.has_value());
    const int result = dialog.exec();
    // An ESC that closed the dialog was meant for it, not for the next capture.
    InputGate::instance().takeEscapeState();
    // OK stores the plan in the settings as well as on the recording. Dropping it clears the
    // recording's plan but leaves the settings, so the next dialog proposes the same values again.
    // Cancel changes neither.
    if (result == QDialog::Accepted) {
        RememberPlan(dialog.plan());
        recording.setPlan(dialog.plan());
    } else if (result == TSeriesDialog::kDropPlan) {
        recording.setPlan(std::nullopt);
    }
}
