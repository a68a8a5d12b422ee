#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <variant>

#include "common/TestEnvironment.h"
#include "core/Dictionary.h"
#include "common/SaveSeamForTests.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"
#include "files/stage/PlatformSHA256.h"
#include "text/recovery/TextRecoveryIO.h"
#include "text/recovery/TextRecoveryWork.h"

// Stores, requests and records for the recovery store's tests.
namespace RecoveryTest {

inline const QString kID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
inline const QString kOtherID = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

inline QByteArray Native(const QString& path) { return QFile::encodeName(path); }

inline mode_t ModeOf(const QString& path) {
  struct stat st {};
  if (::lstat(Native(path).constData(), &st) != 0) return mode_t(-1);
  return st.st_mode & 07777;
}

inline bool Exists(const QString& path) {
  struct stat st {};
  return ::lstat(Native(path).constData(), &st) == 0;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return file.readAll();
}

using namespace TextRecoveryWork;

// Runs the request through the worker and gives its own result.
template <typename Op>
typename Op::Result RunStep(const Op& request) {
  return std::get<typename Op::Result>(TextRecoveryIO::Work(request));
}

inline QString ErrorOf(const Outcome& result) { return result.Error.value_or(QString()); }

// An INIT of the application folder, as the service sends it.
inline Init InitOf(const QString& appRoot) {
  Init init;
  init.AppRoot = appRoot;
  init.Generation = 1;
  init.Token = TextFileIO::NewToken();
  return init;
}

// A store opened by INIT in a fresh application folder; its lock is released at the end.
struct Store {
  QString AppRoot;
  StoreStep Handle;
  InitResult Opened;

  explicit Store(const QString& hint = QStringLiteral("app")) {
    AppRoot = TestEnvironment::NewScratchFolder(hint) + QStringLiteral("/com.brevantco.norvalk");
    Opened = RunStep(InitOf(AppRoot));
    Handle.Root = Opened.Root;
    Handle.RootIdentity = Opened.RootIdentity;
    Handle.LockIdentity = Opened.LockIdentity;
    Handle.FD = Opened.FD.value_or(-1);
  }
  ~Store() {
    if (Opened.FD) TextRecoveryIO::ReleaseLock(*Opened.FD);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  QString Root() const { return Handle.Root; }
  QString RecordPath(const QString& id = kID) const { return Root() + QLatin1Char('/') + id + QStringLiteral(".qrtext"); }

  // The request with the store handle, generation 1 unless it has its own, and a live token
  // unless it has its own.
  template <typename Op = Scan>
  Op Request(Op request = Op()) const {
    request.Root = Handle.Root;
    request.RootIdentity = Handle.RootIdentity;
    request.LockIdentity = Handle.LockIdentity;
    request.FD = Handle.FD;
    if (request.Generation == 0) request.Generation = 1;
    if (!request.Token) request.Token = TextFileIO::NewToken();
    return request;
  }
};

// A snapshot as an editor hands it over, as a WRITE request.
inline Write Snapshot(const QString& text, const QString& id = kID, const QString& revision = QStringLiteral("3:0A:134217984:0")) {
  Write write;
  write.ID = id;
  write.Revision = revision;
  write.When = 1766793600.25;
  write.Title = QStringLiteral("Notes.txt");
  write.Text = text;
  write.Encoding = TextEncodingRegistry::kCodeUTF8;
  write.LineEnding = QStringLiteral("LF");
  return write;
}

// Writes a record for the snapshot through the worker and gives its catalog metadata.
inline Dictionary WriteThrough(const Store& store, Write snapshot, const std::optional<Dictionary>& expected = std::nullopt) {
  if (expected) snapshot.Expected = expected;
  const WriteResult result = RunStep(store.Request(snapshot));
  EXPECT_TRUE(result.Committed) << ErrorOf(result).toStdString();
  return result.Metadata.value_or(Dictionary());
}

// A valid parsed record of the text for id, as the reader would see it.
inline Dictionary ValidRecordFor(const QByteArray& utf8, const QString& id = kID) {
  return Dictionary{{"Format", QStringLiteral("com.brevantco.norvalk.text-recovery")},
                    {"Version", 1.0},
                    {"ID", id},
                    {"Revision", QStringLiteral("1:0A:134217984:0")},
                    {"When", 1766793600.0},
                    {"Title", QStringLiteral("Notes.txt")},
                    {"SourcePath", QString()},
                    {"LoadedSignature", QString()},
                    {"Encoding", double(TextEncodingRegistry::kCodeUTF8)},
                    {"LineEnding", QStringLiteral("LF")},
                    {"BOM", false},
                    {"TextBytes", double(utf8.size())},
                    {"Text", QString::fromLatin1(utf8.toBase64())},
                    {"TextSHA256", PlatformSHA256::HexOf(utf8)}};
}

// Runs the hook at the named step of the store code, once.
class Seam {
 public:
  Seam(const char* step, std::function<void()> action) : mStep(QString::fromLatin1(step)), mAction(std::move(action)) {
    SaveTestSeam::Set([this](const QString& reached) {
      if (reached == mStep && mAction) {
        auto action = std::move(mAction);
        mAction = nullptr;
        action();
      }
    });
  }
  ~Seam() { SaveTestSeam::Set(nullptr); }

 private:
  QString mStep;
  std::function<void()> mAction;
};

}  // namespace RecoveryTest

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
