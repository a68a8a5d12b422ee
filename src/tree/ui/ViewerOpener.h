#pragma once

#include "windows/AppShell.h"
#include "files/FolderItemExtension.h"
#include "windows/AppWindows.h"

#include <QFileInfo>
#include <QString>

#include <functional>
#include <memory>

class SmartFolderItemBRV;

// What one kind of window asks the application: whether a quit is pending, and to put a file at
// the head of the recent files. A test may stand in for either; without one the application
// answers, and without an application no quit is pending and nothing is remembered.
struct ViewerOpenHooks {
  std::function<bool()> QuitPendingQuery;
  std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> Remember;

  bool QuitPending() const {
    if (QuitPendingQuery) return QuitPendingQuery();
    return AppShell::QuitPending();
  }
  void RememberFile(const QString& file, std::shared_ptr<SmartFolderItemBRV> grant) const {
    if (QuitPending()) return;
    if (Remember) {
      Remember(file, std::move(grant));
    } else {
      AppShell::Remember(file, std::move(grant));
    }
  }
};

// Opening a file in a tree document window of one kind: the frontmost window that already
// shows the same file (FolderItemExtension::SameFile) comes forward (and reads the file again when an earlier load failed and
// it is idle), otherwise a new window opens it. Window is the kind's window class.
namespace ViewerOpener {

template <class Window>
bool OpenFile(const QString& file, bool showErrors, std::shared_ptr<SmartFolderItemBRV> grant, bool quitPending,
              const std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)>& remember) {
  if (file.isEmpty() || quitPending) return false;
  // Front to back, so the frontmost of several windows on one file is chosen.
  for (QWidget* widget : AppWindows::Ordered()) {
    auto* window = qobject_cast<Window*>(widget);
    if (!window || !FolderItemExtension::SameFile(window->SourceFile(), file)) continue;
    if (!window->DocumentGrant) window->DocumentGrant = grant;
    window->Show(QString(), false);
    if (window->HasOriginalSource() && remember) remember(file, window->DocumentGrant);
    if (!window->IsBusy() && !window->HasOriginalSource()) window->BeginOpenSource(showErrors, QByteArray());
    return true;
  }
  auto* window = new Window();
  window->DocumentGrant = std::move(grant);
  window->SetSourceFile(file);
  window->setWindowTitle(QFileInfo(file).fileName() + QStringLiteral("[*]"));
  window->Show(QString(), false);
  window->BeginOpenSource(showErrors, QByteArray());
  return true;
}

}  // namespace ViewerOpener
