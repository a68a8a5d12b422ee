/*
 * Gives the SQL tests their databases, folder snapshots, exception messages and simulated full
 * storage. FullDisk and StatementTrace change process-wide SQLite settings in their constructors
 * and undo them in their destructors, so a connection must be opened within their lifetime to be
 * affected. FullDisk installs a default file system that forwards to the real one but refuses
 * writes; StatementTrace registers an automatic extension that hooks new connections.
 * InSmallFileSystem instead works in a forked child and hands back only a string.
 */
#include "SQLTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "common/TestEnvironment.h"
#include "core/RuntimeException.h"
#include "sqlite/SQLDataRequest.h"

namespace SQLTestSupport {

// Each t holds five digits and 96 hex zeros, 101 characters up to row 99999. The recursion emits 1
// before it tests the bound, so even rows = 0 gives one row.
QString MakeLargeDatabase(qint64 rows) {
  return MakeDatabase(QStringLiteral("CREATE TABLE big(id INTEGER PRIMARY KEY, t TEXT);"
                                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ") +
                          QString::number(rows) +
                          QStringLiteral(") INSERT INTO big SELECT x, printf('%05d', x) || hex(zeroblob(48)) FROM c;"),
                      QStringLiteral("large.sqlite"));
}

void RunSQL(const QString& file, const QString& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    throw std::runtime_error("open failed");
  char* error = nullptr;
  const int code = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases the buffer; the pointer is null on success, and a
  // std::string must not be built from null.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  // Thrown after the handle is closed. FailureOf does not catch std::runtime_error, so a broken
  // setup cannot pass for an expected refusal.
  if (code != SQLITE_OK) throw std::runtime_error("setup SQL failed: " + message);
}

QString MakeDatabase(const QString& sql, const QString& name) {
  const QString file = TestEnvironment::NewScratchFolder(QStringLiteral("db")) + QLatin1Char('/') + name;
  RunSQL(file, sql);
  return file;
}

// Lists the whole folder, so a journal or WAL file appearing beside the database shows up too.
// Sorting by name makes two listings comparable. A file that cannot be opened leaves bytes empty.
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

// An empty result means that body returned normally, so an exception without text gets a
// placeholder. errorNumber is written only when a RuntimeException is caught.
QString FailureOf(const std::function<void()>& body, int* errorNumber) {
  try {
    body();
  } catch (const RuntimeException& e) {
    if (errorNumber) *errorNumber = e.ErrorNumber();
    return e.Message().isEmpty() ? QStringLiteral("<no message>") : e.Message();
  }
  return QString();
}

// Runs body in a forked child that sees a tmpfs of the given size mounted over folder. nullopt
// means that the setup or the child failed, as distinct from an empty answer. Changes that body
// makes to memory, and files it puts in folder, do not reach the caller.
std::optional<QString> InSmallFileSystem(const QString& folder, qint64 bytes, const std::function<QString()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  // Read before unshare: in a new user namespace without a map these calls would give the overflow
  // id.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(channel[0]);
    // Root may mount in a namespace of its own; another user first becomes root of a user
    // namespace, where a tmpfs may be mounted too.
    bool ready = ::unshare(CLONE_NEWNS) == 0;
    // The kernel grants a new user namespace only to a single-threaded process, which the child is
    // after fork even if the tests run threads.
    if (!ready && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
      const auto put = [](const char* file, const QByteArray& text) {
        QFile f(QString::fromLatin1(file));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
      };
      // Must come before gid_map: the kernel refuses an unprivileged group map while setgroups is
      // still allowed.
      put("/proc/self/setgroups", "deny");
      // For uid 1000 the line reads 1000 1000 1, which maps that one id to itself. The right to
      // mount comes from the capabilities held in the new namespace, not from the id.
      ready = put("/proc/self/uid_map", QByteArray::number(uid) + " " + QByteArray::number(uid) + " 1") &&
              put("/proc/self/gid_map", QByteArray::number(gid) + " " + QByteArray::number(gid) + " 1");
    }
    const QByteArray options = "size=" + QByteArray::number(bytes);
    // The mount tree is made private first; under a shared root the tmpfs could otherwise spread
    // to the namespace of the running system.
    if (!ready || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
      ::_exit(2);
    const QByteArray answer = body().toUtf8();
    const bool sent = ::write(channel[1], answer.constData(), size_t(answer.size())) == ssize_t(answer.size());
    ::_exit(sent ? 0 : 3);
  }
  ::close(channel[1]);
  QByteArray answer;
  char buffer[4096];
  // Reads to end of file before waitpid. An answer larger than the pipe's capacity would otherwise
  // block the child in write while the parent waits for it. End of file comes only once the
  // parent's own write end is closed as well.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    answer.append(buffer, n);
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return QString::fromUtf8(answer);
}

// Folds case character by character and copies bytes that are not valid UTF-8 unchanged. For C3 89
// (É) the first byte alone decodes to a replacement character that writes back differently, so two
// bytes are tried; they round-trip and become C3 A9 (é). A lone FF never round-trips and is copied
// as it is.
QByteArray CaseFolded(const QByteArray& text) {
  QByteArray folded;
  for (qsizetype i = 0; i < text.size();) {
    qsizetype length = 1;
    char32_t code = 0;
    bool found = false;
    // A character is the shortest run of bytes that reads as one code point and writes back the same.
    for (; length <= 4 && i + length <= text.size(); ++length) {
      const QByteArray piece = text.mid(i, length);
      const QString decoded = QString::fromUtf8(piece);
      const QList<uint> points = decoded.toUcs4();
      if (points.size() == 1 && decoded.toUtf8() == piece) {
        code = char32_t(points.first());
        found = true;
        break;
      }
    }
    if (!found) {
      folded.append(text.at(i));
      ++i;
      continue;
    }
    // Maps one code point to one, so ß stays ß. The result may be shorter in UTF-8 than its
    // source, so the index advances by the source length.
    const char32_t fold = QChar::toCaseFolded(code);
    folded.append(QString::fromUcs4(&fold, 1).toUtf8());
    i += length;
  }
  return folded;
}

namespace {

// A file of the shim: its own methods first, the real file after it.
struct ShimFile {
  // Must stay the first member: SQLite passes a sqlite3_file pointer, and Real casts it back to
  // ShimFile.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }

int ShimClose(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int ShimRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); }
// Reports a full disk without touching the real file; reads, locks and syncs still go through.
int ShimWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_FULL; }
int ShimTruncate(sqlite3_file* f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); }
int ShimSync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int ShimFileSize(sqlite3_file* f, sqlite3_int64* s) { return Real(f)->pMethods->xFileSize(Real(f), s); }
int ShimLock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int ShimUnlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int ShimCheckReserved(sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); }
int ShimFileControl(sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); }
int ShimSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int ShimDevice(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShimShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) { return Real(f)->pMethods->xShmMap(Real(f), i, s, e, p); }
int ShimShmLock(sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); }
void ShimShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShimShmUnmap(sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); }
int ShimFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); }
int ShimUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); }

