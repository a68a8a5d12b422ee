/*
 * Turns values into CSV bytes and writes them to a file through a buffer. Quoting works on bytes,
 * so stored text passes through without being decoded. The writer needs Create or Begin first:
 * Create gives it a descriptor of its own, Begin lends it a staging writer, and Flush and Finish
 * branch on which one is set. WriteCursorCSV feeds it row by row from a cursor. Write failures are
 * raised as IOException, with the text made by CSVWriteFailure.
 */
#include "sqlite/SQLCSVFormat.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/IOException.h"
#include "files/stage/StagedWriter.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadRows.h"
#include "sqlite/SQLValueText.h"

namespace {
// Lines are gathered and written in blocks of this size.
constexpr qsizetype kBufferSize = 1 << 18;
}  // namespace

namespace SQLDatabaseTasks {

namespace {

// One flag per byte value, filled at compile time. The four marked bytes are ASCII, and UTF-8
// builds its multi-byte characters only from bytes of 0x80 and up, so no part of such a character
// can match.
struct QuoteTable {
  bool quoted[256] = {};
  constexpr QuoteTable() {
    for (unsigned char c : {',', '"', '\n', '\r'}) quoted[c] = true;
  }
};
constexpr QuoteTable kQuoted;

}  // namespace

bool NeedsQuotes(QByteArrayView bytes) {
  // Read as unsigned because plain char may be signed, and a byte such as 0xC3 would then index
  // before the table.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  for (; p < end; ++p)
    if (kQuoted.quoted[*p]) return true;
  return false;
}

namespace {

// Unicode's Bidi_Control characters: they can make a name read as something else. The marks
// (ALM, LRM, RLM) have ordinary directions; the embeddings, overrides and isolates have their own.
bool BidiControl(char32_t c) {
  if (c == 0x061C || c == 0x200E || c == 0x200F) return true;
  switch (QChar::direction(c)) {
    case QChar::DirLRE: case QChar::DirRLE: case QChar::DirLRO: case QChar::DirRLO: case QChar::DirPDF:
    case QChar::DirLRI: case QChar::DirRLI: case QChar::DirFSI: case QChar::DirPDI:
      return true;
    default:
      return false;
  }
}

bool Unsafe(char32_t c) {
  // Controls (C0, DEL and C1) and bidi controls.
  if (QChar::category(c) == QChar::Other_Control || BidiControl(c)) return true;
  switch (c) {
    case '/': case ':': case '\\':
    // Names other file systems refuse.
    case '<': case '>': case '"': case '|': case '?': case '*':
      return true;
    default:
      return false;
  }
}

}  // namespace

void AppendCSVCell(QByteArray& line, QByteArrayView value) {
  if (!NeedsQuotes(value)) {
    line.append(value);
    return;
  }
  line.append('"');
  for (char c : value) {
    // An inner quote is doubled: the three bytes a"b become the six bytes "a""b".
    if (c == '"') line.append('"');
    line.append(c);
  }
  line.append('"');
}

void FinishCSVRecord(QByteArray& line) {
  // Only a line of one empty cell is empty here; two empty cells already hold a comma.
  if (line.isEmpty()) line = QByteArrayLiteral("\"\"");
}

QByteArray CSVCellBytes(const QByteArray& value) {
  if (!NeedsQuotes(value)) return value;
  QByteArray out;
  // The extra 8 bytes cover the outer quotes and six doubled ones; with more, the array grows.
  out.reserve(value.size() + 8);
  AppendCSVCell(out, value);
  return out;
}

QString CSVCell(const QString& value) { return QString::fromUtf8(CSVCellBytes(value.toUtf8())); }

QString SafeCSVBaseName(const QString& name) {
  QString result;
  qsizetype bytes = 0;
  int taken = 0;
  // Walks whole code points, so a character outside the basic plane counts once and is never cut
  // in half.
  for (char32_t c : name.toUcs4()) {
    if (taken == 80) break;
    ++taken;
    const QString piece = Unsafe(c) ? QStringLiteral("_") : QString::fromUcs4(&c, 1);
    const qsizetype size = piece.toUtf8().size();
    // Measured after replacement, so a replaced character costs one byte. With three-byte
    // characters, 40 fill the 120 bytes exactly and the 41st ends the name.
    if (bytes + size > 120) break;
    bytes += size;
    result += piece;
  }
  // Trimmed after the cut, since the cut itself can leave a space at the end. The names "." and
  // ".." mean directories and cannot name a file.
  result = result.trimmed();
  if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String("..")) return QStringLiteral("Database");
  return result;
}

}  // namespace SQLDatabaseTasks

