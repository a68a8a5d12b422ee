#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

#include "files/FileBookmarkProvider.h"
#include "metadata/AsyncFileMetadata.h"

namespace MetadataTestSupport {

// Runs fn on a new thread marked as a worker (or unmarked) and waits for it; an exception's
// message comes back (empty when none).
QString OnWorker(const std::function<void()>& fn, bool marked = true);

// Records what the service asks of the program.
class RecordingHost : public FileMetadataHost {
 public:
  bool QuitPending = false;
  bool RevealAnswer = true;
  QString OpenFailure;  // non-empty: OpenFile raises it
  QStringList Opened, Revealed, Reports;
  std::function<void()> DuringReport;

  bool IsQuitPending() override { return QuitPending; }
  void OpenFile(const QString& file) override;
  bool RevealFile(const QString& file) override;
  void ShowReport(const QString& text) override;
};

// Bookmarks by their bytes: each names a location and whether it is stale.
class FakeBookmarks : public FileBookmarkProvider {
 public:
  struct Entry {
    QString Location;
    bool Stale = false;
  };
  QHash<QByteArray, Entry> Entries;
  bool CreateWorks = true;
  // Workers call in at the same time.
  std::atomic<int> Creates{0};  // made data is "bookmark<n>:" and the path, n counting from 1
  std::atomic<int> Starts{0};
  std::atomic<int> Stops{0};

  bool Available() const override { return true; }
  bool Create(const QString& path, QByteArray& data, Error& error) override;
  bool Resolve(const QByteArray& data, QString& location, bool& stale, Error& error) override;
  bool StartAccess(const QString& location) override;
  void StopAccess(const QString& location) override;
};

// A fresh service with the recording host, a fixed clock and no bookmarks; undone at the end.
class ServiceFixture {
 public:
  ServiceFixture();
  ~ServiceFixture();
  std::shared_ptr<RecordingHost> Host = std::make_shared<RecordingHost>();
  double Now = 1000000.0;
};

// Pumps (with the event loop running) until done() or the time runs out; false on time-out.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 10000);

// A small icon theme "fixture" under folder: text-plain and folder icons at 16, 32, 128 and 512
// pixels, each size its own colour (SizeColour). Points the icon lookup at it; returns the root.
QString MakeFixtureTheme(const QString& folder);
QRgb SizeColour(int size);

// Writes bytes to a new file (its folders made).
void WriteFile(const QString& path, const QByteArray& bytes);

}  // namespace MetadataTestSupport
