#include "sqlite/SQLReadDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/InvalidArgumentException.h"
#include "sqlite/DatabaseException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLFilterMatch.h"
#include "sqlite/SQLSelectCheck.h"

namespace {

constexpr int kLengthLimit = 16777216;
constexpr int kSQLLengthLimit = 262144;
constexpr int kBusyTimeoutMs = 3000;

const QString kStopped = QStringLiteral("The operation was stopped.");
const QString kClosed = QStringLiteral("The database connection is closed.");
const QString kNotPermitted = QStringLiteral("The connection command is not permitted.");
const QString kUnfinishedChange = QStringLiteral(
    "The database holds an unfinished change, left by a program that stopped while writing it, and undoing it "
    "needs write access. Open the database where its file and folder can be written.");
// The unfinished change of another user's program: the database and its folder may be written,
// its journal may not. Empty where that is not the case.
QString OthersUnfinishedChange(const char* database) {
  if (!database || !*database) return QString();
  const QByteArray file(database);
  const QByteArray journal = file + "-journal";
  struct stat info {};
  if (::access(file.constData(), W_OK) != 0 || ::stat(journal.constData(), &info) != 0 ||
      ::access(journal.constData(), W_OK) == 0 || info.st_uid == ::geteuid())
    return QString();
  const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
  if (::access(folder.constData(), W_OK) != 0) return QString();
  QString owner = QString::number(info.st_uid);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    owner = QString::fromLocal8Bit(found->pw_name);
  const QString name = QFileInfo(QFile::decodeName(journal)).fileName();
  return QStringLiteral("The database holds an unfinished change, left by a program of ") + owner +
         QStringLiteral(" that stopped while writing it. Its journal “") + name + QStringLiteral("” belongs to ") + owner +
         QStringLiteral(", and undoing the change needs write access to it. The database is intact: when ") + owner +
         QStringLiteral(" or an administrator opens it, the change is undone. Or put a copy of the journal that is "
                        "yours in its place (copy it, then rename the copy to “") +
         name + QStringLiteral("”) and open the database again. Do not delete the journal: the database needs it.");
}

const QString kOneStatement = QStringLiteral("Only one SQL statement can run at a time.");


// True when what follows a prepared statement is only white space and comments, as SQLite's
// tokenizer reads them (a line comment ends at a line feed only).
bool TailIsEmpty(const char* tail) {
  if (!tail) return true;
  const char* p = tail;
  while (*p) {
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\f' || *p == '\r') {
      ++p;
    } else if (p[0] == '-' && p[1] == '-') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) ++p;
      if (*p) p += 2;
    } else {
      return false;
    }
  }
  return true;
}

struct ConnectionCommand {
  const char* text;
  bool readOnly;
};

constexpr ConnectionCommand kConnectionCommands[] = {
    {"BEGIN DEFERRED TRANSACTION", true}, {"ROLLBACK", true},
    {"PRAGMA query_only = ON", true},     {"PRAGMA trusted_schema = OFF", true},
    {"PRAGMA temp_store = FILE", true},   {"BEGIN IMMEDIATE TRANSACTION", false},
    {"COMMIT", false},                    {"PRAGMA foreign_keys = ON", false},
};

bool EqualsIgnoringCase(const char* a, const char* b) { return sqlite3_stricmp(a, b) == 0; }

