#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "files/stage/PosixFile.h"
#include "graphics/Picture.h"
#include "graphics/PictureBRV.h"
#include "metadata/FileMetadataResult.h"
#include "platform/IconThemeLookup.h"

class AsyncFileMetadataTicket;
class AsyncFileMetadataWorker;
class QMutex;
class QTimer;
class SmartFolderItemBRV;

using TicketPtr = std::shared_ptr<AsyncFileMetadataTicket>;
using WorkerPtr = std::shared_ptr<AsyncFileMetadataWorker>;

// A decoded icon picture of the presentation cache and its reckoned cost.
struct PresentationEntry {
  PicturePtr Picture;
  PictureBRVPtr Icon;
  qint64 Cost = 0;
};
using PresentationEntryPtr = std::shared_ptr<PresentationEntry>;

// What the service asks of the program around it. The program installs the desktop's forms;
// tests record the calls. Main thread only.
class FileMetadataHost {
 public:
  virtual ~FileMetadataHost() = default;
  virtual bool IsQuitPending() = 0;
  // Opens the file with its default application; raises RuntimeException when that fails.
  virtual void OpenFile(const QString& file) = 0;
  // Shows the file in the file manager; false when that failed.
  virtual bool RevealFile(const QString& file) = 0;
  // An application-modal one-button message box; returns once it is dismissed.
  virtual void ShowReport(const QString& text) = 0;
};

// A stored reference's security scope: the location its bookmark resolved to and whether
// access to it was started and not yet stopped.
struct FileScope {
  QString URL;
  bool Started = false;
};

// The file metadata service: a main-thread queue of requests about files served by at most two
// worker threads, with results in two bounded caches. Module state lives on the main thread
// and has no lock; workers get copies and hand back their own result.
namespace AsyncFileMetadata {

constexpr int kMaximumWorkers = 2;
constexpr int kPumpPeriodMilliseconds = 50;
constexpr qsizetype kCacheEntryLimit = 256;
constexpr qint64 kCacheByteLimit = 33554432;

using ResultCache = QHash<QString, TicketPtr>;  // keys compare exactly, like CompareBinary
using PresentationCache = QHash<QString, PresentationEntryPtr>;

struct State {
  std::vector<TicketPtr> mQueue;
  qint64 mQueueHead = 0;
  std::vector<WorkerPtr> mActive;
  QTimer* mTimer = nullptr;
  bool mTickActive = false;
  bool mDraining = false;
  bool mShutdown = false;
  qint64 mGeneration = 0;
  qint64 mPendingCount = 0;
  qint64 mPendingBytes = 0;
  qint64 mActionCount = 0;
  QStringList mActionErrors;
  qint64 mModalDepth = 0;
  std::unique_ptr<ResultCache> mCache;
  QStringList mLRU;
  qint64 mCacheBytes = 0;
  std::unique_ptr<PresentationCache> mPresentation;
  QStringList mPresentationLRU;
  qint64 mPresentationBytes = 0;
  // Read by workers, so it is atomic; it points at one process-wide lock once made.
  std::atomic<QMutex*> mIconSnapshotLock{nullptr};

  ~State();
};
State& Module();
// Back to the state at program start (tests); waits for workers still running.
void ResetForTesting();

// The program's host; a quiet default (no quit pending, nothing opens) until one is installed.
void SetHost(std::shared_ptr<FileMetadataHost> host);
FileMetadataHost& Host();

// Microseconds; CoreBasicUI::WindowActionClock unless replaced (null brings it back).
double Clock();
void SetClock(std::function<double()> clock);

// How the pump starts a worker's thread (tests make a start fail); null brings QThread::start back.
void SetThreadStarter(std::function<void(AsyncFileMetadataWorker&)> starter);

// ---- State, keys and thread rules ----------------------------------------------------------

void Initialize();
void EnsureService();
bool IsBusy();
void RequireMain();
void RequireWorker();
int CompareBinary(const QString& a, const QString& b);
QString PathKey(const QString& path);
QString RequestKey(const QString& path, const QString& referenceText, qint64 pixels);

// Marks the current thread as one of the service's workers while it lives (the worker's run
// sets one; a caller's own reader threads may too).
class WorkerThreadScope {
 public:
  WorkerThreadScope();
  ~WorkerThreadScope();
  WorkerThreadScope(const WorkerThreadScope&) = delete;
  WorkerThreadScope& operator=(const WorkerThreadScope&) = delete;

