#include "prefs/WindowGeometryPrefs.h"

#include "core/Dictionary.h"
#include "prefs/CorePreferences.h"
#include "prefs/PreferenceValues.h"

namespace CoreBasicUI {

void SetPrefsValue(const WindowGeometrySource* window, const QString& key, qint64 pageIndex) {
  if (!window) return;
  Dictionary record;
  const bool normalFrame = !window->IsMinimizedBRV() && !window->FullScreen();
  if (normalFrame) {
    record.SetValue(QStringLiteral("Width"), QString::number(window->Width()));
    record.SetValue(QStringLiteral("Height"), QString::number(window->Height()));
    record.SetValue(QStringLiteral("Top"), QString::number(window->Top()));
    record.SetValue(QStringLiteral("Left"), QString::number(window->Left()));
  } else {
    // Minimised and full-screen frames are not the window's own; keep the last real one.
    const WindowPrefs previous = GetPrefsWindowValue(key);
    record.SetValue(QStringLiteral("Width"), previous.Width);
    record.SetValue(QStringLiteral("Height"), previous.Height);
    record.SetValue(QStringLiteral("Top"), previous.Top);
    record.SetValue(QStringLiteral("Left"), previous.Left);
  }
  if (window->HasToolbar()) {
    record.SetValue(QStringLiteral("ToolbarViewSize"), window->ToolbarViewSize());
    record.SetValue(QStringLiteral("ToolbarViewMode"), window->ToolbarViewMode());
    record.SetValue(QStringLiteral("ToolbarVisible"), window->ToolbarVisible());
  }
  if (pageIndex != 0) record.SetValue(QStringLiteral("LastPanel"), pageIndex);
  CorePreferences::SetPrefsDictionaryValue(key, record);
}

WindowPrefs GetPrefsWindowValue(const QString& key) {
  Dictionary record;
  if (CorePreferences::HasInitialized()) {
    if (auto stored = CorePreferences::GetPrefsDictionaryValue(key)) record = *stored;
  }
  auto text = [&](const char* name) {
    const QVariant v = record.Value(QString::fromLatin1(name));
    return v.isValid() ? PreferenceValues::ToText(v) : QString();
  };
  auto integer = [&](const char* name, qint64 fallback) {
    const QVariant v = record.Value(QString::fromLatin1(name));
    return v.isValid() ? PreferenceValues::ToInteger(v) : fallback;
  };
  WindowPrefs prefs;
  prefs.Top = text("Top");
  prefs.Left = text("Left");
  prefs.Width = text("Width");
  prefs.Height = text("Height");
  prefs.ToolbarViewSize = integer("ToolbarViewSize", 1);
  prefs.ToolbarViewMode = integer("ToolbarViewMode", 1);
  const QVariant visible = record.Value(QStringLiteral("ToolbarVisible"));
  prefs.ToolbarVisible = visible.isValid() ? PreferenceValues::ToBool(visible) : true;
  prefs.LastPanel = integer("LastPanel", 0);
  return prefs;
}

}  // namespace CoreBasicUI
