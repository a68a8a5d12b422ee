/*
 * Chooses the state, image and action of a recent-files entry from its Tag: a Dictionary is a file
 * to open, and a string is a marker compared without regard to case.
 */
#include "app/MenuItem_Recent.h"

#include "app/App.h"
#include "core/Dictionary.h"

MenuItem_Recent::MenuItem_Recent(QObject* parent) : DesktopMenuItemBRV(parent) {}

void MenuItem_Recent::Event_MenuBarSelected() {
  DesktopMenuItemBRV::Event_MenuBarSelected();
  if (Dictionary::IsDictionary(Tag)) {
    Enable();
    ApplyRecentFileImage(Tag.value<Dictionary>());
    return;
  }
  const QString marker = Tag.toString();
  if (marker.compare(QLatin1String("recent_parent_menu"), Qt::CaseInsensitive) == 0 ||
      marker.compare(QLatin1String("clear_recent_menu"), Qt::CaseInsensitive) == 0) {
    // With an empty list the entry keeps the state the base handler gave it.
    if (!App::Instance()->RecentFiles.IsEmpty()) Enable();
  }
}

bool MenuItem_Recent::Event_MenuItemSelected() {
  if (Dictionary::IsDictionary(Tag)) {
    App::Instance()->OpenRecentEntry(Tag.value<Dictionary>());
  } else if (Tag.toString().compare(QLatin1String("clear_recent_menu"), Qt::CaseInsensitive) == 0) {
    App::Instance()->ClearRecentFiles();
  }
  return true;
}

QString MenuItem_Recent::FileTypeOfName(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // The dot must have text on both sides: "notes.json" gives "json", while ".profile" and "notes."
  // give "public.data".
  if (dot > 0 && dot < name.size() - 1) return name.mid(dot + 1);
  return QStringLiteral("public.data");
}

void MenuItem_Recent::ApplyRecentFileImage(const Dictionary& entry) {
  const QString path = entry.Value(QStringLiteral("path")).toString();
  const QString name = entry.HasKey(QStringLiteral("name")) ? entry.Value(QStringLiteral("name")).toString() : text();
  ApplyFileImage(path, FileTypeOfName(name));
}
