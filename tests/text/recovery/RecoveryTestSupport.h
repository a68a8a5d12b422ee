#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TestEnvironment.h"
#include "core/Dictionary.h"
#include "core/RuntimeException.h"
#include "files/SaveTestSeam.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"
#include "platform/PlatformSHA256.h"
#include "text/recovery/TextRecoveryIO.h"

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

inline QVariant Token() { return QVariant::fromValue(TextFileIO::NewToken()); }

inline Dictionary RunRequest(Dictionary request) {
  if (!request.HasKey(QStringLiteral("Token"))) request.SetValue(QStringLiteral("Token"), Token());
  if (!request.HasKey(QStringLiteral("Generation"))) request.SetValue(QStringLiteral("Generation"), 1);
  return TextRecoveryIO::Work(request.ToVariant()).value<Dictionary>();
}

// A store opened by INIT in a fresh application folder; its lock is released at the end.
struct Store {
  QString AppRoot;
  Dictionary Handle;  // Root, RootIdentity, LockIdentity, FD
  Dictionary InitResult;

  explicit Store(const QString& hint = QStringLiteral("app")) {
    AppRoot = TestEnvironment::NewScratchFolder(hint) + QStringLiteral("/com.brevantco.norvalk");
    InitResult = RunRequest({{"Kind", "INIT"}, {"AppRoot", AppRoot}});
    for (const char* key : {"Root", "RootIdentity", "LockIdentity", "FD"})
      Handle.SetValue(QString::fromLatin1(key), InitResult.Value(QString::fromLatin1(key)));
  }
  ~Store() {
    if (InitResult.HasKey(QStringLiteral("FD"))) TextRecoveryIO::ReleaseLock(InitResult.Value(QStringLiteral("FD")).toInt());
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  QString Root() const { return Handle.Value(QStringLiteral("Root")).toString(); }
  QString RecordPath(const QString& id = kID) const { return Root() + QLatin1Char('/') + id + QStringLiteral(".qrtext"); }

  // A request of kind with the store handle and the extra keys.
  Dictionary Request(const QString& kind, const Dictionary& extra = {}) const {
    Dictionary request{{"Kind", kind}, {"Token", Token()}};
    for (qsizetype i = 0; i < Handle.Count(); ++i) request.SetValue(Handle.Key(i), Handle.ValueAt(i));
    for (qsizetype i = 0; i < extra.Count(); ++i) request.SetValue(extra.Key(i), extra.ValueAt(i));
    return request;
  }
};

// A snapshot as an editor hands it over, as a WRITE request's fields.
inline Dictionary Snapshot(const QString& text, const QString& id = kID, const QString& revision = QStringLiteral("3:0A:134217984:0")) {
  return Dictionary{{"ID", id},
                    {"Revision", revision},
                    {"When", 1766793600.25},
                    {"Title", QStringLiteral("Notes.txt")},
                    {"Text", text},
                    {"SourcePath", QString()},
                    {"LoadedSignature", QString()},
                    {"Encoding", TextEncodingRegistry::kCodeUTF8},
                    {"LineEnding", QStringLiteral("LF")},
                    {"BOM", false}};
}

// Writes a record for the snapshot through the worker and gives its catalog metadata.
inline Dictionary WriteThrough(const Store& store, const Dictionary& snapshot, const QVariant& expected = QVariant()) {
  Dictionary extra = snapshot;
  if (expected.isValid()) extra.SetValue(QStringLiteral("Expected"), expected);
  const Dictionary result = RunRequest(store.Request(QStringLiteral("WRITE"), extra));
  EXPECT_TRUE(result.Value(QStringLiteral("Committed")).toBool())
      << result.Value(QStringLiteral("Error")).toString().toStdString();
  return result.Value(QStringLiteral("Metadata")).value<Dictionary>();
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
