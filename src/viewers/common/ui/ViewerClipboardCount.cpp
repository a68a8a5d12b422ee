/*
 * Counts the clipboard's change signals from the first call that finds a clipboard; earlier
 * changes are missed, so compare counts rather than reading one alone.
 */
#include "viewers/common/ui/ViewerClipboardCount.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ViewerClipboardCount {

qint64 ChangeCount() {
  static qint64 count = 0;
  static bool connected = false;
  if (!connected && QGuiApplication::clipboard()) {
    connected = true;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] { ++count; });
  }
  return count;
}

}  // namespace ViewerClipboardCount
