/*
 * Carries a ticket to its end state on the main thread. Cancelling only sets a flag and wakes the
 * pump; Complete then stores the result and tells the listener.
 */
#include "metadata/AsyncFileMetadataTicket.h"

#include <QCoreApplication>
#include <QThread>

#include "core/RuntimeException.h"
#include "metadata/AsyncFileMetadata.h"

void AsyncFileMetadataTicket::Complete(SnapshotPtr snapshot, bool cancelled) {
  if (Ready) return;
  Snapshot = std::move(snapshot);
  // An earlier RequestCancel stays in force even if the caller passes false. A cancelled ticket
  // still gets its snapshot and error text, but no pictures.
  Cancelled = Cancelled || cancelled;
  if (Snapshot) {
    ErrorText = Snapshot->ErrorValue();
    if (!Cancelled) {
      Icon = AsyncFileMetadata::IconForSnapshot(Snapshot.get());
      Picture = AsyncFileMetadata::PictureForSnapshot(Snapshot.get());
    }
  }
  // Set before the callback, so a listener that calls Complete again returns at once.
  Ready = true;
  if (Completed) Completed();
}

void AsyncFileMetadataTicket::RequestCancel() {
  const QCoreApplication* application = QCoreApplication::instance();
  if (!application || QThread::currentThread() != application->thread())
    throw RuntimeException(QStringLiteral("Metadata ticket cancellation belongs on the main thread."), 0);
  Cancelled = true;
  AsyncFileMetadata::Wake();
}
