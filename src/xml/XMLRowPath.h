#pragma once

#include "xml/model/XMLNodeRef.h"

#include <QList>
#include <QString>

// An XML row's path: the positions of its node among its parent's children from the document
// element down, "/"-separated ("" is the document element itself).
namespace XMLRowPath {

// The steps of a path; raises a readable failure for one that is not canonical.
QList<qint64> Parts(const QString& path);
// The node the path names below root; raises a readable failure when a step does not resolve.
XMLNodeRef Resolve(XMLNodeRef root, const QString& path);

}  // namespace XMLRowPath
