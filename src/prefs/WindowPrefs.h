#pragma once

#include <QString>

// A window's stored state as read back by CoreBasicUI::GetPrefsWindowValue. The window base
// reads it; it lives here because the preference side fills it.
class WindowPrefs {
 public:
  QString Top;
  QString Left;
  QString Width;
  QString Height;
  bool ToolbarVisible = false;
  qint64 ToolbarViewMode = 0;
  qint64 LastPanel = 0;
  qint64 ToolbarViewSize = 0;
};
