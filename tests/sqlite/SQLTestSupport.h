#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "core/Dictionary.h"
#include "sqlite/SQLDataWork.h"

#include <ostream>

class SQLDataRequest;

// Readable failure output for QString comparisons.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace SQLTestSupport {

// A new database file in a fresh scratch folder, built from SQL by a plain writing connection.
QString MakeDatabase(const QString& sql, const QString& name = QStringLiteral("test.sqlite"));

// A database whose one table "big" (id INTEGER PRIMARY KEY, t TEXT) holds rows records of about
// 100 bytes each: 50,000 make a file of more than 4 MiB, whose reads show a record before its count.
QString MakeLargeDatabase(qint64 rows);

// Runs SQL on an existing file through a plain writing connection.
void RunSQL(const QString& file, const QString& sql);

// Everything a read must leave alone: the file's bytes and modification time, and the names,
// sizes and modification times of every file in its folder.
struct FolderState {
  QByteArray bytes;
  QDateTime modified;
  QStringList listing;
  bool operator==(const FolderState& other) const {
    return bytes == other.bytes && modified == other.modified && listing == other.listing;
  }
};
FolderState Capture(const QString& file);

// The message of the RuntimeException that body raises; empty when it raises none.
QString FailureOf(const std::function<void()>& body, int* errorNumber = nullptr);

std::shared_ptr<SQLDataRequest> NewRequest(const SQLDataWork::Operation& operation = SQLDataWork::Operation());

// The text with every well-formed UTF-8 character replaced by its Unicode simple case folding;
// bytes that begin no such character stay as they are.
QByteArray CaseFolded(const QByteArray& text);

// Runs body in a child process in which folder is a file system of its own, a tmpfs of the given
// size (a private mount namespace, so nothing outside the child sees it), and returns what body
// returned; nothing when this system lets no test mount one.
std::optional<QString> InSmallFileSystem(const QString& folder, qint64 bytes, const std::function<QString()>& body);

// While one lives, every SQLite connection opened meanwhile finds the disk full: each write to
// a database or journal fails with SQLITE_FULL, as on a file system with no space left.
class FullDisk {
 public:
  FullDisk();
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
};

// While one lives, the text of every statement that any SQLite connection opened meanwhile runs,
// in order, as the program wrote it (before its values are bound).
class StatementTrace {
 public:
  StatementTrace();
  ~StatementTrace();
  StatementTrace(const StatementTrace&) = delete;
  StatementTrace& operator=(const StatementTrace&) = delete;
  QStringList Statements() const;
  // How many of them contain the text.
  qsizetype Count(const QString& part) const;
};

}  // namespace SQLTestSupport
