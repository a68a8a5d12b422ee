#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "windows/ShellDocuments.h"
#include "core/Dictionary.h"
#include "text/TextCancelToken.h"
#include "text/editor/TextRecoveryEditor.h"
#include "text/editor/TextRecoveryService.h"
#include "text/recovery/TextRecoveryWork.h"

#include "text/recovery/ui/wndTextRecovery.h"

// The requests waiting for the recovery worker, each under its key, in the order the keys were
// first queued: a document's recovery ID (its latest snapshot or its removal), "@SCAN", "@USER"
// (the discard the user chose) or "@RESTORE:" and an ID. A request queued under a key that waits
// takes the place of the one there.
class TextRecoveryQueue {
 public:
  void Set(const QString& key, TextRecoveryWork::Request request);
  // Null when nothing waits under key.
  const TextRecoveryWork::Request* Value(const QString& key) const;
  bool HasKey(const QString& key) const { return Value(key) != nullptr; }
  bool Remove(const QString& key);
  void Clear() { mEntries.clear(); }
  bool IsEmpty() const { return mEntries.empty(); }
  qsizetype Count() const { return qsizetype(mEntries.size()); }
  const QString& Key(qsizetype index) const { return mEntries.at(size_t(index)).Key; }
  const TextRecoveryWork::Request& At(qsizetype index) const { return mEntries.at(size_t(index)).Request; }
  QStringList Keys() const;

 private:
  struct Entry {
    QString Key;
    TextRecoveryWork::Request Request;
  };
  std::vector<Entry> mEntries;
};

// The main-thread side of text recovery: one service per process. It ticks with the shell's
// recovery timer, captures unsaved editors, queues requests for its store and hands them to one
// worker thread at a time, applies the results, and offers the recovery window. The shell
// reaches it as a BackgroundService, the editors as their TextRecoveryService.
class TextRecovery : public QObject, public BackgroundService, public TextRecoveryService {
  Q_OBJECT
 public:
  // What the service asks of its surroundings; the defaults are the application's own, tests
  // put fakes in their place.
  struct Environment {
    // Runs the worker on a copy of the request; done must be called once, on the main thread,
    // with the worker's reply (none when the worker failed).
    std::function<void(const TextRecoveryWork::Request& request,
                       std::function<void(std::optional<TextRecoveryWork::Reply> reply)> done)>
        RunWorker;
    std::function<bool()> IsQuitPending;
    std::function<void(bool on)> SetRecoveryTimer;
    std::function<bool()> RecoveryEnabled;
    // The application's support folder; empty when it cannot be located.
    std::function<QString()> SupportFolder;
    std::function<void(const QString& message)> ShowNotice;
    // The caution question; 1 for the action button.
    std::function<int(const QString& message, const QString& explanation, const QString& action,
                      const QString& cancel)>
        Ask;
    // Shows the recovery window modally; returns the rows chosen by Restore.
    std::function<QList<Dictionary>(TextRecovery& service)> PresentWindow;
    std::function<double()> Now;
    std::function<void(const QString& line)> Log;
  };

  explicit TextRecovery(Environment environment = Environment());
  ~TextRecovery() override;

  // Installs a new service as the editors' service; the application takes it as its background
  // service and gives it the "WindowRecoverText" command.
  static std::shared_ptr<TextRecovery> Install();
  static TextRecovery* Instance();

  // ---- BackgroundService ----
  bool IsBusy() override;
  // A restore or a discard chosen in the recovery window; snapshots, removals and scans are the
  // service's own.
  bool HasUserWork() override;
  void RequestStop() override;
  void Shutdown() override;
  void Startup() override;
  void Tick() override;

  // ---- TextRecoveryService (the editors' calls) ----
  bool IsStoreReady() const override { return mReady; }
  void RevisionChanged(TextRecoveryEditor& editor) override;
  void CaptureEditor(TextRecoveryEditor& editor) override;
  bool PrepareDocumentClose(TextRecoveryEditor& editor, bool quitting) override;
  void DocumentClosed(TextRecoveryEditor& editor) override;
  TextSaveHoldRef HoldForSave(TextRecoveryEditor& editor) override;
  void DocumentSaved(TextRecoveryEditor& editor) override;
  void ShowRecovery() override;

  // ---- the pump and the worker ----
  void QueueScan();
  // Stores request under key in the pending map, replacing what waited there; does not pump.
  void QueueRequest(const QString& key, TextRecoveryWork::Request request);
  void Pump();
  void ReleaseStore();
  static Dictionary CopyMetadata(const Dictionary& entry);
  void StartWork(const TextRecoveryWork::Request& request);
  void WorkFinished(std::optional<TextRecoveryWork::Reply> reply);

