/*
 * Drives text recovery from the main thread: ticks capture the open editors, requests wait in a
 * keyed queue, and Pump passes them on one at a time. Until mReady is set, a tick does no more
 * than try Startup, which sends the Init request. The recovery window puts its restores and
 * discards into the same queue. mBusy and mModalDepth hold the pump back, while mPaused lets only
 * deletions through. At shutdown the remaining deletions run first, and the store is released once
 * the queue is empty and no work is running.
 */
#include "text/recovery/ui/TextRecovery.h"

#include <QDateTime>
#include <QTimer>

#include <utility>

#include "core/RuntimeException.h"
#include "core/WorkerJob.h"
#include "files/FolderItemExtension.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "text/TextFileIO.h"
#include "text/recovery/TextRecoveryIO.h"
#include "text/recovery/ui/TextRecoveryKeys.h"
#include "text/recovery/ui/wndTextRecovery.h"
#include "windows/AppShell.h"
#include "windows/MessageBoxes.h"

// The service's set-up, its tick and pump, its notices, the quit, and the recovery window's side.
// The queue, the worker's results and the editors it keeps are in the files beside this one.

QString TextRecoveryKeys::ExceptionText(const std::exception& error) { return RuntimeException::MessageOf(error); }

using namespace TextRecoveryWork;
using namespace TextRecoveryKeys;

namespace {

TextRecovery* gInstance = nullptr;
constexpr int kRecoveryPollMilliseconds = 10;

using WorkerDone = std::function<void(std::optional<Reply>)>;

// The worker on a thread of its own; the service's polling timer takes its result on the main
// thread.
void RunOnThread(QObject* context, const Request& request, WorkerDone done) {
  // The request is captured by value, since the caller's object may be gone before the thread has
  // finished with it.
  auto job = WorkerJob<Reply>::Start(0, [request] { return TextRecoveryIO::Work(request); });
  WorkerThread::PollJob(std::move(job), context, kRecoveryPollMilliseconds, std::move(done));
}

// Fills in only the functions left empty, so a caller can replace some and keep the defaults for
// the rest. context is held as a plain pointer and must outlive the returned environment's use.
TextRecovery::Environment Completed(TextRecovery::Environment env, QObject* context) {
  if (!env.RunWorker)
    env.RunWorker = [context](const Request& request, WorkerDone done) { RunOnThread(context, request, std::move(done)); };
  if (!env.IsQuitPending) env.IsQuitPending = [] { return AppShell::QuitPending(); };
  if (!env.SetRecoveryTimer)
    env.SetRecoveryTimer = [](bool on) {
      if (AppShell* shell = AppShell::Current()) shell->SetRecoveryTimer(on);
    };
  if (!env.RecoveryEnabled)
    env.RecoveryEnabled = [] { return CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorRecoveryEnabled"), QString(), false); };
  if (!env.SupportFolder)
    env.SupportFolder = [] { return FolderItemExtension::GetLocalSupportFileBRV(false, true); };
  if (!env.ShowNotice)
    env.ShowNotice = [](const QString& message) { CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr); };
  if (!env.Ask)
    env.Ask = [](const QString& message, const QString& explanation, const QString& action, const QString& cancel) {
      return CoreBasicUI::MsgDialogBRV(1, message, explanation, true, action, true, cancel, false, QStringLiteral("No"));
    };
  if (!env.PresentWindow) env.PresentWindow = [](TextRecovery& service) { return wndTextRecovery::Present(service); };
  // Seconds with a fraction, so 1,500 ms gives 1.5. mRetryAfter is compared with this value and
  // has to use the same unit.
  if (!env.Now) env.Now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
  if (!env.Log) env.Log = [](const QString& line) { CoreBasicUI::DebugLogBRV(line); };
  return env;
}

}  // namespace

TextRecovery::TextRecovery(Environment environment) : mEnv(Completed(std::move(environment), this)) {}

