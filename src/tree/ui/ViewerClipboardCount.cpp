/*
 * Counts clipboard changes through Qt's dataChanged signal, starting with the first call that
 * finds a clipboard.
 */
#include "tree/ui/ViewerClipboardCount.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ViewerClipboardCount {

qint64 ChangeCount() {
  static qint64 count = 0;
  static bool connected = false;
  // Connecting once matters, since a second connection would count each change twice. Without a
  // clipboard the flag stays false and a later call tries again.
  if (!connected && QGuiApplication::clipboard()) {
    connected = true;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] { ++count; });
  }
  return count;
}

std::optional<qint64> PasteboardChangeCount() {
  if (!QGuiApplication::clipboard()) return std::nullopt;
  return ChangeCount();
}

void CopyText(const QString& text) {
  ChangeCount();  // start counting before the first copy
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

}  // namespace ViewerClipboardCount
