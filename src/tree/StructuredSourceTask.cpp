#include "tree/StructuredSourceTask.h"
#include "tree/base/BackgroundSignature.h"

#include "tree/base/StepCancelled.h"
#include "files/FileBytesIOSizes.h"
#include "files/FileSnapshot.h"
#include "files/KernelFileSystem.h"
#include "core/ByteOrderMark.h"
#include "core/DocumentText.h"

#include "core/IOException.h"
#include "core/InvalidArgumentException.h"
#include "core/ThreadShares.h"
#include "core/Transcoding.h"
#include "core/WorkerJob.h"
#include "files/ByteCheck.h"
#include "files/PendingSignature.h"
#include "tree/ContentWorkerRequest.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kChunk = 262144;


QString ErrorMessage(const std::exception& e) {
  if (const auto* r = dynamic_cast<const RuntimeException*>(&e)) return r->Message();
  return QString();
}

bool StartsWith(const QByteArray& bytes, const char* pattern, int length) {
  return bytes.size() >= length && std::memcmp(bytes.constData(), pattern, static_cast<size_t>(length)) == 0;
}

// Strict conversion to UTF-8; false on any byte that is not valid in the encoding.
bool ConvertToUtf8(const char* data, size_t length, const QString& encoding, QByteArray& out) {
  return Transcoding::Convert(QByteArray::fromRawData(data, static_cast<qsizetype>(length)), encoding,
                              QStringLiteral("UTF-8"), out, {Transcoding::Irreversible::Allowed, false});
}

