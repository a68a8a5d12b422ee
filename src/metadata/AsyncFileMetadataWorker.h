#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

#include "core/CancelToken.h"
#include "metadata/FileMetadataResult.h"

class AsyncFileMetadataTicket;

// The thread that serves one ticket: the resolve action, the icon action or the metadata read,
// chosen by the copies it was given. It writes only Result and its source scope before it
// reports finished; the main thread reads them after the thread has ended.
class AsyncFileMetadataWorker : public QThread {
 public:
  AsyncFileMetadataWorker();
  ~AsyncFileMetadataWorker() override;

  QString BookmarkXML;
  qint64 Generation = 0;
  bool IconOnly = false;
  bool IsAction = false;
  QString Path;
  qint64 Pixels = 0;
  SnapshotPtr Result;
  bool SourceStarted = false;
  QString SourceURL;
  std::shared_ptr<AsyncFileMetadataTicket> Ticket;

  bool Cancelled() const;
  bool HasEntered() const;
  bool HasFinished() const;
  void RequestCancel();

 protected:
  void run() override;
  // The action the copies choose; a subclass may stand in for it.
  virtual SnapshotPtr RunAction();

 private:
  CancelToken mCancel;
  mutable QMutex mLock;
  bool mEntered = false;
  bool mFinished = false;
};
