#pragma once

#include "tree/base/SourceNodeRow.h"
#include "xml/model/XMLNodeRef.h"

#include <QList>
#include <QString>

#include <functional>

// What an XML node's row shows: its label, type and count of visible children, and the display
// path of a row path. The walks stop early (with what they have) when cancelled answers true.
namespace XMLNodeRows {

QString Label(const XMLNodeRef& node);
QString Type(const XMLNodeRef& node);
SourceNodeRow Row(const XMLNodeRef& node, const QString& path, const QString& displayPath,
                  const std::function<bool()>& cancelled = {});
// Row with the path's steps already known.
SourceNodeRow RowAt(const XMLNodeRef& node, const QString& path, QList<qint64> indices, const QString& displayPath,
                    const std::function<bool()>& cancelled = {});
// The path as the path line shows it: the labels from the document element down, each with its
// place among same-named siblings where there are several; empty when cancelled.
QString DisplayPath(const XMLNodeRef& root, const QString& path, const std::function<bool()>& cancelled = {});

}  // namespace XMLNodeRows
