// SPDX-License-Identifier: MIT
// The register panel: the presets fill the eight register fields, "Konf->" uploads them.
#include "adapter/Presets.h"
#include "ui/main/Connection.h"
#include "ui/runtime/StrToInt.h"
#include "ui/main/MainWindow.h"
#include "ui/runtime/WindowLink.h"

#include <array>

namespace {

void FillRegisters(TForm1& form, std::string_view presetName)
{
    const adapter::Preset* preset = adapter::FindPreset(presetName);
    const auto& fields = form.registerFields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->setText(QString::fromLatin1(preset->registers[i].data(), qsizetype(preset->registers[i].size())));
}

} // namespace

void TForm1::Button1Click()
{
    SettleNewLine(link(), *statusPanels, kMessagePanel);
    link().send(adapter::kRegisterCommand);
    // Each text is converted just before its byte goes out: a text that does not convert
    // ends the upload there, with the bytes before it already sent.
    for (QLineEdit* field : registerFields)
        link().send(adapter::RegisterByte(StrToInt(field->text())));
    statusPanels->setPanelText(kMessagePanel, QStringLiteral("ok"));
}

void TForm1::Button5Click()
{
    FillRegisters(*this, "Tag");
}

void TForm1::Button6Click()
{
    FillRegisters(*this, "Nacht");
}

void TForm1::Button7Click()
{
    FillRegisters(*this, "Extr");
}

void TForm1::Button8Click()
{
    FillRegisters(*this, "Raum");
}
