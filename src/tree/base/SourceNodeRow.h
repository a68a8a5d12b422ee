#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One tree row of a JSON or XML document. The JSON form fills parts, preview, count and
// countKind; the XML form fills indices, displayPath and childCount.
struct SourceNodeRow {
  // JSON: qint64 for an index step, QString for a member step, quint32 for a member step by its
  // position in the object (members whose name occurs more than once there).
  QVariantList parts;
  QList<qint64> indices;  // XML: child positions from the document element down
  QString label;
  QString path;
  QString displayPath;
  QString type;
  QString preview;
  qint64 count = 0;
  QString countKind;
  bool expandable = false;
  qint64 childCount = 0;

  bool operator==(const SourceNodeRow&) const = default;
};