TextRecovery::~TextRecovery() {
  for (const SaveHold& waiting : std::as_const(mSaveHolds)) waiting.Hold->Release();
  // A later Install may have put another service here, and that pointer must survive the end of
  // this one.
  if (gInstance == this) gInstance = nullptr;
}

std::shared_ptr<TextRecovery> TextRecovery::Install() {
  auto service = std::make_shared<TextRecovery>();
  gInstance = service.get();
  TextRecoveryService::Install(service);
  return service;
}

TextRecovery* TextRecovery::Instance() { return gInstance; }

void TextRecovery::ScheduleDeferred(int milliseconds, std::function<void()> call) {
  // With this as the context, Qt drops the call if the service is destroyed first. Exceptions are
  // logged here because they must not pass through Qt's event loop.
  QTimer::singleShot(milliseconds, this, [call = std::move(call)] {
    try {
      call();
    } catch (const std::exception& error) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("Text Recovery: ") + ExceptionText(error));
    }
  });
}

// ---- start, tick, pump ------------------------------------------------------------------------

void TextRecovery::Startup() {
  if (mShuttingDown) return;
  // Startup also resumes after a quit that was called off, so these are made only when missing:
  // waiting requests and the catalog survive.
  if (!mPending) mPending = TextRecoveryQueue();
  if (!mRecords) mRecords = Dictionary();
  if (!mLastQueued) mLastQueued = Dictionary();
  mPaused = false;
  mEnv.SetRecoveryTimer(true);
  if (mReady) {
    for (TextRecoveryEditor* editor : TextRecoveryEditor::OpenEditors()) editor->RecoveryResumeAfterQuit();
    RefreshWindow();
    return;
  }
  if (mBusy || mModalDepth > 0) return;
  // After a failure, attempts wait until mRetryAfter, unless the user has asked for the window.
  // With mRetryAfter at 105 and the clock at 100, a tick returns here, but ShowRecovery goes on at
  // once because it sets mShowWhenReady first.
  if (mRetryAfter > mEnv.Now() && !mShowWhenReady) return;
  const QString support = mEnv.SupportFolder();
  if (support.isEmpty()) {
    SetStatus(QStringLiteral("The application support folder could not be located."));
    return;
  }
  Init init;
  init.AppRoot = support;
  StartWork(init);
}

void TextRecovery::Tick() {
  if (mShuttingDown || mPaused) return;
  if (mEnv.IsQuitPending()) return;
  if (!mReady) {
    if (!mBusy) Startup();
    return;
  }
  // With the preference off the store is still set up above, but this tick neither captures
  // editors nor pumps.
  if (!mEnv.RecoveryEnabled()) return;
  for (TextRecoveryEditor* editor : TextRecoveryEditor::OpenEditors()) CaptureEditor(*editor);
  Pump();
}

void TextRecovery::QueueScan() {
  if (!mReady || mShuttingDown) return;
  if (!mPending) mPending = TextRecoveryQueue();
  mPending->Set(kScan, Scan());
  Pump();
}

void TextRecovery::QueueRequest(const QString& key, Request request) {
  if (!mPending) mPending = TextRecoveryQueue();
  mPending->Set(key, std::move(request));
}

