#include "SQLTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/TestEnvironment.h"
#include "sqlite/SQLDataRequest.h"

namespace SQLTestSupport {

void RunSQL(const QString& file, const QString& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    throw std::runtime_error("open failed");
  char* error = nullptr;
  const int code = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (code != SQLITE_OK) throw std::runtime_error("setup SQL failed: " + message);
}

QString MakeDatabase(const QString& sql, const QString& name) {
  const QString file = TestEnvironment::NewScratchFolder(QStringLiteral("db")) + QLatin1Char('/') + name;
  RunSQL(file, sql);
  return file;
}

FolderState Capture(const QString& file) {
  FolderState state;
  QFile f(file);
  if (f.open(QIODevice::ReadOnly)) state.bytes = f.readAll();
  state.modified = QFileInfo(file).lastModified();
  const QFileInfo info(file);
  const QFileInfoList entries =
      QDir(info.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries)
    state.listing.append(entry.fileName() + QLatin1Char(' ') + QString::number(entry.size()) +
                         QLatin1Char(' ') +
                         QString::number(entry.lastModified().toMSecsSinceEpoch()));
  return state;
}

QString FailureOf(const std::function<void()>& body, int* errorNumber) {
  try {
    body();
  } catch (const RuntimeException& e) {
    if (errorNumber) *errorNumber = e.ErrorNumber();
    return e.Message().isEmpty() ? QStringLiteral("<no message>") : e.Message();
  }
  return QString();
}

std::shared_ptr<SQLDataRequest> NewRequest(const SQLDataWork::Operation& operation) {
  return std::make_shared<SQLDataRequest>(operation);
}

}  // namespace SQLTestSupport