// Read connections run nothing but reads, the transaction commands they use and the fixed
// pragmas, whatever text reached SQLite.
int ReadOnlyAuthorizer(void*, int action, const char* arg1, const char* arg2, const char*,
                       const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_UPDATE:
      // SQLite asks this for the schema table while it sets up a pragma table function for a
      // SELECT. Ignoring it leaves every column unchanged; a statement that would write still
      // fails the read-only test after preparing.
      return SQLITE_IGNORE;
    case SQLITE_INSERT:
    case SQLITE_DELETE:
      // The guard lets only SELECTs and fixed commands reach a read connection, and compiling
      // them asks neither: these are the statements a virtual table prepares on its own tables
      // as it connects (an R*Tree's node, row id and parent tables). Prepared, never run: the
      // connection is opened read-only and every statement of ours must pass the read-only
      // test after preparing. The schema tables stay refused all the same.
      return arg1 && sqlite3_strnicmp(arg1, "sqlite_", 7) != 0 ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_TRANSACTION:
      return arg1 && (EqualsIgnoringCase(arg1, "BEGIN") || EqualsIgnoringCase(arg1, "ROLLBACK"))
                 ? SQLITE_OK
                 : SQLITE_DENY;
    case SQLITE_FUNCTION: {
      static const char* const refused[] = {"load_extension", "readfile", "writefile", "eval",
                                            "fts3_tokenizer", "edit"};
      if (!arg2) return SQLITE_DENY;
      for (const char* name : refused)
        if (EqualsIgnoringCase(arg2, name)) return SQLITE_DENY;
      return SQLITE_OK;
    }
    case SQLITE_PRAGMA: {
      if (!arg1) return SQLITE_DENY;
      // The two table functions the catalog and structure reads use; SQLite runs them as
      // pragmas with the table's name as argument.
      if (EqualsIgnoringCase(arg1, "table_list") || EqualsIgnoringCase(arg1, "table_xinfo"))
        return SQLITE_OK;
      struct Allowed {
        const char* name;
        const char* value;  // nullptr: the query form without a value
      };
      static const Allowed allowed[] = {
          {"query_only", "ON"},     {"query_only", nullptr},      {"trusted_schema", "OFF"},
          {"temp_store", "FILE"},   {"schema_version", nullptr},  {"database_list", nullptr},
          {"data_version", nullptr},  // full-text tables read it to see other writers
      };
      for (const Allowed& entry : allowed) {
        if (!EqualsIgnoringCase(arg1, entry.name)) continue;
        if (entry.value == nullptr ? arg2 == nullptr
                                   : (arg2 != nullptr && EqualsIgnoringCase(arg2, entry.value)))
          return SQLITE_OK;
      }
      return SQLITE_DENY;
    }
    default:
      return SQLITE_DENY;
  }
}

}  // namespace

void SQLReadDatabase::PrepareLibrary() {
  // Debian builds the library with URI file names on; a path must never be read as a URI.
  // Only possible before the library is first used; later calls change nothing.
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_URI, 0); });
}

std::shared_ptr<SQLReadDatabase> SQLReadDatabase::Open(const QString& file,
                                                       std::shared_ptr<SQLDataRequest> request,
                                                       bool writable) {
  return std::make_shared<SQLReadDatabase>(file, std::move(request), writable);
}

SQLReadDatabase::SQLReadDatabase(const QString& file, std::shared_ptr<SQLDataRequest> request,
                                 bool writable) {
  if (file.isEmpty())
    throw InvalidArgumentException(QStringLiteral("The database file is unavailable."), 0);
  if (request && request->IsCancelled()) throw DatabaseException(kStopped, SQLITE_INTERRUPT);
  mCommandLock = std::make_unique<std::mutex>();
  mState = std::move(request);
  mEditing = writable;
  try {
    OpenConnection(file);
  } catch (...) {
    Close();
    throw;
  }
}

