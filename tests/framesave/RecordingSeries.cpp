// SPDX-License-Identifier: MIT
// "Serie speichern": a series kept frame by frame, and its plan.
#include "framesave/FrameSaveHelpers.h"
#include "framesave/FrameSaveTest.h"
#include "support/BoxWatcher.h"
#include "ui/view/SeriesRecording.h"

#include <QComboBox>

void FrameSaveTest::seriesKeepsEveryCompleteFrame_data()
{
    QTest::addColumn<bool>("paced");
    QTest::addColumn<int>("escapeAfterMs");
    QTest::addColumn<int>("minFrames");
    QTest::addColumn<int>("maxFrames");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("format"); // in the dialog's box: PNG, PGM, raw
    QTest::addColumn<QByteArray>("reader");
    QTest::addColumn<QString>("firstName");
    // As fast as the line goes: many frames, the last one cut short by ESC.
    QTest::newRow("png") << false << 900 << 2 << 1000 << "bild-%05d.png" << 0 << QByteArray("PNG") << "bild-00001.png";
    QTest::newRow("pgm, blank-padded") << false << 600 << 2 << 1000 << "f%3d.pgm" << 1 << QByteArray("PGM")
                                       << "f  1.pgm";
    // At 115200, 1.4 s a frame: ESC at 2 s cuts the second one, which leaves no file.
    QTest::newRow("raw, second frame cut") << true << 2000 << 1 << 1 << "%d.raw" << 2 << QByteArray("raw") << "1.raw";
}

void FrameSaveTest::seriesKeepsEveryCompleteFrame()
{
    QFETCH(bool, paced);
    QFETCH(int, escapeAfterMs);
    QFETCH(int, minFrames);
    QFETCH(int, maxFrames);
    QFETCH(QString, pattern);
    QFETCH(int, format);
    QFETCH(QByteArray, reader);
    QFETCH(QString, firstName);
    constexpr int kRows = 128; // no read time-out between frames
    connectTo({.paced = paced, .rows = kRows});
    {
        SeriesDialogAnswer answer(folder_->path(), pattern, format, QStringLiteral("bild.png"));
        ChooseFromMenu(OpenFrameMenu({100, 100}), kRecordSeriesEntry);
        QTRY_COMPARE(answer.shown, 1);
        QVERIFY(!answer.okForBadPattern);
        QCOMPARE(answer.saidOfBadPattern,
                 QStringLiteral("Der Dateiname braucht genau eine Bildnummer: %d, oder %05d für fünf Stellen."));
        QVERIFY2(answer.saidOfPlan.contains(firstName), qPrintable(answer.saidOfPlan));
    }
    QMenu* menu = OpenFrameMenu({100, 100});
    QVERIFY(menu->actions()[kRecordSeriesEntry]->isChecked());
    menu->close();
    QVERIFY(FilesIn(folder_->path()).isEmpty()); // nothing until the series

    RunSeries(escapeAfterMs);
    QStringList files = FilesIn(folder_->path());
    // The record of the series goes beside its frames.
    const QString record =
        QFileInfo(SeriesPlan{folder_->path(), pattern, adapter::FrameFormat::Png}.recordPath()).fileName();
    QVERIFY2(files.removeOne(record), qPrintable(record + " missing among " + files.join(' ')));
    const int kept = int(files.size());
    QVERIFY2(kept >= minFrames && kept <= maxFrames, qPrintable(files.join(' ')));
    QCOMPARE(Panel(5),
             kept == 1 ? QStringLiteral("1 Bild gespeichert") : QStringLiteral("%1 Bilder gespeichert").arg(kept));
    QStringList names;
    for (int number = 1; number <= kept; ++number)
        names << QString::fromStdString(adapter::FrameFileName(pattern.toStdString(), number));
    QCOMPARE(names.first(), firstName);
    for (int number = 1; number <= kept; ++number) {
        const QByteArray contents = FileContents(folder_->filePath(names[number - 1]));
        QCOMPARE(reader == "raw" ? contents : FrameIn(contents, reader.constData()), SeriesFrame(number - 1, kRows));
    }
    const QStringList rows = QString::fromUtf8(FileContents(folder_->filePath(record))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.value(0), QStringLiteral("frame,file,time_s,wall_time"));
    QCOMPARE(rows.size(), kept + 1);
    double lastTime = -1;
    for (int number = 1; number <= kept; ++number) {
        const QStringList fields = rows[number].split(',');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], QString::number(number));
        QCOMPARE(QFileInfo(fields[1]).fileName(), names[number - 1]);
        QVERIFY2(fields[2].toDouble() >= lastTime, qPrintable(rows[number]));
        lastTime = fields[2].toDouble();
    }
    names.sort();
    QCOMPARE(files, names);
    files << record;
    files.sort();

    // The plan was for that series: the next one keeps nothing and leaves the panel empty.
    menu = OpenFrameMenu({100, 100});
    QVERIFY(!menu->actions()[kRecordSeriesEntry]->isChecked());
    menu->close();
    RunSeries(300);
    QCOMPARE(FilesIn(folder_->path()), files);
    QCOMPARE(Panel(5), QString());
}

