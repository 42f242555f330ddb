// SPDX-License-Identifier: MIT
#include "app/Startup.h"

#include "platform/ApplicationErrors.h"
#include "platform/InputGate.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QFontDatabase>

namespace {

constexpr const char* kWindowFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr int kWindowFontPixels = 11;

} // namespace

void UseWindowFont()
{
    QFont font;
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kWindowFontFile));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (!families.isEmpty()) {
        font.setFamily(families.first());
    } else {
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(kWindowFontPixels);
    QApplication::setFont(font);
}

void CreateWindows()
{
    // Watch the ESC key from the start: a press before the first capture counts too.
    InputGate::instance();
    Form1 = new TForm1;
    ComPort = new TComPort;
}

int RunApplication(const std::function<void()>& createWindows)
{
    try {
        createWindows();
        Form1->show();
        QApplication::exec();
    } catch (const Exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception(QString()));
    }
    return 0;
}