// Reads length bytes of fd into buffer, telling in filled how many from the start are in. A large
// file is read by a few threads at once, each taking the next piece: a fresh buffer's pages are
// faulted in and cleared on several cores, which one reader would do alone at a fraction of the
// speed the file's cached pages are copied. filled grows as the pieces before it are complete, so
// the signature behind it still takes the bytes in order. False on a read that came up short.
bool ReadWhole(int fd, char* buffer, qint64 length, std::atomic<qint64>& filled, const std::atomic<bool>* cancelled) {
  constexpr qint64 kPiece = qint64(4) << 20;
  constexpr qint64 kInPartsFrom = qint64(16) << 20;
  constexpr int kMostReaders = 4;
  const auto readPiece = [&](qint64 at, qint64 want) {
    qint64 got = 0;
    while (got < want) {
      const ssize_t n = ::pread(fd, buffer + at + got, static_cast<size_t>(want - got), static_cast<off_t>(at + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += n;
    }
    return true;
  };
  const int readers = length < kInPartsFrom ? 1 : std::clamp(QThread::idealThreadCount(), 1, kMostReaders);
  if (readers == 1) {
    for (qint64 at = 0; at < length && !cancelled->load(std::memory_order_acquire); at += kChunk) {
      const qint64 want = std::min(kChunk, length - at);
      if (!readPiece(at, want)) return false;
      filled.store(at + want, std::memory_order_release);
      QThread::yieldCurrentThread();
    }
    return true;
  }
  const qint64 pieces = (length + kPiece - 1) / kPiece;
  std::atomic<qint64> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::vector<bool> done(static_cast<size_t>(pieces), false);
  qint64 complete = 0;  // pieces from the start that are in, under lock
  // Nothing leaves a reader, so every helper is joined on the way out.
  const auto work = [&]() noexcept {
    try {
      for (;;) {
        if (failed.load(std::memory_order_relaxed) || cancelled->load(std::memory_order_acquire)) return;
        const qint64 piece = next.fetch_add(1, std::memory_order_relaxed);
        if (piece >= pieces) return;
        const qint64 at = piece * kPiece;
        if (!readPiece(at, std::min(kPiece, length - at))) {
          failed.store(true, std::memory_order_relaxed);
          return;
        }
        std::lock_guard<std::mutex> hold(lock);
        done[static_cast<size_t>(piece)] = true;
        const qint64 before = complete;
        while (complete < pieces && done[static_cast<size_t>(complete)]) ++complete;
        if (complete != before) filled.store(std::min(length, complete * kPiece), std::memory_order_release);
      }
    } catch (...) {
      failed.store(true, std::memory_order_relaxed);
    }
  };
  ThreadShares::Run(readers, [&](int) { work(); });
  return !failed.load(std::memory_order_relaxed);
}

// Most bytes a kernel file gives before its read is given up: some never end (a process's page
// map reads as hundreds of GiB of zeros), and no document of the kernel's comes near this.
constexpr qint64 kKernelFileLimit = FileBytesIO::kByteLimit;

// Reads fd from where it stands until the kernel has no more, chunk after chunk on this thread:
// a kernel file's reported size says nothing of what it holds (0 for most of proc, a page for
// sysfs), and reads of it at offsets of their own could each see another state. Answers why
// not all could be read (a read the kernel refuses, one that would wait included; more than
// kKernelFileLimit), empty when all is in; cancelled, it stops with what it has.
QString ReadToEnd(int fd, const QString& kernel, QByteArray& bytes, const std::atomic<bool>* cancelled) {
  bytes.clear();
  while (!cancelled->load(std::memory_order_acquire)) {
    const qsizetype at = bytes.size();
    bytes.resize(at + kChunk);
    ssize_t got = 0;
    do {
      got = ::read(fd, bytes.data() + at, static_cast<size_t>(kChunk));
    } while (got < 0 && errno == EINTR);
    bytes.resize(at + std::max<qsizetype>(got, 0));
    if (got < 0) return QStringLiteral("The source file could not be read completely.");
    if (got == 0) break;
    if (bytes.size() > kKernelFileLimit)
      return QStringLiteral("This file is part of the system's ") + kernel +
             QStringLiteral(" file system and reads as more than 100 MiB: it is not a document that can be opened.");
    QThread::yieldCurrentThread();
  }
  return QString();
}
}  // namespace

StructuredSourceTask::StructuredSourceTask() = default;

bool StructuredSourceTask::BeginPublication() const { return !mCancelled.load(std::memory_order_acquire); }
void StructuredSourceTask::Cancel() { mCancelled.store(true, std::memory_order_release); }
bool StructuredSourceTask::HasStarted() const { return mStarted.load(std::memory_order_acquire); }
bool StructuredSourceTask::IsCancelled() const { return mCancelled.load(std::memory_order_acquire); }
void StructuredSourceTask::MarkStarted() { mStarted.store(true, std::memory_order_release); }

QString StructuredSourceTask::CutPreview(const QString& text, const QString& copyCommand) {
  if (text.size() <= kPreviewLimit) return text;
  return DocumentText::LeftWhole(text, kPreviewLimit) + QStringLiteral("\n\nPreview shortened. Use ") + copyCommand +
         QStringLiteral(" to copy the full selection.");
}

QString StructuredSourceTask::CutDocumentView(QStringView head, bool whole, qint64 lines, const QString& what) {
  const qsizetype limit = kPreviewLimit;
  if (whole && head.size() <= limit) return head.toString();
  qsizetype cut = head.left(limit + 1).lastIndexOf(u'\n');
  if (cut <= 0) {
    // One long line: cut it, keeping a surrogate pair whole.
    cut = std::min(limit, head.size());
    if (cut > 0 && head.at(cut - 1).isHighSurrogate()) --cut;
  }
  const QStringView shown = head.left(cut);
  const qint64 shownLines = shown.count(u'\n') + 1;
  return shown.toString() + QStringLiteral("\n\nPreview shortened to the first ") + QString::number(shownLines) +
         QStringLiteral(" of ") + QString::number(lines) + QStringLiteral(" lines. Use Export to save the full ") + what +
         QLatin1Char('.');
}

namespace {

qint64 LineCount(const char* data, qsizetype length) {
  qint64 lines = 1;
  for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(data + length - p))));
       ++p)
    ++lines;
  return lines;
}

}  // namespace

QString StructuredSourceTask::DocumentView(const QString& text, const QString& what) {
  if (text.size() <= kPreviewLimit) return text;
  return CutDocumentView(text, true, QStringView(text).count(u'\n') + 1, what);
}

QString StructuredSourceTask::DocumentView(const QByteArray& utf8, const QString& what) {
  if (utf8.size() <= kPreviewLimit) return QString::fromUtf8(utf8);
  // Three bytes at most per UTF-16 unit: this head holds more than the view keeps.
  const qsizetype head = std::min<qsizetype>(utf8.size(), kPreviewLimit * 3 + 3);
  return CutDocumentView(QString::fromUtf8(utf8.constData(), head), head == utf8.size(),
                         LineCount(utf8.constData(), utf8.size()), what);
}