// Drops what is still buffered; only Finish writes out the rest.
SQLCSVFileWriter::~SQLCSVFileWriter() { Abandon(); }

bool SQLCSVFileWriter::Create(const QString& file, QString& message) {
  mFd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (mFd < 0) {
    message = QString::fromLocal8Bit(::strerror(errno));
    return false;
  }
  mTotal = mWritten = 0;
  mLineStart = 0;
  // The buffer is flushed after a line has passed kBufferSize, so the spare 4096 bytes let lines
  // up to that length fit without a reallocation.
  mBuffer.reserve(kBufferSize + 4096);
  return true;
}

void SQLCSVFileWriter::Begin(Files::StagedWriter& target) {
  mTarget = &target;
  // Starting from what the target already holds keeps the comparison in Flush valid when it is not
  // empty.
  mTotal = mWritten = quint64(target.Written());
  mBuffer.reserve(kBufferSize + 4096);
}

void SQLCSVFileWriter::Write(const QByteArray& bytes) {
  mBuffer.append(bytes.constData(), size_t(bytes.size()));
  if (mBuffer.size() >= size_t(kBufferSize)) Flush();
}

void SQLCSVFileWriter::WriteCSVLineBytes(const QByteArray& line) {
  mBuffer.append(line.constData(), size_t(line.size()));
  EndLine();
}

// Must quote exactly as AppendCSVCell does: in a cursor export the header goes through that
// function and the rows through this one.
void SQLCSVFileWriter::AppendCell(QByteArrayView value) {
  if (!SQLDatabaseTasks::NeedsQuotes(value)) {
    mBuffer.append(value.data(), size_t(value.size()));
    return;
  }
  mBuffer.push_back('"');
  for (char c : value) {
    if (c == '"') mBuffer.push_back('"');
    mBuffer.push_back(c);
  }
  mBuffer.push_back('"');
}

void SQLCSVFileWriter::EndLine() {
  // Compared with the line's start, not with an empty buffer, because earlier lines may still be
  // waiting in it.
  if (mBuffer.size() == mLineStart) mBuffer.append("\"\"", 2);
  mBuffer.append("\r\n", 2);
  mLineStart = mBuffer.size();
  if (mBuffer.size() >= size_t(kBufferSize)) Flush();
}

void SQLCSVFileWriter::Flush() {
  // mTotal counts what should arrive and mWritten what did; they must be equal again when the
  // flush ends.
  mTotal += quint64(mBuffer.size());
  if (mTarget) {
    // The staged writer appends all or reports; its count is the check.
    if (!mTarget->Append(QByteArrayView(mBuffer.data(), qsizetype(mBuffer.size()))))
      throw IOException(SQLDatabaseTasks::CSVWriteFailure(mTarget->Error()), 0);
    if (quint64(mTarget->Written()) != mTotal) throw IOException(SQLDatabaseTasks::CSVWriteFailure(0), 0);
    mWritten = mTotal;
    mBuffer.clear();
    mLineStart = 0;
    return;
  }
  const char* data = mBuffer.data();
  qsizetype left = qsizetype(mBuffer.size());
  while (left > 0) {
    const ssize_t n = ::write(mFd, data, size_t(left));
    // Interrupted before any byte was taken, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 also counts as failure, since retrying without progress could loop forever.
    if (n <= 0) throw IOException(SQLDatabaseTasks::CSVWriteFailure(n < 0 ? errno : 0), 0);
    // A write may take only part: if 200000 of 262144 bytes go out, the next pass sends the
    // remaining 62144.
    data += n;
    left -= n;
    mWritten += quint64(n);
  }
  mBuffer.clear();  // keeps its capacity
  mLineStart = 0;
  // The file's own position is the check: every byte counted went to this file, in order.
  const off_t position = ::lseek(mFd, 0, SEEK_CUR);
  if (position < 0 || quint64(position) != mWritten || mWritten != mTotal)
    throw IOException(SQLDatabaseTasks::CSVWriteFailure(0), 0);
}