// Root writes anywhere it may, so the second name is a folder: no file can be made there.
void FrameSaveTest::frameThatCannotBeWrittenEndsTheRecording()
{
    connectTo({.paced = false, .rows = 128});
    QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("f2.pgm")));
    Form1->seriesRecording->setPlan(SeriesPlan{folder_->path(), QStringLiteral("f%d.pgm"), adapter::FrameFormat::Pgm});

    BoxWatcher boxes(BoxWatcher::Answer::Escape); // the ESC is the box's, not the series'
    std::size_t framesAtBox = 0;
    boxes.whileOpen = [&](QMessageBox*) {
        framesAtBox = adapter_->sent().size();
        QTimer::singleShot(500, Form1, PressEscape); // the series goes on meanwhile
    };
    QTest::mousePress(Form1->seriesButton, Qt::LeftButton);
    QTest::mouseRelease(Form1->seriesButton, Qt::LeftButton);
    QTest::keyRelease(Form1, Qt::Key_Escape);

    QCOMPARE(boxes.boxes().size(), 1u);
    QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("Serie speichern"));
    const QString text = boxes.boxes()[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("Bild 2 der Serie konnte nicht gespeichert werden:\n") +
                             QDir::toNativeSeparators(folder_->filePath("f2.pgm")) + "\n\nIs a directory\n"),
             qPrintable(text));
    QVERIFY2(adapter_->sent().size() >= framesAtBox + 2, qPrintable(QString::number(adapter_->sent().size())));
    QCOMPARE(FilesIn(folder_->path()), (QStringList{"f.csv", "f1.pgm", "f2.pgm"}));
    QCOMPARE(FrameInFile(folder_->filePath("f1.pgm"), "PGM"), SeriesFrame(0, 128));
    QVERIFY(QFileInfo(folder_->filePath("f2.pgm")).isDir());
    QCOMPARE(Panel(5), QStringLiteral("1 Bild gespeichert"));
}

// Opened again before the series, the dialog shows the plan set and can drop it.
void FrameSaveTest::planSetIsShownAndCanBeDropped()
{
    Form1->seriesRecording->setPlan(
        SeriesPlan{folder_->path(), QStringLiteral("x%04d.raw"), adapter::FrameFormat::Raw});
    QString pattern;
    QTimer dropper;
    connect(&dropper, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TSeriesDialog*>(QApplication::activeModalWidget());
        auto* drop = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("DropPlanButton")) : nullptr;
        if (!drop || !dialog->isVisible() || !pattern.isEmpty())
            return;
        pattern = dialog->PatternEdit->text() + ' ' + dialog->FormatBox->currentText();
        QTest::mouseClick(drop, Qt::LeftButton);
    });
    dropper.start(5);
    ChooseFromMenu(OpenFrameMenu({100, 100}), kRecordSeriesEntry);
    QTRY_COMPARE(pattern, QStringLiteral("x%04d.raw raw"));
    QTRY_VERIFY(!Form1->seriesRecording->plan());
}
