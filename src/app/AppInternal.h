#pragma once

#include <QList>
#include <QString>

class QWidget;

// What the application object's source files share.
namespace AppInternal {

// The canonical form of a path: two files that differ only by letter case stay two files.
QString NativePath(const QString& file);

QList<QWidget*> WindowList();

}  // namespace AppInternal
