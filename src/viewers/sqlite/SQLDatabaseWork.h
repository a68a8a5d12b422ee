#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/Dictionary.h"

class SQLDataRequest;
class SQLDatabaseHost;

// The work side of a database window: its one worker thread, the data generation that drops
// stale results, the 60 ms poll, the queued page reads and the OPEN starters. It reaches the
// window only through SQLDatabaseHost, so every rule here runs without widgets. Main thread
// only; the worker sees nothing but its request.
class SQLDatabaseWork : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPollMilliseconds = 60;
  static constexpr int kQueryDelayMilliseconds = 250;

  explicit SQLDatabaseWork(SQLDatabaseHost& host, QObject* parent = nullptr);
  ~SQLDatabaseWork() override;

  // Document and state, named as the window names them.
  QString SourceFile;
  qint64 mDataGeneration = 0;
  bool mFinishingDataWorker = false;
  bool mQueryPending = false;
  bool mOpeningDatabase = false;
  bool mShowOpenErrors = false;
  bool mDatabaseReady = false;
  bool mDataReady = false;
  bool mCatalogNeedsRefresh = false;
  bool mCloseWhenStopped = false;
  bool mSQLToolbarClosed = false;
  bool mApplyingUI = false;
  bool mUpdatingDataActions = false;
  bool mExportActive = false;
  bool mExportDialogOpen = false;
  qint64 mModalDepth = 0;
  qint64 CurrentRecord = 0;
  QString mManualQuery;
  QString mSourceIdentity;
  qint64 mSchemaVersion = 0;
  QString mTableAfterEdit;
  std::optional<Dictionary> mCurrentRecord;
  std::optional<Dictionary> mPendingSchemaEdit;
  std::optional<std::pair<qint64, qint64>> mInsertedRow;  // generation, row id

  // The worker and its request ("Tag" of the thread); null when none runs. The request stays
  // until its result is handed on; the thread deletes itself once it has ended.
  bool HasWorker() const { return bool(mDataRequest); }
  QThread* DataThread() const { return mDataThread.data(); }
  std::shared_ptr<SQLDataRequest> DataRequest() const { return mDataRequest; }
  QTimer& DataTimer() { return tmrData; }

  bool IsBusy() const;
  // Busy with work rather than only holding the record form open: a read, an edit, an export, an
  // open, a dialog of the window.
  bool HasTask() const;

  // A successful OPEN result was applied: the window's database is shown.
  void AcceptOpenResult(const Dictionary& result);

  // Starters and the poll.
  void BeginOpenDatabase(const QString& file, bool report);
  void ConfigureControls();
  void RefreshDatabaseCatalog();
  void QueueDataQuery(bool resetPosition);
  void StartDataQuery();
  void StartWorker(const Dictionary& payload);
  void PollDataWorker();
  void RequestStop();
  // The window has closed: nothing polls, starts or reports any more.
  void Close();

  // How a thread is started; raises to report a start that failed (tests replace it).
  std::function<void(QThread* thread)> StartThread = [](QThread* thread) { thread->start(); };

 private:
  void FinishDataWorker();
  // A QUERY's first page, shown while the worker still counts its matches.
  void ShowPartialPage();
  bool IsFresh(const Dictionary& payload, const std::shared_ptr<SQLDataRequest>& request) const;
  void ReleaseThread();

  SQLDatabaseHost& mHost;
  QTimer tmrData;
  QPointer<QThread> mDataThread;
  std::shared_ptr<SQLDataRequest> mDataRequest;
};
