// Open Recent: the list kept in the preferences, reopening an entry and the menu built from it.
#include "app/App.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "app/AppInternal.h"
#include "windows/DesktopMenuItemBRV.h"
#include "app/MenuItem_Recent.h"
#include "core/Dictionary.h"
#include "core/HomeFolderAccess.h"
#include "core/RuntimeException.h"
#include "files/SmartFolderItemBRV.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "windows/MenuBarAccess.h"

using AppInternal::NativePath;

namespace {

const QString kRecentFiles = QStringLiteral("RecentFiles");

}  // namespace

// Records a file at the front end of Open Recent's three steps: the list changes, is saved, and
// the menu is rebuilt from it. An empty name, or a quit that is pending, records nothing. A
// standard exception in any step is logged and goes no further, so a failed record does not
// disturb the caller that opened the file.
void App::RememberFile(const QString& file, FileReference reference, const QString& editor) {
  if (file.isEmpty() || IsQuitPending()) return;
  try {
    const QString path = NativePath(file);
    if (!reference) reference = SmartFolderItemBRV::CreateFromFile(path);
    // Without a reference the bookmark stays empty, and OpenRecentEntry can then fall back on the
    // path only outside a sandbox.
    const QString bookmark = reference ? reference->GetXML() : QString();
    RecentFiles.Remember(QFileInfo(path).fileName(), path, bookmark, editor);
    SaveRecentFiles();
    RebuildRecentMenu();
  } catch (const std::exception& error) {
    const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
    CoreBasicUI::DebugLogBRV(QStringLiteral("Unable to record the recent file. ") +
                             (runtime ? runtime->Message() : QString::fromUtf8(error.what())));
  }
}

void App::ClearRecentFiles() {
  RecentFiles.Clear();
  SaveRecentFiles();
  RebuildRecentMenu();
}

void App::SaveRecentFiles() { CorePreferences::SetPrefsValue(kRecentFiles, RecentFiles.ToJSON()); }

void App::LoadRecentFiles() {
  try {
    const QString text = CorePreferences::GetPrefsStrValue(kRecentFiles);
    QString message;
    // Unreadable text is reported by false and a message, other failures by an exception; both end
    // in the log and the caller carries on. The menu is not rebuilt here.
    if (!RecentFiles.LoadJSON(text, message)) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("Unable to read the recent files list. ") + message);
    }
  } catch (const std::exception& error) {
    const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
    CoreBasicUI::DebugLogBRV(QStringLiteral("Unable to read the recent files list. ") +
                             (runtime ? runtime->Message() : QString::fromUtf8(error.what())));
  }
}

// Turns an entry back into an existing file, by bookmark first and by path second, then hands it
// to the editor it was recorded with. An empty file after the try block is the one sign of
// failure, whatever the cause.
bool App::OpenRecentEntry(const Dictionary& entry) {
  if (IsQuitPending()) return false;
  QString file;
  FileReference reference;
  try {
    reference = SmartFolderItemBRV::Create(entry.Value(QStringLiteral("bookmark")).toString());
    const bool sandboxed = GlobalMethods::IsSandboxed();
    // In a sandbox a reference counts only when it carries bookmark data, and the stored path is
    // not tried. Outside one, any reference may supply the file.
    if (reference && (!sandboxed || !reference->LocateMacBookmarkData.isEmpty())) file = reference->GetFile();
    if (file.isEmpty() && !sandboxed) file = entry.Value(QStringLiteral("path")).toString();
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists() || info.isDir()) file.clear();
  } catch (const std::exception& error) {
    const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
    CoreBasicUI::DebugLogBRV(QStringLiteral("Unable to reopen the recent file. ") +
                             (runtime ? runtime->Message() : QString::fromUtf8(error.what())));
    // The exception may come after file was set, so it is cleared to reach the not-found branch.
    file.clear();
  }
  if (file.isEmpty()) {
    if (GlobalMethods::IsSandboxed()) {
      Message(QStringLiteral("Open this file again from the File menu to renew access.\n\n") +
              entry.Value(QStringLiteral("name")).toString());
      return false;
    }
    // Outside a sandbox the file is simply gone (deleted, moved or renamed): the entry goes.
    const QString path = entry.Value(QStringLiteral("path")).toString();
    // Name and path are copied before the removal, because entry may refer to an element of the
    // very list being changed.
    QString name = entry.Value(QStringLiteral("name")).toString();
    if (name.isEmpty()) name = QFileInfo(path).fileName();
    QList<Dictionary>& entries = RecentFiles.Entries();
    // Walks backwards so that a removal shifts only entries already checked, and duplicates of the
    // path all go. With matches at 1 and 2 of four entries, removing 2 moves the last entry into
    // its place, and 1 is still checked next.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
      if (entries.at(i).Value(QStringLiteral("path")).toString() == path) entries.removeAt(i);
    }
    SaveRecentFiles();
    RebuildRecentMenu();
    Message(QStringLiteral("The file \u201C") + name + QStringLiteral("\u201D could not be found in the folder \u201C") +
            QDir::toNativeSeparators(QFileInfo(path).absolutePath()) +
            QStringLiteral("\u201D.\n\nIt may have been moved, renamed or deleted. It was removed from Open Recent."));
    return false;
  }
  const QString editor = entry.Value(QStringLiteral("editor")).toString();
  if (editor.compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0 ||
      editor.compare(QLatin1String("plist"), Qt::CaseInsensitive) == 0) {
    // The recorded editor decides before OpenFile is reached; the flag is true for "plist" and
    // false for "hex", in any letter case.
    const bool opened =
        OpenDataDocument(file, editor.compare(QLatin1String("plist"), Qt::CaseInsensitive) == 0, reference);
    // The welcome window is dismissed only after a successful open, so a failure leaves it in
    // place.
    if (opened) DismissWelcome();
    return opened;
  }
  return OpenFile(file, reference);
}

void App::RebuildRecentMenu() {
  QMenu* menu = MenuBarAccess::FindMenu(QStringLiteral("FileOpenRecent"));
  if (!menu) return;
  const QList<QAction*> items = menu->actions();
  for (qsizetype i = items.size() - 1; i >= 0; --i) {
    menu->removeAction(items.at(i));
    // Deletion is deferred because the rebuild may run from the click of one of these items, such
    // as Clear Menu, which must outlive its own signal.
    items.at(i)->deleteLater();
  }
  for (const Dictionary& entry : RecentFiles.Entries()) {
    auto* item = new MenuItem_Recent(menu);
    item->setText(entry.Value(QStringLiteral("name")).toString());
    // An entry's tag holds the whole dictionary, while the clear item's tag is a plain string.
    item->Tag = entry.ToVariant();
    ConnectEntry(item);
    menu->addAction(item);
  }
  // An empty list leaves the menu without any items, separator and Clear Menu included.
  if (!RecentFiles.IsEmpty()) {
    auto* separator = new DesktopMenuItemBRV(menu);
    separator->setSeparator(true);  // without text: the style would draw it on the line
    menu->addAction(separator);
    auto* clear = new MenuItem_Recent(menu);
    clear->setText(QStringLiteral("Clear Menu"));
    clear->Tag = QStringLiteral("clear_recent_menu");
    ConnectEntry(clear);
    menu->addAction(clear);
  }
}