void TextRecovery::Pump() {
  // Holds are settled before the early returns, so a waiting save can be released even while the
  // worker is busy.
  SettleSaveHolds();
  if (mBusy || mModalDepth > 0 || !mPending) return;
  if (mPending->IsEmpty()) {
    if (mShuttingDown) ReleaseStore();
    RefreshWindow();
    return;
  }
  if (!mReady) return;
  QString chosen;
  QString firstRead;
  // The order is: a deletion, a write that a save waits for, the first read, then the oldest key.
  // With write A, a scan, read B and deletion C waiting, C runs first, then B, then A; if a save
  // waits for A, A goes before B. The loop continues past a read because a deletion may still
  // follow.
  for (qsizetype i = 0; i < mPending->Count(); ++i) {
    const Request& waiting = mPending->At(i);
    if (Is<Delete>(waiting)) {
      chosen = mPending->Key(i);
      break;
    }
    if (firstRead.isEmpty() && Is<Read>(waiting)) firstRead = mPending->Key(i);
  }
  // A save waits for this copy before it writes.
  for (qsizetype i = 0; chosen.isEmpty() && i < mPending->Count(); ++i)
    if (Is<Write>(mPending->At(i)) && mSaveHolds.contains(mPending->Key(i))) chosen = mPending->Key(i);
  if (chosen.isEmpty()) chosen = firstRead.isEmpty() ? mPending->Key(0) : firstRead;
  // Value points into the queue, so the request is copied before Remove ends that entry.
  Request request = *mPending->Value(chosen);
  mPending->Remove(chosen);
  if (mPaused && !Is<Delete>(request)) {
    if (mLastQueued) mLastQueued->Remove(chosen);
    // Going on through the timer returns to the event loop after each dropped request instead of
    // recursing.
    ScheduleDeferred(1, [this] { Pump(); });
    return;
  }
  // A step on a record checks it against the catalog's entry unless it names its own.
  std::visit(
      [this](auto& step) {
        // Only request types with both Expected and ID compile this branch. An Expected already
        // set, such as the row the user chose, is kept.
        if constexpr (requires { step.Expected; step.ID; }) {
          if (!step.Expected && mRecords && mRecords->HasKey(step.ID))
            step.Expected = CopyMetadata(mRecords->Value(step.ID).template value<Dictionary>());
        }
      },
      request);
  mActiveUserDiscard = chosen == kUserDiscard;
  StartWork(request);
}

bool TextRecovery::IsBusy() {
  if (mBusy || mModalDepth > 0) return true;
  return mPending && !mPending->IsEmpty();
}

bool TextRecovery::HasUserWork() {
  if (IsRestoring()) return true;
  if (mPending && mPending->HasKey(kUserDiscard)) return true;
  return mBusy && mActiveUserDiscard;
}

void TextRecovery::ReleaseStore() {
  if (mBusy || (mPending && !mPending->IsEmpty())) return;
  TextRecoveryIO::ReleaseLock(mLockFD);
  mLockFD = -1;
  mReady = false;
}

void TextRecovery::Shutdown() {
  // The flag must be set before RequestStop, whose Pump releases the store only when it finds the
  // queue empty and the flag set. The call below also covers a queue that was never made, where
  // Pump returns early.
  mShuttingDown = true;
  RequestStop();
  if (!IsBusy()) ReleaseStore();
}

Dictionary TextRecovery::CopyMetadata(const Dictionary& entry) { return entry; }

// ---- notices, catalog, window refresh ------------------------------------------------------------

void TextRecovery::Notice(const QString& message, const QString& recoveryID) {
  if (message.isEmpty() || mPaused || mShuttingDown || mEnv.IsQuitPending()) return;
  const QString key = recoveryID + QLatin1Char('\n') + message;
  // The key joins ID and message, so the same failure is told again for another document but not
  // for this one.
  if (mShownNotices.contains(key)) return;
  mShownNotices.insert(key);
  mWaitingNotices.append({key, message});
  ShowWaitingNotices();
}

// One box at a time, and never while a result is applied or a recovery question is open: the
// box holds nothing else up, so the tick, the snapshots and the pump go on while it waits.
void TextRecovery::ShowWaitingNotices() {
  // A box may let other events run, and a notice raised meanwhile returns here. It is already in
  // the list, so the outer loop shows it next.
  if (mNoticeOpen || mModalDepth > 0) return;
  mNoticeOpen = true;
  try {
    while (!mWaitingNotices.isEmpty()) {
      const WaitingNotice notice = mWaitingNotices.takeFirst();
      if (mPaused || mShuttingDown || mEnv.IsQuitPending()) {
        // The notice was not shown, so its key is forgotten and it can be raised again if the quit
        // is called off.
        mShownNotices.remove(notice.Key);
        continue;
      }
      mEnv.ShowNotice(notice.Message);
    }
  } catch (...) {
    mNoticeOpen = false;
    throw;
  }
  mNoticeOpen = false;
  if (mOfferAfterNotices) {
    mOfferAfterNotices = false;
    PresentWindow();
  }
}

