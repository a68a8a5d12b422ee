#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "sqlite/SQLValueType.h"

// One value of a page row: its bytes as exports write them and record edits compare against
// (TEXT as stored, "base64:" + Base64 for a BLOB, empty for NULL), the text the record list
// shows, and its value-type code.
struct SQLCell {
  QByteArray stored;
  QString display;
  int storage = SQLValueType::Null;
  bool operator==(const SQLCell&) const = default;
};

// One record of a page: its cells by column number, and the row id of a table that has one.
struct SQLPageRow {
  QList<SQLCell> cells;
  std::optional<qint64> rowID;
  bool operator==(const SQLPageRow&) const = default;
};
