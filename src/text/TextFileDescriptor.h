#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// An open POSIX file descriptor, closed on every way out. Reads and writes finish whole counts
// across interrupted and partial calls.
class TextFileDescriptor {
 public:
  TextFileDescriptor() = default;
  explicit TextFileDescriptor(int fd) : mFd(fd) {}
  ~TextFileDescriptor();
  TextFileDescriptor(const TextFileDescriptor&) = delete;
  TextFileDescriptor& operator=(const TextFileDescriptor&) = delete;

  // Opens path for reading without blocking on a FIFO or device; -1 (errno set) on failure.
  static int OpenForReading(const QString& path);

  // Takes over fd, closing one held before.
  void Adopt(int fd);

  bool IsOpen() const { return mFd >= 0; }
  int Fd() const { return mFd; }

  // Reads up to count bytes into buffer, fewer only at end of file; -1 on a read error.
  qint64 ReadFully(char* buffer, qint64 count);
  // False on a write error (errno set).
  bool WriteFully(const char* data, qint64 count);
  // Closes; False (errno set) when the system reports a failure.
  bool Close();

  // The text of errno for messages meant for the user.
  static QString SystemMessage(int error);

 private:
  int mFd = -1;
};