void SQLReadDatabase::OpenConnection(const QString& file) {
  PrepareLibrary();
  const int flags = (mEditing ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                    SQLITE_OPEN_FULLMUTEX;
  // An absolute path never starts with "file:", so it is a plain path even where URI names
  // could not be turned off (the library was initialised before us).
  const QByteArray path = QDir::cleanPath(QFileInfo(file).absoluteFilePath()).toUtf8();
  sqlite3* handle = nullptr;
  const int opened = sqlite3_open_v2(path.constData(), &handle, flags, nullptr);
  mConnection = handle;
  CheckResult(opened);
  if (!handle)
    throw DatabaseException(QStringLiteral("The database connection could not be verified."), 0);

  const int readOnly = sqlite3_db_readonly(handle, "main");
  if (readOnly != (mEditing ? 0 : 1))
    throw DatabaseException(QStringLiteral("The requested database access mode is unavailable."),
                            0);
  CheckResult(sqlite3_busy_timeout(handle, kBusyTimeoutMs));
  sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, kLengthLimit);
  sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, kSQLLengthLimit);
  const int length = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, -1);
  const int sqlLength = sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, -1);
  if (length < 1 || length > kLengthLimit || sqlLength < 1 || sqlLength > kSQLLengthLimit)
    throw DatabaseException(QStringLiteral("The database size limits could not be applied."), 0);

  // Nothing that a database file holds may load code, reach other files or write where SQLite
  // would otherwise allow it for the schema's sake.
  CheckResult(sqlite3_enable_load_extension(handle, 0));
  CheckResult(sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr));
  CheckResult(sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr));
  CheckResult(sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr));
  CheckResult(sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr));
  CheckResult(SQLDatabaseTasks::RegisterFilterMatch(handle));
  if (!mEditing) {
    sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    CheckResult(sqlite3_set_authorizer(handle, ReadOnlyAuthorizer, nullptr));
  }

  ExecuteSQL(QStringLiteral("PRAGMA trusted_schema = OFF"));
  ExecuteSQL(mEditing ? QStringLiteral("PRAGMA foreign_keys = ON")
                      : QStringLiteral("PRAGMA query_only = ON"));
  ExecuteSQL(QStringLiteral("PRAGMA temp_store = FILE"));
}

SQLReadDatabase::~SQLReadDatabase() {
  try {
    Close();
  } catch (const RuntimeException& e) {
    std::fprintf(stderr, "SQL connection cleanup: %s\n", e.Message().toUtf8().constData());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "SQL connection cleanup: %s\n", e.what());
  }
}

void SQLReadDatabase::CheckResult(int code) {
  if (code == SQLITE_OK) return;
  QString message;
  if (sqlite3* handle = mConnection.load()) {
    message = QString::fromUtf8(sqlite3_errmsg(handle));
    // SQLite's own words ("attempt to write a readonly database") blame the reader for what a
    // writer left behind.
    if (!mEditing && sqlite3_extended_errcode(handle) == SQLITE_READONLY_ROLLBACK) {
      message = OthersUnfinishedChange(sqlite3_db_filename(handle, "main"));
      if (message.isEmpty()) message = kUnfinishedChange;
    }
  }
  if (message.isEmpty()) message = QStringLiteral("SQLite could not complete this request.");
  throw DatabaseException(message, code);
}

void SQLReadDatabase::CheckCancelled() {
  if (!mConnection.load() || mClosing) throw DatabaseException(kClosed, 0);
  if (mState && mState->IsCancelled()) throw DatabaseException(kStopped, SQLITE_INTERRUPT);
}

void SQLReadDatabase::BeginCommand(sqlite3_stmt* statement) {
  std::lock_guard guard(*mCommandLock);
  if (mClosing || !mConnection.load() || !statement) throw DatabaseException(kClosed, 0);
  if (mActiveCommand || mPreparing)
    throw DatabaseException(QStringLiteral("A database command is already running."), 0);
  mActiveCommand = statement;
}

void SQLReadDatabase::EndCommand(sqlite3_stmt* statement) {
  std::lock_guard guard(*mCommandLock);
  if (mActiveCommand == statement) mActiveCommand = nullptr;
}

