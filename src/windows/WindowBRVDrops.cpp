// Drops of local files onto a document window: taken before any control sees them and handed to
// the application's opener.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "core/ClosableDocument.h"
#include "windows/WindowBRV.h"

namespace {

struct FileDropRules {
  std::function<bool(const QString&)> accepts;
  std::function<void(const QStringList&)> open;
};

FileDropRules& DropRules() {
  static FileDropRules rules;
  return rules;
}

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
    for (const QUrl& url : data->urls()) {
      if (!url.isLocalFile()) return false;
      const QString file = url.toLocalFile();
      if (DropRules().accepts && DropRules().accepts(file)) files.append(file);
    }
    if (files.isEmpty() || !DropRules().open) {
      drop->ignore();
      return true;
    }
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
      // Opening may raise or close windows, which must not happen inside the platform's drop.
      QMetaObject::invokeMethod(
          qApp, [files] { if (DropRules().open) DropRules().open(files); }, Qt::QueuedConnection);
    }
    return true;
  }
};

}  // namespace

void WindowBRV::SetFileDropHandler(std::function<bool(const QString& file)> accepts,
                                   std::function<void(const QStringList& files)> open) {
  DropRules() = {std::move(accepts), std::move(open)};
  static QPointer<DocumentFileDrops> filter;
  if (!filter && qApp) {
    filter = new DocumentFileDrops(qApp);
    qApp->installEventFilter(filter);
  }
}
