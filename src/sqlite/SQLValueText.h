#pragma once

#include <QByteArray>
#include <QString>

#include "sqlite/SQLPageRow.h"

class SQLReadRows;

namespace SQLDatabaseTasks {

// The screen form (forExport False) or export form of one value of the current row. The export
// form of a TEXT value is lossy here for invalid UTF-8; DatabaseValueBytes keeps its bytes.
QString DatabaseValueText(const SQLReadRows& rows, qint64 column, bool forExport);

// The export form as bytes: TEXT exactly as stored, "base64:" + Base64 for a BLOB, empty for
// NULL, the cursor's text for numbers. What exports write and record edits compare against.
QByteArray DatabaseValueBytes(const SQLReadRows& rows, qint64 column);

// The text form of a BLOB in exports and record snapshots, "base64:" + Base64, and its bytes.
QByteArray BlobText(QByteArrayView bytes);
QByteArray BlobFromText(const QByteArray& text);

// One result row's cells, leaving out its last skipTrailing columns (the row id is the caller's).
// byteTotal weighs the page and stops it above 16 MB.
SQLPageRow ReadPageRow(const SQLReadRows& rows, quint64& byteTotal, qint64 skipTrailing);

// The English name of a column-type code; empty for an unknown code.
QString DBFieldType2English(int code);


// A table, column or file name as it may stand in a title or a message: every C0/C1 control
// and bidi control character shows as "\u" and four upper-case hex digits, so a name cannot
// break a line or turn text around. SQL texts, list cells and requests keep the raw name.
QString DisplayName(const QString& name);

}  // namespace SQLDatabaseTasks
