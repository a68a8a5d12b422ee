/*
 * Connects file handling to the desktop: it draws file icons, shows a file in the file manager and
 * puts messages in a box. The icon and reveal functions first check that the file exists.
 * InstallMessageBox registers a presenter that any thread may call, since the box itself runs on
 * the application's thread.
 */
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

#include "core/OpenQuestions.h"
#include "files/FolderItemExtension.h"
#include "files/SmartFolderItemBRV.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CoreBasicUI.h"

namespace FolderItemExtension {

QPixmap IconBRV(const QString& file, int size) {
  if (file.isEmpty() || !Exists(file) || size <= 0) return {};
  const QIcon icon = QFileIconProvider().icon(QFileInfo(file));
  if (icon.isNull()) return {};
  return icon.pixmap(size, size);
}

QPixmap SmartFolderItemFileIcon(SmartFolderItemBRV& reference, int size, const QPixmap& fallback) {
  const QString file = reference.GetFile();
  if (!file.isEmpty() && Exists(file)) {
    const QPixmap icon = IconBRV(file, size);
    if (!icon.isNull()) return icon;
  }
  return fallback;
}

bool RevealBRV(const QString& file) {
  if (file.isEmpty() || !Exists(file)) {
    QApplication::beep();
    return false;
  }
  const QString url = QUrl::fromLocalFile(NativePath(file)).toString(QUrl::FullyEncoded);
  // The desktop's file-manager interface selects the file; without one, open its folder.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // The second argument is the startup id, which is left empty.
  call << QStringList{url} << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    // Waits at most 3000 ms; an error reply or a timeout goes on to opening the parent folder.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Parent(NativePath(file))))) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("The file could not be revealed: ") + NativePath(file));
    QApplication::beep();
    return false;
  }
  return true;
}

void InstallMessageBox() {
  SetMessagePresenter([](const QString& message) {
    // The message is captured by value, because a queued call runs after the presenter has
    // returned.
    auto show = [message] {
      QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok);
      // Keeps markup characters in a message or file name from being rendered.
      box.setTextFormat(Qt::PlainText);
      // Declared after the box, so it ends first and its callback never refers to a destroyed box.
      OpenQuestions::Scope question(&box, [&box] { box.reject(); });
      box.exec();
    };
    if (QThread::currentThread() == qApp->thread())
      show();
    else
      QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);  // never block a worker on the UI
  });
}

}  // namespace FolderItemExtension
