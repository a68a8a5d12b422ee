/*
 * Turns a missing lease or a failed preparation into an exception, so a name is returned only once
 * the lease has been prepared.
 */
#include "files/CoreEngine.h"

#include "core/IOException.h"
#include "core/NilObjectException.h"
#include "files/NativeOutputStageLease.h"

namespace CoreEngine {

QString NewStagingFile(const QString& destination, NativeOutputStageLease* lease) {
  if (!lease) throw NilObjectException(QStringLiteral("The output lease is missing."));
  QString message;
  if (!lease->Prepare(destination, message)) throw IOException(message, 0);
  return lease->OutputFile();
}

}  // namespace CoreEngine