void SQLReadDatabase::CloseCommand(sqlite3_stmt* statement) {
  if (!statement || !mCommandLock) return;
  bool owned = false;
  {
    std::lock_guard guard(*mCommandLock);
    if (mActiveCommand == statement) mActiveCommand = nullptr;
    const auto it = std::find(mCommands.begin(), mCommands.end(), statement);
    owned = it != mCommands.end();
    if (owned) mCommands.erase(it);
  }
  // Finalized outside the lock, as Close does: sqlite takes the connection's own lock here, and a
  // batch that holds that one publishes its count under the request's lock, which a stop holds
  // while it takes this one.
  if (owned) sqlite3_finalize(statement);
}

void SQLReadDatabase::Interrupt() {
  if (!mCommandLock) return;
  std::lock_guard guard(*mCommandLock);
  // Close takes the same lock, so the handle is never interrupted while it is being closed.
  if (!mClosing && mConnection.load() && (mActiveCommand || mPreparing))
    sqlite3_interrupt(mConnection.load());
}

bool SQLReadDatabase::IsOpen() const { return mConnection.load() && !mClosing; }

int SQLReadDatabase::ColumnLimit() const {
  sqlite3* handle = mConnection.load();
  return handle ? sqlite3_limit(handle, SQLITE_LIMIT_COLUMN, -1) : 0;
}

void SQLReadDatabase::Close() {
  if (!mCommandLock) return;
  std::vector<sqlite3_stmt*> statements;
  sqlite3* handle = nullptr;
  std::shared_ptr<SQLDataRequest> state;
  {
    // Only the bookkeeping under the lock: once mClosing is set no interrupt touches the
    // handle, so the finalizing and closing (a checkpoint can take a while) need not block an
    // interrupt that the main thread sends meanwhile.
    std::lock_guard guard(*mCommandLock);
    mClosing = true;
    mActiveCommand = nullptr;
    statements.swap(mCommands);
    handle = mConnection.exchange(nullptr);
    state = std::move(mState);
    mState.reset();
  }
  for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
  if (handle) sqlite3_close_v2(handle);
  // A closed connection is never left attached, whoever forgot to detach it. Called outside
  // the command lock: the request's lock always comes first.
  if (state) state->DetachDatabase(this);
}

QString SQLReadDatabase::CommandText(const QString& sql) const { return CommandText(sql, mEditing); }

std::unique_ptr<SQLReadRows> SQLReadDatabase::PrepareSQL(const QString& sql,
                                                         const QVariantList& values,
                                                         bool allowCancelled) {
  if (!allowCancelled) CheckCancelled();
  const QByteArray text = CommandText(sql).toUtf8();

  sqlite3* handle = nullptr;
  {
    std::lock_guard guard(*mCommandLock);
    handle = mConnection.load();
    if (mClosing || !handle) throw DatabaseException(kClosed, 0);
    if (mActiveCommand || mPreparing)
      throw DatabaseException(QStringLiteral("A database command is already running."), 0);
    // Marked, not locked: a schema load or busy wait inside the prepare can take seconds, and
    // an interrupt from the main thread must neither wait for it nor miss it.
    mPreparing = true;
  }
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  const int prepared =
      sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, &tail);
  {
    std::lock_guard guard(*mCommandLock);
    mPreparing = false;
    if (prepared == SQLITE_OK && statement) mCommands.push_back(statement);
  }
  if (prepared != SQLITE_OK) {
    if (statement) sqlite3_finalize(statement);
    CheckResult(prepared);
  }
  if (!statement) throw DatabaseException(QStringLiteral("There is no SQL statement to run."), 0);

  std::unique_ptr<SQLReadRows> rows;
  try {
    if (!TailIsEmpty(tail)) throw DatabaseException(kOneStatement, 0);
    if (!mEditing && !sqlite3_stmt_readonly(statement))
      throw DatabaseException(QStringLiteral("This connection is read-only."), 0);
    rows = std::make_unique<SQLReadRows>(this, weak_from_this().lock(), statement, allowCancelled);
    BeginCommand(statement);
    try {
      if (!allowCancelled) CheckCancelled();
      rows->BindValues(values);
    } catch (...) {
      EndCommand(statement);
      throw;
    }
    EndCommand(statement);
    if (!allowCancelled) CheckCancelled();
  } catch (...) {
    if (rows) {
      try {
        rows->Close();
      } catch (...) {
      }
    } else {
      CloseCommand(statement);
    }
    throw;
  }
  return rows;
}

