#pragma once

#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "sqlite/SQLInterruptible.h"
#include "sqlite/SQLReadRows.h"

struct sqlite3;
struct sqlite3_stmt;
class SQLDataRequest;

// One SQLite connection for one worker operation: read-only or editing, never creating a file,
// always with the same limits and pragmas. Every statement text passes the statement guard
// before it is prepared; one command (bind or step) runs at a time and another thread may
// interrupt it. Once the request is cancelled only "ROLLBACK" and "COMMIT" still run.
class SQLReadDatabase : public SQLInterruptible,
                        public std::enable_shared_from_this<SQLReadDatabase> {
 public:
  // Opens the file (an absolute native path); raises on failure and leaves nothing open.
  SQLReadDatabase(const QString& file, std::shared_ptr<SQLDataRequest> request, bool writable);
  ~SQLReadDatabase();

  SQLReadDatabase(const SQLReadDatabase&) = delete;
  SQLReadDatabase& operator=(const SQLReadDatabase&) = delete;

  static std::shared_ptr<SQLReadDatabase> Open(const QString& file,
                                               std::shared_ptr<SQLDataRequest> request,
                                               bool writable);

  void CheckResult(int code);
  void BeginCommand(sqlite3_stmt* statement);
  void CheckCancelled();
  void Close();
  void CloseCommand(sqlite3_stmt* statement);
  QString CommandText(const QString& sql) const;
  void EndCommand(sqlite3_stmt* statement);
  void ExecuteSQL(const QString& sql);
  void Interrupt() override;
  bool IsOpen() const;
  std::unique_ptr<SQLReadRows> PrepareSQL(const QString& sql, const QVariantList& values,
                                          bool allowCancelled);
  // PrepareSQL and the first step; the statement is closed again when the step fails.
  std::unique_ptr<SQLReadRows> PrepareAndStepSQL(const QString& sql, const QVariantList& values,
                                                 bool allowCancelled);
  template <typename... Values>
  std::unique_ptr<SQLReadRows> SelectSQL(const QString& sql, const Values&... values) {
    return SelectSQLWithValues(sql, QVariantList{QVariant::fromValue(values)...});
  }
  std::unique_ptr<SQLReadRows> SelectSQLWithValues(const QString& sql, const QVariantList& values);
  void ExecuteEdit(const QString& sql, const QVariantList& values);

  bool IsEditing() const { return mEditing; }
  // The most columns a table or a result may have on this connection.
  int ColumnLimit() const;

  // Library settings that must come before its first use (URI file names off); the program
  // calls it at start-up, and the first connection does if nobody did.
  static void PrepareLibrary();

  // The statement guard on its own: the text to prepare, or a raised refusal.
  static QString CommandText(const QString& sql, bool editing);

 private:
  void OpenConnection(const QString& file);

  sqlite3_stmt* mActiveCommand = nullptr;
  bool mPreparing = false;
  bool mEditing = false;
  std::atomic<bool> mClosing{false};
  std::unique_ptr<std::mutex> mCommandLock;
  std::vector<sqlite3_stmt*> mCommands;
  std::atomic<sqlite3*> mConnection{nullptr};
  std::shared_ptr<SQLDataRequest> mState;
};