// Filled by position in the order of sqlite3_io_methods. ShimLock and ShimUnlock have the same
// signature, so swapping them would still compile. Version 3 is what includes the two fetch
// entries.
const sqlite3_io_methods kShimMethods = {
    3,          ShimClose,     ShimRead,        ShimWrite,       ShimTruncate, ShimSync,
    ShimFileSize, ShimLock,    ShimUnlock,      ShimCheckReserved, ShimFileControl, ShimSectorSize,
    ShimDevice, ShimShmMap,    ShimShmLock,     ShimShmBarrier,  ShimShmUnmap, ShimFetch,
    ShimUnfetch};

// The real functions must receive their own vfs, because pAppData in the shim's copy has been
// replaced.
sqlite3_vfs* RealVFS(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int ShimOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  // The real file object lives right behind the shim in the one block that SQLite allocates, so it
  // is never freed separately.
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  shim->base.pMethods = nullptr;
  const int code = RealVFS(vfs)->xOpen(RealVFS(vfs), name, shim->real, flags, outFlags);
  // SQLite calls xClose when pMethods is set, even after a failed open. The shim therefore follows
  // the real file here and not the return code.
  if (shim->real->pMethods) shim->base.pMethods = &kShimMethods;
  return code;
}
int ShimDelete(sqlite3_vfs* vfs, const char* name, int sync) { return RealVFS(vfs)->xDelete(RealVFS(vfs), name, sync); }
int ShimAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return RealVFS(vfs)->xAccess(RealVFS(vfs), name, flags, out);
}
int ShimFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return RealVFS(vfs)->xFullPathname(RealVFS(vfs), name, n, out);
}

