/*
 * Wraps the POSIX calls so that callers see whole counts: a call interrupted by a signal is
 * repeated, and a partial one goes on from the bytes already done. The object owns one descriptor.
 * The destructor drops the outcome of its close, so a caller that needs it calls Close first.
 */
#include "text/TextFileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TextFileDescriptor::~TextFileDescriptor() {
  if (mFd >= 0) ::close(mFd);
}

void TextFileDescriptor::Adopt(int fd) {
  if (mFd >= 0) ::close(mFd);
  mFd = fd;
}

int TextFileDescriptor::OpenForReading(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  int fd;
  do {
    fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

qint64 TextFileDescriptor::ReadFully(char* buffer, qint64 count) {
  qint64 done = 0;
  while (done < count) {
    const ssize_t n = ::read(mFd, buffer + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file: the count returned falls short, which ReadPieces turns into an exception.
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool TextFileDescriptor::WriteFully(const char* data, qint64 count) {
  qint64 done = 0;
  while (done < count) {
    const ssize_t n = ::write(mFd, data + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += n;
  }
  return true;
}

bool TextFileDescriptor::Close() {
  if (mFd < 0) return true;
  const int fd = mFd;
  // Cleared before the close, so the destructor cannot close the same number again.
  mFd = -1;
  // After close fails the descriptor is gone all the same; retrying could close another file.
  return ::close(fd) == 0 || errno == EINTR;
}

QString TextFileDescriptor::SystemMessage(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}