void StructuredSourceTask::ReadSource(const ContentWork::Load& request, ContentWork::LoadResult& result) {
  if (request.initialBytes.has_value()) {
    ParseSource(*request.initialBytes, result);
    return;
  }
  if (IsCancelled()) return;
  const QString file = request.source;
  QFileInfo info(file);
  if (file.isEmpty() || !info.exists() || info.isDir()) {
    result.error = QStringLiteral("The selected source file is unavailable.");
    return;
  }
  try {
    // This platform has no file coordination; the reader runs directly.
    ReadCoordinatedSource(file, request, result);
  } catch (const StepCancelled&) {
    throw;
  } catch (const std::exception& e) {
    const QString message = ErrorMessage(e);
    result.error = message.isEmpty() ? QStringLiteral("The source could not be opened.") : message;
  }
}

void StructuredSourceTask::ReadCoordinatedSource(const QString& file, const ContentWork::Load& request,
                                                 ContentWork::LoadResult& result) {
  QString error;
  int fd = -1;
  try {
    if (IsCancelled()) {
      result.error = error;
      return;
    }
    const QByteArray native = QFile::encodeName(file);
    // One look, links followed: the file as it was before the read, and the load's baseline.
    const Files::FileSnapshot seen = file.isEmpty() ? Files::FileSnapshot() : Files::FileSnapshot::Of(file, true);
    if (!seen.Exists() || seen.IsFolder()) {
      result.error = QStringLiteral("The selected source file is unavailable.");
      return;
    }
    const qint64 length0 = seen.Size();

    // Non-blocking open so a FIFO or device cannot hold the worker; only regular files are read.
    fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw IOException(QStringLiteral("The source could not be opened."));
    struct stat opened;
    if (::fstat(fd, &opened) != 0) throw IOException(QStringLiteral("The source could not be opened."));
    if (!S_ISREG(opened.st_mode)) {
      ::close(fd);
      fd = -1;
      result.error = QStringLiteral("The selected source file is unavailable.");
      return;
    }
    const QString kernelFileSystem = Files::KernelFileSystemOf(fd);
    const bool kernel = !kernelFileSystem.isEmpty();
    QByteArray bytes;
    std::atomic<qint64> readSoFar{0};
    if (kernel) {
      error = ReadToEnd(fd, kernelFileSystem, bytes, CancelFlag());
      if (!error.isEmpty()) bytes.clear();
      readSoFar.store(bytes.size(), std::memory_order_release);
    }
    const qint64 remaining = kernel ? bytes.size() : static_cast<qint64>(opened.st_size);
    // Spare capacity lets the JSON parser read the buffer in place instead of copying it.
    bytes.reserve(remaining + 64);
    bytes.resize(remaining);
#ifdef MADV_HUGEPAGE
    // Big reads fault in far fewer pages when the buffer may use huge ones.
    constexpr quintptr kHuge = quintptr(2) << 20;
    const quintptr from = (reinterpret_cast<quintptr>(bytes.data()) + kHuge - 1) & ~(kHuge - 1);
    const quintptr to = (reinterpret_cast<quintptr>(bytes.data()) + remaining) & ~(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
    // The fast check is worked out behind the read and beside the parse: both only read the
    // bytes. Their SHA-256 waits until a save or a later look at the file needs it: most opens
    // never save, and on a large file it would take longer than the parse.
    // The buffer is written in place through its pointer, taken before the signature shares it.
    char* const buffer = bytes.data();
    BackgroundSignature signature(bytes, readSoFar);
    if (!kernel && !ReadWhole(fd, buffer, remaining, readSoFar, CancelFlag()))
      error = QStringLiteral("The source file could not be read completely.");
    ::close(fd);
    fd = -1;
    if (error.isEmpty() && !IsCancelled()) {
      // A kernel file's length is not held against it: it never tells what a read gives.
      const bool changed = (!kernel && bytes.size() != length0) ||
                           !Files::FileSnapshot::Of(file, true).SameContentState(seen);
      if (changed) {
        error = QStringLiteral("The source changed while it was being opened. Open it again.");
      } else {
        ParseSource(bytes, result);
        error = result.error;
        if (error.isEmpty() && !IsCancelled()) {
          // The bytes read, as they stand: the digest is theirs whenever it is worked out.
          auto pending = std::make_shared<const Files::PendingSignature>(bytes);
          result.file = seen.WithPendingHex(pending);
          Files::KnownSignatures::Remember(signature.CheckResult(), pending);
        }
      }
    }
  } catch (const std::exception& e) {
    const QString message = ErrorMessage(e);
    error = message.isEmpty() ? QStringLiteral("The source could not be opened.") : message;
    if (fd >= 0) ::close(fd);
  }
  result.error = error;
}

QString StructuredSourceTask::SourceEncoding(const QByteArray& bytes, const QString& declared, QByteArray& mark) {
  mark.clear();
  struct Opening {
    const char* pattern;
    int length;
    const char* encoding;
  };
  if (const ByteOrderMark::Mark* found = ByteOrderMark::Find(bytes)) {
    mark = found->bytes.toByteArray();
    return QString::fromLatin1(found->name);
  }
  // No mark: the form of a "<" at the start.
  static const Opening kOpenings[] = {
      {"\x00\x00\x00\x3C", 4, "UTF-32BE"}, {"\x3C\x00\x00\x00", 4, "UTF-32LE"},
      {"\x00\x3C", 2, "UTF-16BE"}, {"\x3C\x00", 2, "UTF-16LE"},
  };
  for (const Opening& m : kOpenings) {
    if (StartsWith(bytes, m.pattern, m.length)) return QString::fromLatin1(m.encoding);
  }
  if (declared.isEmpty()) return QStringLiteral("UTF-8");
  const QByteArray name = declared.trimmed().toLatin1();
  // No iconv suffixes from outside text.
  if (!Transcoding::IsKnown(QString::fromLatin1(name), QStringLiteral("UTF-8"))) return QString();
  return QString::fromLatin1(name);
}

QString StructuredSourceTask::DecodeSource(const QByteArray& bytes, const QString& declared) {
  QByteArray mark;
  const QString encoding = SourceEncoding(bytes, declared, mark);
  const QString failure = QStringLiteral("This source cannot be decoded using its declared character encoding.");
  if (encoding.isEmpty()) throw InvalidArgumentException(failure);
  const char* data = bytes.constData() + mark.size();
  const size_t length = static_cast<size_t>(bytes.size() - mark.size());
  if (Transcoding::IsUTF8Name(encoding)) {
    if (!simdjson::validate_utf8(data, length)) throw InvalidArgumentException(failure);
    return QString::fromUtf8(data, static_cast<qsizetype>(length));
  }
  QByteArray utf8;
  if (!ConvertToUtf8(data, length, encoding, utf8)) throw InvalidArgumentException(failure);
  return QString::fromUtf8(utf8);
}

QByteArray StructuredSourceTask::DecodeSourceUtf8(const QByteArray& bytes, const QString& declared) {
  QByteArray mark;
  const QString encoding = SourceEncoding(bytes, declared, mark);
  if (!encoding.isEmpty() && Transcoding::IsUTF8Name(encoding)) {
    const char* data = bytes.constData() + mark.size();
    const size_t length = static_cast<size_t>(bytes.size() - mark.size());
    if (simdjson::validate_utf8(data, length)) return mark.isEmpty() ? bytes : bytes.mid(mark.size());
  }
  return DecodeSource(bytes, declared).toUtf8();
}

QString StructuredSourceTask::DecodeSourceView(const QByteArray& bytes, const QString& declared) {
  QByteArray mark;
  const QString encoding = SourceEncoding(bytes, declared, mark);
  if (encoding.isEmpty() || !Transcoding::IsUTF8Name(encoding)) return DocumentView(DecodeSource(bytes, declared), QStringLiteral("source"));
  const char* data = bytes.constData() + mark.size();
  const size_t length = static_cast<size_t>(bytes.size() - mark.size());
  if (!simdjson::validate_utf8(data, length))
    throw InvalidArgumentException(QStringLiteral("This source cannot be decoded using its declared character encoding."));
  return DocumentView(QByteArray::fromRawData(data, static_cast<qsizetype>(length)), QStringLiteral("source"));
}