 private:
  bool mPrevious;
};

// ---- Workers -------------------------------------------------------------------------------

void ReleaseWorkerScope(AsyncFileMetadataWorker& worker);

// ---- Caches --------------------------------------------------------------------------------

qint64 SnapshotCost(const AsyncFileMetadataTicket& ticket, const FileMetadataResult* snapshot);
void TouchCache(const QString& key);
void RemoveCache(const QString& key);
void BoundCache();

// ---- Completion and rendering -----------------------------------------------------------------

void FinishWorker(AsyncFileMetadataWorker& worker);
QString PresentationKey(const FileMetadataResult& snapshot);
PresentationEntryPtr RenderSnapshot(const FileMetadataResult* snapshot);
PictureBRVPtr IconForSnapshot(const FileMetadataResult* snapshot);
PicturePtr PictureForSnapshot(const FileMetadataResult* snapshot);

// ---- Metadata reading ------------------------------------------------------------------------

SnapshotPtr ReadSource(const QString& path, const QString& referenceText, qint64 pixels);
// known: a look at the file that finding it already took (links followed), spared a second one.
SnapshotPtr ReadKnownFile(const QString& file, qint64 pixels, const PosixFile::Status* known = nullptr);
QString FileFingerprint(const QString& file);
// "0.000000000" from whole seconds and nanoseconds since 1970, exact at any epoch.
QString TimeText(qint64 seconds, qint64 nanoseconds);

// ---- Location resolution ---------------------------------------------------------------------

SnapshotPtr ResolveAction(const QString& path, const QString& referenceText, FileScope& scope);
// look receives the look at the path's item when the file came from the path.
QString ResolveFileBookmark(const QString& path, const QByteArray& bookmark, FileScope& scope,
                            QByteArray& renewedBookmark, std::optional<PosixFile::Status>* look = nullptr);
// look, when given, is set to what the system found for a form it walks.
QString LegacyFallback(const QString& file, const SmartFolderItemBRV* reference,
                       std::optional<PosixFile::Status>* look = nullptr);
void ReleaseFileScope(FileScope& scope);
// The file item of a native path with its final symbolic link resolved; raises
// RuntimeException for a path that names no file item (relative, or holding NUL). look
// receives the last look taken, at the item returned.
QString FileItemResolvingAliases(const QString& path, std::optional<PosixFile::Status>* look = nullptr);

// ---- Reference XML ---------------------------------------------------------------------------

std::shared_ptr<SmartFolderItemBRV> SmartFromXML(const QString& text);
QString XMLForSmart(const SmartFolderItemBRV* reference);
QString LocatorFieldXML(const QString& name, const QByteArray& value, bool isText);

// ---- Icons -----------------------------------------------------------------------------------

SnapshotPtr ReadIconSource(const QString& path, qint64 pixels);
std::optional<QByteArray> ReadIconPNG(const QString& file, qint64 pixels);
std::optional<IconThemeLookup::IconData> CopyIconTIFF(const IconThemeLookup::ThemeIconPtr& image);
// Which representation a request of pixels renders: the smallest at least that large, else
// the largest; the lowest index among equals; 0 for a request of 0 or less.
int ChooseRepresentation(const std::vector<IconThemeLookup::ImageProperties>& images, qint64 pixels);
double LimitedPixels(qint64 pixels);

// ---- Pump --------------------------------------------------------------------------------------

void Wake();
void Pump(QTimer* timer);
void RequestStop();
void Shutdown();

}  // namespace AsyncFileMetadata
