#include "sqlite/SQLValueText.h"

#include <QRegularExpression>

#include <cmath>

#include "sqlite/DatabaseException.h"
#include "sqlite/SQLReadRows.h"

namespace SQLDatabaseTasks {

namespace {

constexpr quint64 kPageLimit = 16777216;

QString Grouped(double value, int decimals) {
  QString text = QString::number(std::fabs(value), 'f', decimals);
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  qsizetype end = point < 0 ? text.size() : point;
  for (qsizetype at = end - 3; at > 0; at -= 3) text.insert(at, QLatin1Char(','));
  const bool negative = value < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
  return negative ? QStringLiteral("-") + text : text;
}

}  // namespace

QString FormatFileSize(double size, int unitMode, bool trim) {
  Q_UNUSED(unitMode);
  if (size == -1) return QStringLiteral("--");
  QString text;
  if (std::fabs(size) < 1000) {
    text = Grouped(std::trunc(size), 0) + QStringLiteral(" byte");
    if (size != 1) text += QLatin1Char('s');
  } else {
    static const char* const units[] = {" KB", " MB", " GB", " TB", " PB"};
    double value = size / 1000.0;
    int unit = 0;
    while (unit < 4 && std::fabs(value) >= 1000.0) {
      value /= 1000.0;
      ++unit;
    }
    text = Grouped(value, 1) + QLatin1String(units[unit]);
  }
  if (trim && text.contains(QLatin1Char('.'))) {
    const qsizetype at = text.indexOf(QLatin1String(".0 "));
    if (at >= 0) text.replace(at, 3, QStringLiteral(" "));
  }
  return text;
}

QString DatabaseValueText(const SQLReadRows& rows, qint64 column, bool forExport) {
  if (rows.IsNullAt(column)) return forExport ? QString() : QStringLiteral("NULL");
  if (rows.ColumnType(column) == SQLValueType::Blob) {
    const QByteArray bytes = rows.BlobAt(column);
    if (forExport) return QStringLiteral("base64:") + QString::fromLatin1(bytes.toBase64());
    return QStringLiteral("BLOB (") + FormatFileSize(double(bytes.size()), 0, true) +
           QStringLiteral(")");
  }
  return rows.TextAt(column);
}

QByteArray DatabaseValueBytes(const SQLReadRows& rows, qint64 column) {
  if (rows.IsNullAt(column)) return QByteArray();
  if (rows.ColumnType(column) == SQLValueType::Blob)
    return QByteArrayLiteral("base64:") + rows.BlobAt(column).toBase64();
  return rows.BytesAt(column);
}

Dictionary ReadPageRow(const SQLReadRows& rows, quint64& byteTotal, qint64 skipTrailing) {
  Dictionary row;
  for (qint64 i = 0; i <= rows.ColumnCount() - skipTrailing - 1; ++i) {
    const quint64 stored = quint64(rows.ByteCountAt(i));
    const int type = rows.ColumnType(i);
    byteTotal += type == SQLValueType::Blob ? 4 * ((stored + 2) / 3) + 64 : 2 * stored + 8;
    if (byteTotal > kPageLimit)
      throw DatabaseException(
          QStringLiteral("This result page exceeds 16 MB. Select fewer columns or smaller values. "
                         "Export Database can export the full tables as CSV."),
          0);
    const QString index = QString::number(i);
    row.SetValue(index, DatabaseValueBytes(rows, i));
    row.SetValue(QStringLiteral("display") + index, DatabaseValueText(rows, i, false));
    row.SetValue(QStringLiteral("storage") + index, type);
  }
  return row;
}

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

}  // namespace SQLDatabaseTasks
