// SPDX-License-Identifier: MIT
// The register panel: presets fill the edits, "Konf->" uploads them as the adapter
// receives them.
#include "sim/Scene.h"
#include "support/BoxWatcher.h"
#include "support/SessionTest.h"

// Works the register panel through its buttons and edits and compares what a simulated adapter
// receives. A full upload is nine bytes: 0x2B, then the eight registers in the order of
// registerFields. Most tests start an unpaced adapter, connect, change the edits by hand or by a
// preset, and then call upload(). Texts are converted only at upload, so the edits may hold
// anything until then.
class RegistersTest : public SessionTest {
    Q_OBJECT
private slots:

    void presetUploadsItsRow_data();
    void presetUploadsItsRow();
    void registerTextBecomesItsLowByte_data();
    void registerTextBecomesItsLowByte();
    void textThatDoesNotConvertStopsTheUpload();
    void presetBeforeConnectIsUploadedAfter();
    void twoUploadsSendEverythingTwice();
    void uploadedPresetChangesThePicture();

private:
    std::vector<std::uint8_t> upload()
    {
        // Clearing first means the result holds only the bytes that follow this click.
        adapter_->clearRecord();
        Click(Form1->uploadButton);
        // If fewer than nine bytes come in time, those that came are returned and the caller's
        // comparison shows them.
        adapter_->waitForReceived(9, std::chrono::seconds(2));
        return adapter_->receivedBytes();
    }
};

namespace {

using Bytes = std::vector<std::uint8_t>;

} // namespace

void RegistersTest::presetUploadsItsRow_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<Bytes>("bytes");
    // An empty name presses no preset, so this row uploads the values the edits start with.
    QTest::newRow("start-up") << "" << Bytes{0x2B, 128, 14, 6, 0, 1, 0, 1, 7};
    QTest::newRow("Tag") << "Button5" << Bytes{0x2B, 128, 2, 1, 0, 1, 0, 3, 6};
    QTest::newRow("Nacht") << "Button6" << Bytes{0x2B, 160, 14, 255, 255, 1, 0, 1, 71};
    QTest::newRow("Extr") << "Button7" << Bytes{0x2B, 63, 230, 10, 0, 1, 0, 1, 243};
    QTest::newRow("Raum") << "Button8" << Bytes{0x2B, 128, 2, 20, 0, 1, 0, 3, 6};
}

void RegistersTest::presetUploadsItsRow()
{
    QFETCH(QString, preset);
    QFETCH(Bytes, bytes);
    adapter_ = StartAdapter({.paced = false});
    Connect();
    // A marker in a panel the upload should leave alone; the last check looks for it again.
    Form1->statusPanels->setPanelText(4, QStringLiteral("1"));
    if (!preset.isEmpty())
        Click(Form1->findChild<QPushButton*>(preset));
    QCOMPARE(upload(), bytes);
    QCOMPARE(Panel(5), QStringLiteral("ok"));
    QCOMPARE(Panel(4), QStringLiteral("1")); // a preset touches nothing else
}

void RegistersTest::registerTextBecomesItsLowByte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byte");
    // 42 is also the byte of the grab command, so the adapter has to take it as a register's value
    // here.
    QTest::newRow("grab command's value") << "42" << 0x2A;
    QTest::newRow("256") << "256" << 0;
    // Negative numbers give the low byte of their two's complement: -1 becomes 255 and -128
    // becomes 128.
    QTest::newRow("-1") << "-1" << 255;
    QTest::newRow("-128") << "-128" << 128;
    // 300 is 256 + 44, so 44 is sent; values out of range are cut down, not refused.
    QTest::newRow("300") << "300" << 44;
    QTest::newRow("leading blank") << " 12" << 12;
    QTest::newRow("0x1f") << "0x1f" << 31;
    QTest::newRow("$1F") << "$1F" << 31;
    // A leading zero does not mean octal, which would give 12.
    QTest::newRow("leading zero") << "014" << 14;
    QTest::newRow("lowest") << "-2147483648" << 0;
    // Hex may use all 32 bits, while the same number in decimal, 4294967295, is refused in the
    // test of texts that do not convert.
    QTest::newRow("eight F") << "$FFFFFFFF" << 255;
}

void RegistersTest::registerTextBecomesItsLowByte()
{
    QFETCH(QString, text);
    QFETCH(int, byte);
    adapter_ = StartAdapter({.paced = false});
    Connect();
    // Field 3 is the fourth register and so byte 4 of the upload, after the command byte; the
    // others keep their start-up values.
    Form1->registerFields[3]->setText(text);
    const Bytes sent = upload();
    QCOMPARE(sent, (Bytes{0x2B, 128, 14, 6, static_cast<std::uint8_t>(byte), 1, 0, 1, 7}));
}

