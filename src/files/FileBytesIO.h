#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

#include "files/FileOutputStage.h"
#include "files/FileSnapshot.h"

// The bytes of a file, away from the main thread: reading a whole file, its identity and its
// signature, and the staged write. No state between calls; any thread. `cancelled` (when set)
// is asked between chunks.
namespace FileBytesIO {

inline constexpr qint64 kChunkSize = 262144;

// The most bytes the data editor and its hex dialog hold: 100 MiB.
inline constexpr qint64 kByteLimit = 104857600;

// The whole content of file, read in chunks; empty when cancelled. limit 0 means none; a file
// over it raises limitMessage. Anything but a regular file is refused before a byte is read,
// and a short read or a length that changes meanwhile raises. Raises IOException.
QByteArray ReadBytes(const QString& file, quint64 limit, const std::function<bool()>& cancelled,
                     const QString& limitMessage);

// FileSnapshot's identity of the file, links resolved; empty for none or missing.
QString Identity(const QString& file);

// "missing", "folder" or the upper-case hexadecimal SHA-256 of the file's bytes; empty when
// cancelled. seen (when given) takes the file as it stood while it was hashed (see
// FileSnapshot::Signature), the missing look for "missing". Raises IOException.
QString Signature(const QString& file, const std::function<bool()>& cancelled,
                  Files::FileSnapshot* seen = nullptr);

// The signature form of bytes in memory.
QString SignatureOf(QByteArrayView bytes);

// One staged write of bytes over a file. The three texts are what the caller saw of the
// destination (Identity, Signature) and the signature of the bytes; a save request without one
// of them fails with a message naming it. Baseline, when given, is the destination as it stood
// when SignatureBefore was taken (a signature's Seen): a destination still in that state is the
// one hashed and is not read again.
struct WriteRequest {
  QString File;
  QByteArray Output;
  QString OutputSignature;
  QString SignatureBefore;  // "missing" for a new file
  QString IdentityBefore;
  std::optional<Files::FileSnapshot> Baseline;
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

// The stage every later write uses; empty restores the files area's lease (tests).
void SetOutputStageFactory(FileOutputStageFactory factory);

}  // namespace FileBytesIO