void TextRecovery::Log(const QString& line) {
  if (mLoggedLines.contains(line)) return;
  mLoggedLines.insert(line);
  mEnv.Log(line);
}

bool TextRecovery::CatalogUpdatesAllowed() const {
  return !mPaused && !mShuttingDown && !mEnv.IsQuitPending();
}

void TextRecovery::RefreshWindow() {
  if (mWindow) mWindow->RefreshRecords();
}

void TextRecovery::RefreshCatalogAfterClose() {
  // The new revision makes a discard question still open in DiscardChecked lapse, as its answer
  // belonged to the older catalog.
  InvalidateCatalog();
  RefreshWindow();
}

// ---- quit -------------------------------------------------------------------------------------

void TextRecovery::RequestStop() {
  mPaused = true;
  if (mWindow) mWindow->StopRefresh();
  mEnv.SetRecoveryTimer(false);
  if (mPending) {
    // Keys are gathered first because removing entries during the walk would shift the indexes.
    QStringList dropped;
    for (qsizetype i = 0; i < mPending->Count(); ++i)
      if (!Is<Delete>(mPending->At(i))) dropped.append(mPending->Key(i));
    for (const QString& key : dropped) {
      mPending->Remove(key);
      if (mLastQueued) mLastQueued->Remove(key);
    }
  }
  // A running deletion is left to finish; other work is asked to stop through its token.
  if (mBusy && !AsDelete(mActiveRequest)) TextFileIO::Cancel(mToken);
  Pump();
}

void TextRecovery::ReleaseFailedRequests() {
  if (!mPending) return;
  // The queue is emptied before the callbacks run, so a request they add goes into the new queue
  // and is not failed along with these.
  const TextRecoveryQueue requests = std::exchange(*mPending, TextRecoveryQueue());
  for (qsizetype i = 0; i < requests.Count(); ++i)
    CloseRequestFinished(requests.At(i), false,
                         QStringLiteral("The recovery folder is unavailable. Existing records were preserved."));
}

// ---- the window's side ------------------------------------------------------------------------

void TextRecovery::ShowRecovery() {
  if (mShuttingDown || mEnv.IsQuitPending() || mWindow || mModalDepth > 0 || IsRestoring()) return;
  mShowWhenReady = true;
  Startup();
  if (mReady) QueueScan();
  PresentWindow();
}

void TextRecovery::PresentWindow() {
  if (mWindow || mModalDepth > 0) return;
  if (!CatalogUpdatesAllowed() || IsRestoring()) return;
  QList<Dictionary> chosen;
  try {
    chosen = mEnv.PresentWindow(*this);
  } catch (...) {
    // The window state is reset on this path too; a leftover mWindow would make later calls return
    // at once.
    mWindow = nullptr;
    mShowWhenReady = false;
    mStartupShown = true;
    throw;
  }
  mWindow = nullptr;
  mShowWhenReady = false;
  mStartupShown = true;
  // The store or the quit state may have changed while the window was open, and the chosen rows
  // are then dropped.
  if (!mReady || !CatalogUpdatesAllowed()) return;
  if (!mPending) mPending = TextRecoveryQueue();
  for (const Dictionary& row : chosen) {
    const QString id = row.Value(kID).toString();
    Read read;
    read.ID = id;
    read.Expected = CopyMetadata(row);
    // The key contains the ID, so a row chosen twice is queued once. Expected is the row as the
    // user saw it, which lets a later change be noticed.
    mPending->Set(kRestorePrefix + id, std::move(read));
  }
  Pump();
}