void RegistersTest::textThatDoesNotConvertStopsTheUpload()
{
    struct Case {
        const char* edit;
        QString text;
        std::size_t bytesSent;
    };
    adapter_ = StartAdapter({.paced = false});
    // Each byte goes out before the next edit is converted, so the count shows where the upload
    // stopped: for Edit6 the command and five registers, 6 bytes, and for Edit1 the command alone.
    const QList<Case> cases{{"Edit6", "", 6},
                            {"Edit1", "12 ", 1},
                            {"Edit4", "-$10", 4},
                            {"Edit8", "2147483648", 8},
                            {"Edit2", "4294967295", 2}};
    for (const Case& c : cases) {
        // In the same windows the bad text in Edit1 would still be there for the third case and
        // stop it at 1 byte instead of 4.
        FreshWindows();
        Connect();
        auto* edit = Form1->findChild<QLineEdit*>(QString::fromLatin1(c.edit));
        Form1->statusPanels->setPanelText(5, QStringLiteral("before"));
        edit->setText(c.text);
        // The watcher has to exist before the click, since the message box appears during the
        // upload.
        BoxWatcher watcher;
        adapter_->clearRecord();
        Click(Form1->uploadButton);
        // Leaves time for bytes sent after the failed edit to arrive and spoil the count.
        QTest::qWait(100);
        QCOMPARE(adapter_->receivedBytes().size(), c.bytesSent);
        QCOMPARE(watcher.boxes().size(), 1u);
        QCOMPARE(watcher.boxes()[0].text, QStringLiteral("'%1' is not a valid integer value.").arg(c.text));
        // An upload that stops must not report "ok".
        QCOMPARE(Panel(5), QStringLiteral("before"));
        QCOMPARE(edit->text(), c.text);
    }
}

void RegistersTest::presetBeforeConnectIsUploadedAfter()
{
    adapter_ = StartAdapter({.paced = false});
    Click(Form1->nightPresetButton);
    // Without a connection the edits are disabled, yet a preset still fills them, and connecting
    // afterwards keeps its values.
    QVERIFY(!Form1->registerFields[0]->isEnabled());
    QCOMPARE(Form1->registerFields[0]->text(), QStringLiteral("160"));
    QTest::qWait(50);
    QVERIFY(adapter_->receivedBytes().empty());
    Connect();
    QCOMPARE(upload(), (Bytes{0x2B, 160, 14, 255, 255, 1, 0, 1, 71}));
}

void RegistersTest::twoUploadsSendEverythingTwice()
{
    adapter_ = StartAdapter({.paced = false});
    Connect();
    adapter_->clearRecord();
    Click(Form1->uploadButton);
    Click(Form1->uploadButton);
    // Two uploads of nine bytes: unchanged values are sent again in full.
    QVERIFY(adapter_->waitForReceived(18, std::chrono::seconds(2)));
    const Bytes once{0x2B, 128, 14, 6, 0, 1, 0, 1, 7};
    Bytes twice;
    for (int upload = 0; upload < 2; ++upload)
        for (std::uint8_t byte : once)
            twice.push_back(byte);
    QCOMPARE(adapter_->receivedBytes(), twice);
}

void RegistersTest::uploadedPresetChangesThePicture()
{
    adapter_ = StartAdapter({.paced = false});
    Connect();
    const auto meanOfNextFrame = [&] {
        Click(Form1->grabButton);
        const QImage& view = Form1->frameView->surface();
        double sum = 0;
        // Every second pixel in both directions gives 120 rows of 128 samples, which is the
        // divisor below.
        for (int y = 0; y < 240; y += 2)
            for (int x = 0; x < 256; x += 2)
                sum += qGray(view.pixel(x, y));
        return sum / (120 * 128);
    };
    const double before = meanOfNextFrame();
    Click(Form1->nightPresetButton);
    Click(Form1->uploadButton);
    const double after = meanOfNextFrame();
    // Grey runs from 0 to 255; a change of more than 30 is asked for, in either direction.
    QVERIFY2(std::abs(after - before) > 30, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
    // The adapter holds the eight values without the command byte.
    QCOMPARE(adapter_->registers(), (sim::Registers{160, 14, 255, 255, 1, 0, 1, 71}));
}

QTEST_MAIN(RegistersTest)
#include "test_registers.moc"
