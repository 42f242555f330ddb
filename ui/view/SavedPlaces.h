// SPDX-License-Identifier: MIT
// Where the view's save dialogs keep the folders they last used, in the user's settings:
// "Bild speichern…" and "Serie speichern…" each have a key, and a series starts where a
// frame was saved last.
#pragma once

#include <QString>

namespace view_places {

inline const QString kSettingsOwner = QStringLiteral("skarvelo");
inline const QString kFrameFolderKey = QStringLiteral("saveFrame/folder");
inline const QString kSeriesFolderKey = QStringLiteral("saveSeries/folder");

} // namespace view_places