  // ---- results, catalog and notices ----
  void Notice(const QString& message, const QString& recoveryID = QString());
  void InvalidateCatalog() { ++mCatalogRevision; }
  qint64 CatalogRevision() const { return mCatalogRevision; }
  bool CatalogUpdatesAllowed() const;
  void RefreshWindow();
  void RefreshCatalogAfterClose();
  void ReleaseFailedRequests();
  void CloseRequestFinished(const TextRecoveryWork::Request& request, bool deleted, const QString& message);

  // ---- the window's side ----
  void PresentWindow();
  QList<Dictionary> Rows() const;
  QString StatusText(qint64 count, bool rendering) const;
  void SetStatus(const QString& text);
  bool IsRestoring() const;
  bool CanRestoreRequest(const TextRecoveryWork::Read& request) const;
  void DiscardChecked();
  void SettingChanged() override;

  // The open editor whose document carries this recovery ID; null when none.
  TextRecoveryEditor* EditorForID(const QString& id) const;
  // The ID under which the editor's document is stored: its own, or the fresh one it was given
  // when the file at its record path stood in the way.
  QString StoreIDOf(const TextRecoveryEditor& editor) const;

  // State, read by the window and by tests.
  bool Ready() const { return mReady; }
  bool Busy() const { return mBusy; }
  bool Paused() const { return mPaused; }
  bool ShuttingDown() const { return mShuttingDown; }
  int ModalDepth() const { return mModalDepth; }
  const QString& Status() const { return mStatus; }
  const std::optional<TextRecoveryQueue>& Pending() const { return mPending; }
  const std::optional<Dictionary>& Records() const { return mRecords; }
  const std::optional<Dictionary>& LastQueued() const { return mLastQueued; }
  // The request the worker runs, as queued (a DELETE's close owner included); none when idle.
  const std::optional<TextRecoveryWork::Request>& ActiveRequest() const { return mActiveRequest; }
  qint64 Generation() const { return mGeneration; }
  int LockFD() const { return mLockFD; }
  double RetryAfter() const { return mRetryAfter; }
  bool StartupShown() const { return mStartupShown; }
  bool ShowWhenReady() const { return mShowWhenReady; }
  wndTextRecovery* Window() const { return mWindow.data(); }
  void SetWindow(wndTextRecovery* window) { mWindow = window; }

 private:
  void ScheduleDeferred(int milliseconds, std::function<void()> call);
  void ShowWaitingNotices();
  void Log(const QString& line);
  void ApplyResult(const TextRecoveryWork::Request& active, TextRecoveryWork::Reply& reply, bool& offer);
  void ApplyInit(const TextRecoveryWork::InitResult& result);
  void ApplyScan(const TextRecoveryWork::ScanResult& result, bool& offer);
  void ApplyWrite(const TextRecoveryWork::Write& active, const TextRecoveryWork::WriteResult& result);
  void ApplyDelete(const TextRecoveryWork::Delete& active, const TextRecoveryWork::DeleteResult& result);
  void ApplyRead(const TextRecoveryWork::Read& active, TextRecoveryWork::ReadResult& result);
  void Restore(const TextRecoveryWork::Read& active, const TextRecoveryWork::ReadResult& result);
  // Whether a write of the record under id waits or runs.
  bool WriteWaitsFor(const QString& id) const;
  // Releases every save whose text is stored, or can no longer be.
  void SettleSaveHolds();

  Environment mEnv;

  std::optional<TextRecoveryQueue> mPending;
  std::optional<Dictionary> mRecords;
  std::optional<Dictionary> mLastQueued;
  std::optional<TextRecoveryWork::Request> mActiveRequest;
  bool mBusy = false;
  // The running request is the discard the user chose.
  bool mActiveUserDiscard = false;
  TextIOCancelTokenRef mToken;
  qint64 mGeneration = 0;
  bool mReady = false;
  QString mRootPath;
  QString mRootIdentity;
  QString mLockIdentity;
  int mLockFD = -1;
  double mRetryAfter = 0;
  bool mShowWhenReady = false;
  bool mStartupShown = false;
  QString mStatus;
  // Notices already shown, as recovery ID and text: one failure is told once per document,
  // however the failures of several documents alternate.
  QSet<QString> mShownNotices;
  struct WaitingNotice {
    QString Key;
    QString Message;
  };
  QList<WaitingNotice> mWaitingNotices;
  bool mNoticeOpen = false;
  bool mOfferAfterNotices = false;
  // Log lines already written this run.
  QSet<QString> mLoggedLines;
  int mModalDepth = 0;
  bool mPaused = false;
  bool mShuttingDown = false;
  qint64 mCatalogRevision = 0;
  QPointer<wndTextRecovery> mWindow;
  // Saves waiting for their text to be stored, by the record's ID: the revision they write.
  struct SaveHold {
    QString Revision;
    TextSaveHoldRef Hold;
  };
  QHash<QString, SaveHold> mSaveHolds;
  // Editors (by their process-unique number) whose documents moved to a fresh recovery ID.
  QHash<quint64, QString> mFreshIDs;
};
