#pragma once

#include <QString>

#include "prefs/WindowGeometrySource.h"
#include "prefs/WindowPrefs.h"

// A window's state as one Dictionary preference under a key of the window kind: "Width",
// "Height", "Top", "Left" (decimal texts), "ToolbarViewSize", "ToolbarViewMode",
// "ToolbarVisible" (when it has a toolbar) and "LastPanel" (when not 0). Main thread only.
namespace CoreBasicUI {

// Replaces the record under the key. A minimised or full-screen window keeps the frame texts
// of the record saved before. A null window writes nothing.
void SetPrefsValue(const WindowGeometrySource* window, const QString& key, qint64 pageIndex);

// The record under the key, with a default for every missing entry; before the store is
// loaded, all defaults.
WindowPrefs GetPrefsWindowValue(const QString& key);

}  // namespace CoreBasicUI
