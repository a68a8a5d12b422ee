/*
 * Keeps the metadata service's single state object and the ground rules around it: which thread
 * may do what, which host and clock are in use, and how cache keys are spelled. Initialize
 * publishes the icon lock, and EnsureService builds the two caches on top of that. The state has
 * no lock of its own, so RequireMain guards both of these steps, while workers are held to
 * RequireWorker.
 */
#include "metadata/AsyncFileMetadata.h"

#include <QCoreApplication>
#include <cstring>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include "core/RuntimeException.h"
#include "metadata/AsyncFileMetadataTicket.h"
#include "metadata/AsyncFileMetadataWorker.h"
#include "platform/IconThemeLookup.h"
#include "prefs/CoreBasicUI.h"

namespace AsyncFileMetadata {
namespace {

// Set through WorkerThreadScope and read by RequireWorker, which so tells a marked thread from
// other threads off the main one.
thread_local bool tWorkerThread = false;

// The mutex lives until program exit, so the pointer that Initialize publishes stays good while
// workers use it. ResetForTesting clears the pointer, not the mutex.
QMutex& IconLock() {
  static QMutex lock;
  return lock;
}

class QuietHost final : public FileMetadataHost {
 public:
  bool IsQuitPending() override { return false; }
  void OpenFile(const QString&) override {
    throw RuntimeException(QStringLiteral("No application is set up to open files."));
  }
  bool RevealFile(const QString&) override { return false; }
  void ShowReport(const QString& text) override { CoreBasicUI::DebugLogBRV(text); }
};

std::shared_ptr<FileMetadataHost>& HostSlot() {
  static std::shared_ptr<FileMetadataHost> host = std::make_shared<QuietHost>();
  return host;
}

std::function<double()>& ClockSlot() {
  static std::function<double()> clock;
  return clock;
}

// Without an application object no thread counts as the main one, so RequireMain throws before the
// application exists.
bool IsMainThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

// Upper-case hexadecimal, two digits a byte, written straight into the text.
void AppendHex(QString& out, const QByteArray& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  const qsizetype start = out.size();
  out.resize(start + 2 * bytes.size());
  // Taken after the resize, which may move the text's storage.
  QChar* at = out.data() + start;
  for (const char c : bytes) {
    // Unsigned, because a negative char would index outside the digit table. Byte 0xC3 becomes
    // "C3".
    const auto byte = static_cast<unsigned char>(c);
    *at++ = QLatin1Char(kDigits[byte >> 4]);
    *at++ = QLatin1Char(kDigits[byte & 15]);
  }
}

}  // namespace

State::~State() {
  // A worker still running at exit would take the process down with its thread object.
  for (const WorkerPtr& worker : mActive) {
    if (worker) worker->wait();
  }
}

State& Module() {
  static State state;
  return state;
}

// Workers are waited for before anything is cleared, since they load the icon lock pointer.
// Setting that pointer to null also lets Initialize capture the theme again. The host and the
// clock keep their current settings.
void ResetForTesting() {
  State& state = Module();
  for (const WorkerPtr& worker : state.mActive) {
    if (worker) worker->wait();
  }
  delete state.mTimer;
  state.mTimer = nullptr;
  state.mQueue.clear();
  state.mQueueHead = 0;
  state.mActive.clear();
  state.mTickActive = state.mDraining = state.mShutdown = false;
  state.mGeneration = state.mPendingCount = state.mPendingBytes = state.mActionCount = 0;
  state.mActionErrors.clear();
  state.mModalDepth = 0;
  state.mCache.reset();
  state.mLRU.clear();
  state.mCacheBytes = 0;
  state.mPresentation.reset();
  state.mPresentationLRU.clear();
  state.mPresentationBytes = 0;
  state.mIconSnapshotLock.store(nullptr);
}

// A null host brings the quiet one back, so Host can dereference the slot without a check.
void SetHost(std::shared_ptr<FileMetadataHost> host) {
  HostSlot() = host ? std::move(host) : std::make_shared<QuietHost>();
}

FileMetadataHost& Host() { return *HostSlot(); }

double Clock() {
  const auto& clock = ClockSlot();
  return clock ? clock() : CoreBasicUI::WindowActionClock();
}

void SetClock(std::function<double()> clock) { ClockSlot() = std::move(clock); }

void Initialize() {
  RequireMain();
  State& state = Module();
  // A set pointer doubles as the mark that initialization is done. It is stored last, so a capture
  // that throws can be tried again, and a worker that sees the pointer also sees the captured
  // theme.
  if (state.mIconSnapshotLock.load()) return;
  // The workers may not ask the GUI for the theme: it is named here, once.
  IconThemeLookup::CaptureTheme();
  state.mIconSnapshotLock.store(&IconLock());
}

void EnsureService() {
  RequireMain();
  Initialize();
  State& state = Module();
  if (!state.mCache) state.mCache = std::make_unique<ResultCache>();
  if (!state.mPresentation) state.mPresentation = std::make_unique<PresentationCache>();
}

bool IsBusy() {
  const State& state = Module();
  // Served tickets are passed by moving the head, so the queue's size alone proves nothing: five
  // tickets with the head at 5 means none is waiting.
  return state.mTickActive || state.mDraining || !state.mActive.empty() ||
         state.mQueueHead < static_cast<qint64>(state.mQueue.size()) || state.mModalDepth > 0;
}

void RequireMain() {
  if (!IsMainThread()) throw RuntimeException(QStringLiteral("The metadata cache must be used on the main thread."), 0);
}

void RequireWorker() {
  if (IsMainThread()) throw RuntimeException(QStringLiteral("File metadata must be read on a worker thread."), 0);
  if (!tWorkerThread)
    throw RuntimeException(QStringLiteral("File metadata must be read on a preemptive worker thread."), 0);
}

// Orders by UTF-8 bytes and returns exactly -1, 0 or 1. When the common part is equal the shorter
// text comes first: "a" against "ab" compares one byte, finds it equal and gives -1.
int CompareBinary(const QString& a, const QString& b) {
  const QByteArray left = a.toUtf8();
  const QByteArray right = b.toUtf8();
  const int common = static_cast<int>(qMin(left.size(), right.size()));
  const int order = std::memcmp(left.constData(), right.constData(), static_cast<size_t>(common));
  if (order != 0) return order < 0 ? -1 : 1;
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

QString PathKey(const QString& path) {
  QString key;
  AppendHex(key, path.toUtf8());
  return key;
}

// Hex digits never contain a colon, so the three parts cannot run into each other. Path "a",
// reference "b" and 32 pixels give "61:62:32"; an empty reference gives "61::32".
QString RequestKey(const QString& path, const QString& referenceText, qint64 pixels) {
  QString key;
  AppendHex(key, path.toUtf8());
  key += QLatin1Char(':');
  AppendHex(key, referenceText.toUtf8());
  key += QLatin1Char(':');
  key += QString::number(pixels);
  return key;
}

// The earlier mark is saved, so the end of a nested scope does not unmark a thread that an outer
// scope still covers.
WorkerThreadScope::WorkerThreadScope() : mPrevious(tWorkerThread) { tWorkerThread = true; }

WorkerThreadScope::~WorkerThreadScope() { tWorkerThread = mPrevious; }

}  // namespace AsyncFileMetadata