sqlite3_vfs gShimVFS;
sqlite3_vfs* gReplacedVFS = nullptr;

}  // namespace

FullDisk::FullDisk() {
  // Registers the built-in file systems, so that the default one can be found before any
  // connection is opened.
  sqlite3_initialize();
  gReplacedVFS = sqlite3_vfs_find(nullptr);
  gShimVFS = *gReplacedVFS;
  gShimVFS.zName = "norvalk-test-full-disk";
  gShimVFS.pAppData = gReplacedVFS;
  gShimVFS.pNext = nullptr;
  // Makes room for both objects: on a 64-bit platform ShimFile takes 16 bytes, so a real size of
  // 120 would give 136.
  gShimVFS.szOsFile = int(sizeof(ShimFile)) + gReplacedVFS->szOsFile;
  gShimVFS.xOpen = ShimOpen;
  gShimVFS.xDelete = ShimDelete;
  gShimVFS.xAccess = ShimAccess;
  gShimVFS.xFullPathname = ShimFullPathname;
  if (sqlite3_vfs_register(&gShimVFS, 1) != SQLITE_OK) throw std::runtime_error("the test file system did not register");
}

// Makes the former file system the default again. A connection opened through the shim keeps it,
// and its writes go on failing.
FullDisk::~FullDisk() {
  sqlite3_vfs_unregister(&gShimVFS);
  sqlite3_vfs_register(gReplacedVFS, 1);
}

namespace {

// Guards gTraced, since SQLite calls the trace on whichever thread runs the statement.
std::mutex gTraceLock;
QStringList gTraced;

int TraceStatement(unsigned kind, void*, void*, void* text) {
  if (kind == SQLITE_TRACE_STMT && text) {
    const char* sql = static_cast<const char*>(text);
    // A trigger's statements are told as comments ("-- …"); only what the program runs counts.
    if (sql[0] != '-' || sql[1] != '-') {
      std::lock_guard guard(gTraceLock);
      gTraced.append(QString::fromUtf8(sql));
    }
  }
  return 0;
}

// SQLite runs this for each connection as it opens, so connections opened before the registration
// are not traced.
int TraceEveryConnection(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, TraceStatement, nullptr);
  return SQLITE_OK;
}

void (*TraceEntry())() { return reinterpret_cast<void (*)()>(&TraceEveryConnection); }

}  // namespace

StatementTrace::StatementTrace() {
  {
    std::lock_guard guard(gTraceLock);
    gTraced.clear();
  }
  if (sqlite3_auto_extension(TraceEntry()) != SQLITE_OK) throw std::runtime_error("the statement trace did not start");
}

// Stops the hook for new connections only; those already open go on adding to gTraced.
StatementTrace::~StatementTrace() { sqlite3_cancel_auto_extension(TraceEntry()); }

QStringList StatementTrace::Statements() const {
  std::lock_guard guard(gTraceLock);
  return gTraced;
}

// Counts statements that contain part, case-sensitively, and not its occurrences: one statement
// with part twice counts once. Statements() takes the lock and returns a copy, so this method must
// not hold the non-recursive mutex itself.
qsizetype StatementTrace::Count(const QString& part) const {
  qsizetype count = 0;
  for (const QString& statement : Statements()) count += statement.contains(part) ? 1 : 0;
  return count;
}

std::shared_ptr<SQLDataRequest> NewRequest(const SQLDataWork::Operation& operation) {
  return std::make_shared<SQLDataRequest>(operation);
}

}  // namespace SQLTestSupport