std::unique_ptr<SQLReadRows> SQLReadDatabase::PrepareAndStepSQL(const QString& sql, const QVariantList& values,
                                                                bool allowCancelled) {
  std::unique_ptr<SQLReadRows> rows = PrepareSQL(sql, values, allowCancelled);
  try {
    rows->MoveToNextRow();
  } catch (...) {
    try {
      rows->Close();
    } catch (...) {
    }
    throw;
  }
  return rows;
}

std::unique_ptr<SQLReadRows> SQLReadDatabase::SelectSQLWithValues(const QString& sql,
                                                                  const QVariantList& values) {
  return PrepareAndStepSQL(sql, values, false);
}

void SQLReadDatabase::ExecuteEdit(const QString& sql, const QVariantList& values) {
  if (!mEditing)
    throw InvalidArgumentException(QStringLiteral("This connection is read-only."), 0);
  PrepareAndStepSQL(sql, values, false)->Close();
}

void SQLReadDatabase::ExecuteSQL(const QString& sql) {
  const QByteArray text = sql.toUtf8();
  bool permitted = false;
  for (const ConnectionCommand& command : kConnectionCommands) {
    if (EqualsIgnoringCase(text.constData(), command.text) && (command.readOnly || mEditing)) {
      permitted = true;
      break;
    }
  }
  if (!permitted || text.contains('\0')) throw InvalidArgumentException(kNotPermitted, 0);
  const bool allowCancelled = EqualsIgnoringCase(text.constData(), "ROLLBACK") ||
                              EqualsIgnoringCase(text.constData(), "COMMIT");
  PrepareAndStepSQL(sql, {}, allowCancelled)->Close();
}

// ---- The statement guard -------------------------------------------------------------------

