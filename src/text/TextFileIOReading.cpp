/*
 * Reads files for the editor and makes sure that the content belongs to one state of the file.
 * ReadText takes a snapshot, reads the bytes, compares a second snapshot with the first, and only
 * then signs and decodes. ReadPieces does the chunked reading for callers that hold an open
 * descriptor. Identity and signature go through FileBytesIO, with the token handed over as a
 * callback.
 */
#include "text/TextFileIO.h"

#include "core/IOException.h"
#include "files/FileBytesIO.h"
#include "files/FileSnapshot.h"
#include "text/TextFileDescriptor.h"
#include "files/stage/PlatformSHA256.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <future>
#include <limits>
#include <sys/stat.h>
#include <system_error>

namespace {

quint64 LengthNow(int fd) {
  struct stat st {};
  // The largest quint64 equals no real size, so a failed fstat counts as a changed file in
  // ReadPieces.
  if (::fstat(fd, &st) != 0) return quint64(-1);
  return quint64(st.st_size);
}

}  // namespace

namespace TextFileIO {

QByteArray ReadBytes(const QString& file, quint64 limit, const TextIOCancelTokenRef& token,
                     const QString& limitMessage) {
  return FileBytesIO::ReadBytes(file, limit, [&token] { return Cancelled(token); }, limitMessage);
}

bool ReadPieces(TextFileDescriptor& descriptor, qint64 size, const TextIOCancelTokenRef& token,
                QByteArray* whole, PlatformSHA256* digest) {
  if (Cancelled(token)) return false;
  QByteArray piece;
  // With whole, the pieces land straight in their final place; without it, one buffer of at most
  // kChunkSize is used again for each piece.
  if (whole)
    whole->resize(qsizetype(size));
  else
    piece.resize(qsizetype(std::min(kChunkSize, size)));
  qint64 position = 0;
  while (position < size) {
    if (Cancelled(token)) break;
    const qint64 count = std::min(kChunkSize, size - position);
    char* into = whole ? whole->data() + position : piece.data();
    if (descriptor.ReadFully(into, count) != count)
      throw IOException(QStringLiteral("The file could not be read completely. Try again or choose Save As."));
    if (digest) digest->Add(QByteArrayView(into, count));
    position += count;
  }
  // Also catches a cancel during the last piece. A part-filled whole is emptied, but digest keeps
  // what it was given, so the caller must drop it on false.
  if (Cancelled(token)) {
    if (whole) whole->clear();
    return false;
  }
  if (LengthNow(descriptor.Fd()) != quint64(size))
    throw IOException(QStringLiteral("The file changed while it was being read. Try again."));
  return true;
}

void ReadText(const TextIO::Open& request, const TextIOCancelTokenRef& token, TextIO::OpenResult& result) {
  const QString& file = request.File;
  // Links followed, as the file item does.
  const Files::FileSnapshot before =
      file.isEmpty() ? Files::FileSnapshot() : Files::FileSnapshot::Of(file, true);
  if (!before.Exists()) {
    result.Error = QStringLiteral("The file is unavailable.");
    return;
  }
  if (!before.IsRegular()) {
    result.Error = QStringLiteral("Choose a text file.");
    return;
  }
  const QByteArray bytes =
      ReadBytes(file, kOpeningLimit, token, QStringLiteral("This file exceeds the Text Editor's 30 MB opening limit."));
  // A cancelled read gives empty bytes, which would otherwise be decoded as an empty document.
  if (Cancelled(token)) return;

  if (!Files::FileSnapshot::Of(file, true).SameContentState(before)) {
    result.Error = QStringLiteral("The file changed while opening. Open it again.");
    return;
  }
  result.Raw = bytes;
  result.Identity = before.Identity();
  // The signature and the decoding read the same bytes: the signature is made beside it.
  std::future<QString> signature;
  try {
    // The task holds a reference to bytes. The future is declared after bytes, and its destructor
    // waits for the task, so the array outlives it even when DecodeRaw throws.
    signature = std::async(std::launch::async, [&bytes] { return SignatureOf(bytes); });
  } catch (const std::system_error&) {
    // No thread could be started: the signature is made here, and the future stays invalid, which
    // the test after decoding relies on.
    result.Signature = SignatureOf(bytes);
  }
  DecodeRaw(bytes, std::nullopt, result);
  if (signature.valid()) result.Signature = signature.get();
}

bool NeedsLargeFileConfirmation(const TextIO::ReadResult& result) {
  return result.Raw.size() >= kLargeFileThreshold;
}

QString Identity(const QString& file) { return FileBytesIO::Identity(file); }

QString Signature(const QString& file, const TextIOCancelTokenRef& token) {
  return FileBytesIO::Signature(file, [&token] { return Cancelled(token); });
}

QString SignatureOf(QByteArrayView bytes) { return FileBytesIO::SignatureOf(bytes); }

}  // namespace TextFileIO
