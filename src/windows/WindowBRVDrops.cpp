// Drops of local files onto a document window: taken before any control sees them and handed to
// the application's opener.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "core/ClosableDocument.h"
#include "windows/AppShell.h"
#include "windows/WindowBRV.h"

namespace {

// Takes drags of local files before any control of a document window sees them: a text view
// would otherwise insert their addresses, and a tree or table would refuse them. Any other drag
// (text, web links) goes on to the control under the pointer.
class DocumentFileDrops : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !dynamic_cast<ClosableDocument*>(widget->window())) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return false;
    QStringList files;
    AppShell* shell = AppShell::Current();
    for (const QUrl& url : data->urls()) {
      if (!url.isLocalFile()) return false;
      const QString file = url.toLocalFile();
      if (shell && shell->AcceptsDroppedFile(file)) files.append(file);
    }
    if (files.isEmpty()) {
      drop->ignore();
      return true;
    }
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
      // Opening may raise or close windows, which must not happen inside the platform's drop.
      QMetaObject::invokeMethod(
          qApp,
          [files] {
            if (AppShell* shell = AppShell::Current())
              for (const QString& file : files) shell->OpenFile(file, nullptr);
          },
          Qt::QueuedConnection);
    }
    return true;
  }
};

}  // namespace

void WindowBRV::TakeFileDrops() {
  static QPointer<DocumentFileDrops> filter;
  if (!filter && qApp) {
    filter = new DocumentFileDrops(qApp);
    qApp->installEventFilter(filter);
  }
}