QString SQLReadDatabase::CommandText(const QString& sql, bool editing) {
  if (sql.contains(QChar(0)))
    throw InvalidArgumentException(QStringLiteral("SQL cannot contain a NUL character."), 0);
  if (sql.toUtf8().size() > kSQLLengthLimit)
    throw DatabaseException(QStringLiteral("The SQL statement is too large."), 0);

  const QString named = QStringLiteral("Named SQL parameters are not supported.");
  QString output;
  output.reserve(sql.size());
  QString keyword;
  bool keywordFinished = false;
  bool statementEnded = false;
  bool lineComment = false;
  bool blockComment = false;
  char16_t closer = 0;

  const qsizetype n = sql.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = sql.at(i).unicode();
    const char16_t next = i + 1 < n ? sql.at(i + 1).unicode() : 0;
    if (lineComment) {
      output.append(QChar(c));
      // SQLite ends a line comment at a line feed only; ending it at a carriage return too
      // would let text that SQLite still reads as a comment hide a quote from this scan.
      if (c == '\n') lineComment = false;
      continue;
    }
    if (blockComment) {
      output.append(QChar(c));
      if (c == '*' && next == '/') {
        output.append(QChar('/'));
        ++i;
        blockComment = false;
      }
      continue;
    }
    if (closer) {
      output.append(QChar(c));
      if (c == closer) {
        if (next == closer) {
          output.append(QChar(next));
          ++i;
        } else {
          closer = 0;
        }
      }
      continue;
    }
    if (c == '-' && next == '-') {
      if (!keyword.isEmpty()) keywordFinished = true;
      output.append(QStringLiteral("--"));
      ++i;
      lineComment = true;
      continue;
    }
    if (c == '/' && next == '*') {
      if (!keyword.isEmpty()) keywordFinished = true;
      output.append(QStringLiteral("/*"));
      ++i;
      blockComment = true;
      continue;
    }
    if (SQLDatabaseTasks::IsSQLSpace(c)) {
      output.append(QChar(c));
      if (!keyword.isEmpty()) keywordFinished = true;
      continue;
    }
    if (statementEnded) throw DatabaseException(kOneStatement, 0);
    if (!keywordFinished) {
      const char16_t upper = (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
      if (upper >= 'A' && upper <= 'Z')
        keyword.append(QChar(upper));
      else
        keywordFinished = true;
    }
    switch (c) {
      case '\'':
      case '"':
      case '`':
        closer = c;
        output.append(QChar(c));
        break;
      case '[':
        closer = ']';
        output.append(QChar(c));
        break;
      case ';':
        statementEnded = true;
        break;
      case '?':
        if (next >= '0' && next <= '9')
          throw DatabaseException(QStringLiteral("Numbered SQL parameters are not supported."),
                                  0);
        output.append(QChar(c));
        break;
      case ':':
      case '@':
      case '#':  // SQLite reads "#name" as a named parameter too
        throw DatabaseException(named, 0);
      case '$': {
        const char16_t previous = i > 0 ? sql.at(i - 1).unicode() : 0;
        const bool continuesName = i > 0 && ((previous >= 'a' && previous <= 'z') ||
                                             (previous >= 'A' && previous <= 'Z') ||
                                             (previous >= '0' && previous <= '9') ||
                                             previous == '_' || previous == '$' || previous > 127);
        if (!continuesName) throw DatabaseException(named, 0);
        output.append(QChar(c));
        break;
      }
      default:
        output.append(QChar(c));
        break;
    }
  }
  if (closer || blockComment)
    throw DatabaseException(
        QStringLiteral("The SQL statement has an unfinished quote or comment."), 0);

  if (keyword == QLatin1String("SELECT")) return output;
  if (keyword == QLatin1String("BEGIN") || keyword == QLatin1String("ROLLBACK") ||
      keyword == QLatin1String("COMMIT")) {
    const QString upper = SQLDatabaseTasks::AsciiUpper(sql);
    const bool always = upper == QLatin1String("BEGIN DEFERRED TRANSACTION") ||
                        upper == QLatin1String("ROLLBACK");
    const bool editingOnly = upper == QLatin1String("BEGIN IMMEDIATE TRANSACTION") ||
                             upper == QLatin1String("COMMIT");
    if (always || (editing && editingOnly)) return output;
    throw DatabaseException(kNotPermitted, 0);
  }
  if (keyword == QLatin1String("CREATE") || keyword == QLatin1String("ALTER") ||
      keyword == QLatin1String("DROP") || keyword == QLatin1String("INSERT") ||
      keyword == QLatin1String("UPDATE") || keyword == QLatin1String("DELETE")) {
    if (editing) return output;
    throw DatabaseException(QStringLiteral("This connection is read-only."), 0);
  }
  if (keyword == QLatin1String("PRAGMA")) {
    const QString form = SQLDatabaseTasks::AsciiUpper(SQLDatabaseTasks::TrimSQLSpace(sql));
    static const char* const always[] = {"PRAGMA QUERY_ONLY = ON",  "PRAGMA TRUSTED_SCHEMA = OFF",
                                         "PRAGMA TEMP_STORE = FILE", "PRAGMA QUERY_ONLY",
                                         "PRAGMA SCHEMA_VERSION",    "PRAGMA DATABASE_LIST"};
    for (const char* allowed : always)
      if (form == QLatin1String(allowed)) return output;
    if (editing && form == QLatin1String("PRAGMA FOREIGN_KEYS = ON")) return output;
    throw DatabaseException(kNotPermitted, 0);
  }
  throw DatabaseException(
      QStringLiteral("This viewer accepts read-only SELECT statements only."), 0);
}