void SQLCSVFileWriter::Finish(bool wait) {
  if (mTarget) {
    Flush();
    Files::StagedWriter& target = *mTarget;
    // Cleared before the flush and close, so an Abandon after a failure here does not close the
    // target again.
    mTarget = nullptr;
    if (!(wait ? target.Flush() : (target.StartWriteback(), true)) || !target.Close())
      throw IOException(SQLDatabaseTasks::CSVWriteFailure(target.Error()), 0);
    return;
  }
  // A second Finish, or one with nothing open, does nothing.
  if (mFd < 0) return;
  Flush();
  // Offset 0 with length 0 covers the whole file. A kernel without this call is accepted, because
  // it only gives the writing an early start.
  const bool synced = wait ? ::fsync(mFd) == 0 : ::sync_file_range(mFd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0 || errno == ENOSYS;
  // Kept before close can overwrite errno; when both fail, the sync error is the one reported.
  const int syncError = synced ? 0 : errno;
  const bool closed = ::close(mFd) == 0;
  const int closeError = closed ? 0 : errno;
  // Reset before the throw: the number may be reused for another file, and Abandon would close
  // that one.
  mFd = -1;
  if (!synced || !closed) throw IOException(SQLDatabaseTasks::CSVWriteFailure(syncError ? syncError : closeError), 0);
}

bool SQLCSVFileWriter::SyncFile(const QString& file) {
  // O_NONBLOCK keeps the open from waiting should the name turn out to be a pipe.
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // close may change errno, which the caller reads to learn why the sync failed.
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

void SQLCSVFileWriter::Abandon() {
  if (mTarget) mTarget->Close();
  mTarget = nullptr;
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
  // Assigning a new string can release the memory, while clear would keep the capacity.
  mBuffer = std::string();
  mLineStart = 0;
}

namespace SQLDatabaseTasks {

QString CSVWriteFailure(int error) {
  const QString incomplete = QStringLiteral("The CSV file could not be written completely.");
  return error == ENOSPC ? incomplete + QStringLiteral(" The disk is full.") : incomplete;
}

qint64 WriteCursorCSV(SQLReadRows& rows, SQLCSVFileWriter& writer, const std::shared_ptr<SQLDataRequest>& request,
                      qint64 published) {
  const qint64 columns = rows.ColumnCount();
  QByteArray line;
  for (qint64 j = 0; j < columns; ++j) {
    if (j) line.append(',');
    AppendCSVCell(line, rows.NameAt(j).toUtf8());
  }
  writer.WriteCSVLineBytes(line);
  // The header is already in the writer here, even when the request was stopped.
  if (request && request->IsCancelled()) return published;
  // Each row goes from the statement straight into the file's buffer. A stop interrupts the
  // statement, so the next step fails and ends the export.
  std::vector<SQLRawValue> values;
  // The values vector is reused from row to row, and each cell is copied into the writer's buffer
  // before the next step.
  rows.VisitRows([&] {
    rows.ReadRawRow(values);
    for (size_t k = 0; k < values.size(); ++k) {
      if (k) writer.AppendComma();
      const SQLRawValue& value = values[k];
      if (value.type == SQLValueType::Blob)
        writer.AppendCell(BlobText(QByteArrayView(value.data, value.size)));
      else
        writer.AppendCell(value.Bytes());
    }
    writer.EndLine();
    ++published;
    // SetWritten takes the request's lock and may call an observer, so it is not called for every
    // row.
    if (published % 100 == 0 && request) request->SetWritten(published);
    return true;
  });
  return published;
}

}  // namespace SQLDatabaseTasks
