/*
 * Turns the values of a cursor's current row into text for the screen, for exports and for record
 * edits. ReadPageRow builds the cells of a page row, keeping the export bytes from
 * DatabaseValueBytes beside the screen text from DatabaseValueText, and refuses a page that grows
 * too large. NULL and BLOB values get forms of their own, while other values use the cursor's text
 * or bytes.
 */
#include "sqlite/SQLValueText.h"

#include "core/Base64.h"
#include "files/FolderItemExtension.h"
#include "sqlite/DatabaseException.h"
#include "sqlite/SQLReadRows.h"

namespace SQLDatabaseTasks {

namespace {

constexpr quint64 kPageLimit = 16777216;

}  // namespace

// fromRawData wraps the bytes without copying them, which works because they are encoded before
// the function returns.
QByteArray BlobText(QByteArrayView bytes) {
  return QByteArrayLiteral("base64:") + QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64();
}

// Skips the seven bytes of "base64:" by position, so the text must begin with that prefix.
QByteArray BlobFromText(const QByteArray& text) { return Base64::DecodeLenient(text.mid(7)); }

QString DatabaseValueText(const SQLReadRows& rows, qint64 column, bool forExport) {
  // On screen NULL differs from an empty text; in an export both are empty.
  if (rows.IsNullAt(column)) return forExport ? QString() : QStringLiteral("NULL");
  if (rows.ColumnType(column) == SQLValueType::Blob) {
    const QByteArray bytes = rows.BlobAt(column);
    if (forExport) return QString::fromLatin1(BlobText(bytes));
    return QStringLiteral("BLOB (") + FolderItemExtension::FormatFileSize(double(bytes.size()), 0, true) +
           QStringLiteral(")");
  }
  return rows.TextAt(column);
}

QByteArray DatabaseValueBytes(const SQLReadRows& rows, qint64 column) {
  if (rows.IsNullAt(column)) return QByteArray();
  if (rows.ColumnType(column) == SQLValueType::Blob)
    return BlobText(rows.BlobAt(column));
  return rows.BytesAt(column);
}

SQLPageRow ReadPageRow(const SQLReadRows& rows, quint64& byteTotal, qint64 skipTrailing) {
  SQLPageRow row;
  // With 5 columns and skipTrailing 1, columns 0 to 3 are read.
  for (qint64 i = 0; i <= rows.ColumnCount() - skipTrailing - 1; ++i) {
    const quint64 stored = quint64(rows.ByteCountAt(i));
    const int type = rows.ColumnType(i);
    // Weighed before the value is fetched, so an oversized one is refused unread. A BLOB of 10
    // bytes counts 4 * 4 + 64 = 80, a text of 10 bytes 2 * 10 + 8 = 28. The sum runs on in the
    // caller's variable from row to row.
    byteTotal += type == SQLValueType::Blob ? 4 * ((stored + 2) / 3) + 64 : 2 * stored + 8;
    if (byteTotal > kPageLimit)
      throw DatabaseException(
          QStringLiteral("This result page exceeds 16 MB. Select fewer columns or smaller values. "
                         "Export Database can export the full tables as CSV."),
          0);
    row.cells.append(SQLCell{DatabaseValueBytes(rows, i), DatabaseValueText(rows, i, false), type});
  }
  return row;
}

// The SQLValueType codes are among these under other names: 7 is "Double" here but "Real" in
// KindName.
QString DBFieldType2English(int code) {
  switch (code) {
    case 0: return QStringLiteral("Null");
    case 1: return QStringLiteral("Byte");
    case 2: return QStringLiteral("SmallInt");
    case 3: return QStringLiteral("Integer");
    case 4: return QStringLiteral("Char");
    case 5: return QStringLiteral("Text/VarChar");
    case 6: return QStringLiteral("Float");
    case 7: return QStringLiteral("Double");
    case 8: return QStringLiteral("Date");
    case 9: return QStringLiteral("Time");
    case 10: return QStringLiteral("TimeStamp");
    case 11: return QStringLiteral("Currency");
    case 12: return QStringLiteral("Boolean");
    case 13: return QStringLiteral("Decimal");
    case 14: return QStringLiteral("Binary");
    case 15: return QStringLiteral("Long Text (Blob)");
    case 16: return QStringLiteral("Long Binary (Blob)");
    case 17: return QStringLiteral("MacPICT");
    case 18: return QStringLiteral("String");
    case 19: return QStringLiteral("Int64");
    case 255: return QStringLiteral("Unknown");
    default: return QString();
  }
}

QString DisplayName(const QString& name) {
  QString shown;
  shown.reserve(name.size());
  for (QChar c : name) {
    const char16_t u = c.unicode();
    const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
    const bool bidi = u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    if (control || bidi) {
      shown += QStringLiteral("\\u") + QStringLiteral("%1").arg(int(u), 4, 16, QLatin1Char('0')).toUpper();
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace SQLDatabaseTasks
