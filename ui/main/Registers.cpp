// SPDX-License-Identifier: MIT
// The register panel: the presets fill the eight register edits, "Konf->" uploads them.
#include "adapter/Presets.h"
#include "ui/Connection.h"
#include "ui/runtime/StrToInt.h"
#include "ui/main/MainWindow.h"
#include "ui/WindowLink.h"

#include <array>

namespace {

std::array<QLineEdit*, adapter::kRegisterCount> RegisterEdits(TForm1& form)
{
    return {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6, form.Edit7, form.Edit8};
}

void FillRegisters(TForm1& form, std::string_view presetName)
{
    const adapter::Preset* preset = adapter::FindPreset(presetName);
    const auto edits = RegisterEdits(form);
    for (std::size_t i = 0; i < edits.size(); ++i)
        edits[i]->setText(QString::fromLatin1(preset->registers[i].data(), qsizetype(preset->registers[i].size())));
}

} // namespace

void TForm1::Button1Click()
{
    SettleNewLine(link(), *StatusBar2, kMessagePanel);
    link().send(adapter::kRegisterCommand);
    // Each text is converted just before its byte goes out: a text that does not convert
    // ends the upload there, with the bytes before it already sent.
    for (QLineEdit* edit : RegisterEdits(*this))
        link().send(adapter::RegisterByte(StrToInt(edit->text())));
    StatusBar2->setPanelText(kMessagePanel, QStringLiteral("ok"));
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
