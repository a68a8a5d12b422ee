#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

// The CSV of the database window: UTF-8 without a byte-order mark, CR LF after every line,
// "," between cells, a cell quoted only when it holds a comma, a double quote, CR or LF.
namespace SQLDatabaseTasks {

// One cell for a value's export text or a column name.
QString CSVCell(const QString& value);
// The same for stored bytes (TEXT exactly as stored, even when it is not valid UTF-8).
QByteArray CSVCellBytes(const QByteArray& value);
// True when a cell holds a comma, a double quote, CR or LF.
bool NeedsQuotes(QByteArrayView value);
// Appends the cell to a line being built.
void AppendCSVCell(QByteArray& line, QByteArrayView value);
// A line left empty is a record of one empty cell: it becomes "", since readers take a blank
// line for no record at all.
void FinishCSVRecord(QByteArray& line);

// "The CSV file could not be written completely.", followed by "The disk is full." when error
// (an errno) says so: the one thing that lets the next export through is then more space.
QString CSVWriteFailure(int error);

// A database, table or file name made fit for a file name: at most 80 characters and 120 UTF-8
// bytes, separators, control and bidi-control characters and the characters other file
// systems refuse replaced by "_", trimmed, never empty.
QString SafeCSVBaseName(const QString& name);

}  // namespace SQLDatabaseTasks

class SQLReadRows;
class SQLCSVFileWriter;
namespace Files {
class StagedWriter;
}
class SQLDataRequest;

namespace SQLDatabaseTasks {

// Writes the cursor's column names and then every row it has left (until a stop) as CSV lines.
// published is the running count of data lines; every 100th is published to the request. Returns
// the count after the last row.
qint64 WriteCursorCSV(SQLReadRows& rows, SQLCSVFileWriter& writer, const std::shared_ptr<SQLDataRequest>& request,
                      qint64 published);

}  // namespace SQLDatabaseTasks

// A new file written line by line through a buffer; the byte count is checked against the
// file's position, so nothing written short goes unnoticed. Creates the file exclusively, never
// through a link. Worker thread.
class SQLCSVFileWriter {
 public:
  SQLCSVFileWriter() = default;
  ~SQLCSVFileWriter();
  SQLCSVFileWriter(const SQLCSVFileWriter&) = delete;
  SQLCSVFileWriter& operator=(const SQLCSVFileWriter&) = delete;

  // False with a message when the file exists or cannot be made.
  bool Create(const QString& file, QString& message);
  // Writes into the staged writer's open staging file instead of a file of its own; Finish
  // flushes and closes it there.
  void Begin(Files::StagedWriter& target);
  // Appends the bytes (a line's end is the caller's).
  void Write(const QByteArray& bytes);
  // One CSV line: the text in UTF-8 and CR LF.
  void WriteCSVLine(const QString& line) { WriteCSVLineBytes(line.toUtf8()); }
  void WriteCSVLineBytes(const QByteArray& line);
  // A line built in place: cells (quoted where needed) and the commas between them, then CR LF.
  void AppendCell(QByteArrayView value);
  void AppendComma() { mBuffer.push_back(','); }
  // Ends the line; one left empty is written as a record of one empty cell ("").
  void EndLine();
  // Writes out the buffer, flushes to disk and closes; raises when a write fell short. Without
  // waiting, the flush is only started: the caller syncs the file later (SyncFile), so writing
  // the next file overlaps with this one reaching the disk.
  void Finish(bool wait = true);
  // Waits until a file written earlier is on stable storage; errno tells why it is not.
  static bool SyncFile(const QString& file);
  // Closes without raising (clean-up paths).
  void Abandon();
  quint64 ByteCount() const { return mTotal + quint64(mBuffer.size()); }
  bool IsOpen() const { return mFd >= 0 || mTarget; }

 private:
  void Flush();

  int mFd = -1;
  Files::StagedWriter* mTarget = nullptr;
  quint64 mTotal = 0;  // bytes handed to the file
  quint64 mWritten = 0;
  std::string mBuffer;  // appends are plain copies
  size_t mLineStart = 0;  // where the line being built starts in the buffer
};