QList<Dictionary> TextRecovery::Rows() const {
  QSet<QString> open;
  for (TextRecoveryEditor* editor : TextRecoveryEditor::OpenEditors()) {
    const QString id = StoreIDOf(*editor);
    if (!id.isEmpty()) open.insert(id);
  }
  QList<Dictionary> rows;
  if (mRecords)
    for (qsizetype i = 0; i < mRecords->Count(); ++i) {
      const Dictionary entry = mRecords->ValueAt(i).value<Dictionary>();
      if (!open.contains(entry.Value(kID).toString())) rows.append(CopyMetadata(entry));
    }
  // A stable sort keeps records with equal titles in catalog order, so they do not swap places
  // between refreshes.
  std::stable_sort(rows.begin(), rows.end(), [](const Dictionary& a, const Dictionary& b) {
    return QString::localeAwareCompare(a.Value(QStringLiteral("Title")).toString(),
                                       b.Value(QStringLiteral("Title")).toString()) < 0;
  });
  return rows;
}

QString TextRecovery::StatusText(qint64 count, bool rendering) const {
  if (!mStatus.isEmpty()) return mStatus;
  if (mBusy) return QStringLiteral("Working\u2026");
  if (rendering) return QStringLiteral("Loading recovered documents\u2026");
  // A negative count asks for the rows to be counted here.
  if (count < 0) count = Rows().size();
  if (count == 0) return QStringLiteral("No unsaved text to recover.");
  if (count == 1) return QStringLiteral("1 unsaved document");
  return QString::number(count) + QStringLiteral(" unsaved documents");
}

void TextRecovery::SetStatus(const QString& text) {
  mStatus = text;
  // A failure that comes back at every tick is logged once.
  if (!text.isEmpty()) Log(QStringLiteral("Text Recovery: ") + text);
  RefreshWindow();
}

bool TextRecovery::IsRestoring() const {
  if (mBusy && mActiveRequest && Is<Read>(*mActiveRequest)) return true;
  if (mPending)
    for (const QString& key : mPending->Keys())
      if (key.startsWith(kRestorePrefix)) return true;
  return false;
}

bool TextRecovery::CanRestoreRequest(const Read& request) const {
  if (mWindow) return false;
  if (!mReady || !CatalogUpdatesAllowed()) return false;
  const QString& id = request.ID;
  if (!mRecords || !mRecords->HasKey(id)) return false;
  if (EditorForID(id)) return false;
  const Dictionary entry = mRecords->Value(id).value<Dictionary>();
  if (!entry.Value(QStringLiteral("Fresh")).toBool()) return false;
  return TextRecoveryIO::MatchesExpected(&entry, request.Expected);
}

void TextRecovery::DiscardChecked() {
  if (!mWindow || IsBusy() || !mReady || !CatalogUpdatesAllowed()) return;
  const QPointer<wndTextRecovery> window = mWindow;
  // Taken before the question, so that any catalog change made while it is open can be detected
  // afterwards.
  const qint64 revision = CatalogRevision();
  const QList<Dictionary> checked = window->CheckedRecords();
  if (checked.size() != 1) return;
  const Dictionary row = checked.first();
  const QString id = row.Value(kID).toString();
  if (EditorForID(id)) return;
  int answer = 0;
  {
    // The braces end this step before ShowWaitingNotices and Pump below, which both return while
    // mModalDepth is above zero.
    ModalStep step(mModalDepth);
    answer = mEnv.Ask(QStringLiteral("Discard ") + row.Value(QStringLiteral("Title")).toString() + QStringLiteral("?"),
                      QStringLiteral("This unsaved recovery copy will be deleted."), QStringLiteral("Discard"),
                      QStringLiteral("Cancel"));
  }
  // The window may have closed, the catalog changed or the document been opened during the
  // question, so each condition is tested again. The checked row must also still be the one named
  // in the question.
  if (answer == 1 && window && mWindow == window && CatalogRevision() == revision && CatalogUpdatesAllowed() &&
      !EditorForID(id)) {
    const QList<Dictionary> again = window->CheckedRecords();
    if (again.size() == 1 && again.first().Value(kID).toString() == id) {
      if (!mPending) mPending = TextRecoveryQueue();
      Delete discard;
      discard.ID = id;
      discard.Expected = CopyMetadata(row);
      mPending->Set(kUserDiscard, std::move(discard));
    }
  }
  ShowWaitingNotices();
  Pump();
}
