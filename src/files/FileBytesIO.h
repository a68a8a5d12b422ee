#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

#include "files/NativeOutputStageLease.h"
#include "files/FileBytesIOSizes.h"
#include "files/SaveProcedure.h"
#include "files/FileSnapshot.h"

// The bytes of a file, away from the main thread: reading a whole file and its identity, and the
// staged write (the measures of a file are SaveProcedure's). No state between calls; any thread. `cancelled` (when set)
// is asked between chunks.
namespace FileBytesIO {

// The whole content of file, read in chunks; empty when cancelled. limit 0 means none; a file
// over it raises limitMessage. Anything but a regular file is refused before a byte is read,
// and a short read or a length that changes meanwhile raises. Raises IOException.
QByteArray ReadBytes(const QString& file, quint64 limit, const std::function<bool()>& cancelled,
                     const QString& limitMessage);

// FileSnapshot's identity of the file, links resolved; empty for none or missing.
QString Identity(const QString& file);

// One staged write of bytes over a file: Before is the destination as the caller measured it,
// OutputSignature the signature of the bytes. A settled Before that the destination still
// matches by its state is not read again.
struct WriteRequest {
  QString File;
  QByteArray Output;
  QString OutputSignature;
  Measured Before;
  std::function<bool()> Cancelled;
};

struct WriteResult {
  bool Saved = false;
  // Empty when saved, or when the write was cancelled.
  QString Error;
};

// Writes Output to a staging file beside File, proves it, checks that the destination is still
// what the caller saw, and publishes it in File's place (replacing it unless it was missing).
// Every failure leaves File as it was and comes back in Error.
void WriteBytes(const WriteRequest& request, WriteResult& result);

// Makes the lease of every later write; empty restores the writer's own (tests).
void SetOutputStageFactory(OutputStageLeaseFactory factory);

}  // namespace FileBytesIO
