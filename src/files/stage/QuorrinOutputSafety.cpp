#include "files/stage/QuorrinOutputSafety.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IOException.h"
#include "core/InvalidArgumentException.h"
#include "files/stage/FolderItemExtensionStage.h"
#include "files/stage/PosixFile.h"

namespace QuorrinOutputSafety {

QString FileIdentityContents(const QString& file) {
  if (file.isEmpty()) return {};
  const PosixFile::Status status = PosixFile::StatusOf(FolderItemExtension::NativePath(file), true);
  if (!status.Exists) {
    if (status.Error == ENOENT || status.Error == ENOTDIR) return {};
    throw IOException(PosixFile::ErrorText(status.Error), status.Error);
  }
  if (S_ISDIR(status.Mode)) return {};
  return status.Identity;
}

QString FileIdentity(const QString& file) {
  try {
    return FileIdentityContents(file);
  } catch (...) {
    return {};
  }
}

StagedItem StageIdentity(const QString& file) {
  try {
    const QString path = FolderItemExtension::NativePath(file);
    if (path.isEmpty()) return {};
    const PosixFile::Status item = PosixFile::StatusOf(path, false);
    if (!item.Exists || S_ISDIR(item.Mode) || S_ISLNK(item.Mode)) return {};
    const QString identity = FileIdentity(path);
    if (identity.isEmpty()) return {};
    // The item read by name must still be the one looked at, or a link slipped in between.
    if (identity != item.Identity) return {};
    return StagedItem{path, identity};
  } catch (...) {
    return {};
  }
}

void RemoveOwnedFile(const QString& file, const StagedItem& expected) {
  if (file.isEmpty() || expected.IsEmpty()) return;
  if (StageIdentity(file) == expected)
    ::unlink(PosixFile::Encode(FolderItemExtension::NativePath(file)).constData());
}

// ---- Reading a file the user chose ----------------------------------------------------------

namespace {

// What the accessor finds for one read; lives for one call.
struct CoordinatedReadState {
  const SelectedFileReader* reader = nullptr;
  Dictionary* request = nullptr;
  bool entered = false;
  std::exception_ptr error;
};

// The accessor: nothing it raises leaves it, so the outcome is sorted out in one place.
void ReadCoordinatedFile(const QString& file, CoordinatedReadState& state) {
  try {
    if (file.isEmpty()) throw IOException(QStringLiteral("The system did not return a readable file."));
    state.entered = true;
    (*state.reader)(file, *state.request);
  } catch (...) {
    state.error = std::current_exception();
  }
}

}  // namespace

void ReadSelectedFile(const QString& file, const SelectedFileReader& reader, Dictionary& request) {
  if (file.isEmpty() || !reader) throw InvalidArgumentException(QString());
  CoordinatedReadState state;
  state.reader = &reader;
  state.request = &request;

  // There is no coordination service here; the access check stands in for it: the item must
  // open without blocking and be a regular file, or the accessor is handed nothing.
  QString systemError;
  QString granted;
  {
    const QString path = FolderItemExtension::NativePath(file);
    PosixFile::Descriptor fd(
        ::open(PosixFile::Encode(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsOpen()) {
      systemError = PosixFile::ErrorText(errno);
    } else if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
      granted = path;
    }
  }
  if (systemError.isEmpty()) ReadCoordinatedFile(granted, state);

  if (state.error) std::rethrow_exception(state.error);
  if (!systemError.isEmpty()) throw IOException(systemError, 0);
  if (!state.entered) throw IOException(QStringLiteral("The system did not grant access to the file."));
}

bool ReadRegularFile(const QString& file, QByteArray& bytes, QString& message, bool refuseLinks) {
  bytes.clear();
  message.clear();
  const QString path = FolderItemExtension::NativePath(file);
  if (path.isEmpty()) {
    message = QStringLiteral("The chosen file cannot be read.");
    return false;
  }
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  if (refuseLinks) flags |= O_NOFOLLOW;
  PosixFile::Descriptor fd(::open(PosixFile::Encode(path).constData(), flags));
  if (!fd.IsOpen()) {
    message = PosixFile::ErrorText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    message = PosixFile::ErrorText(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    message = QStringLiteral("The chosen item is not a regular file.");
    return false;
  }
  // Back to blocking reads now that it is known to be a plain file.
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  QByteArray content;
  content.reserve(static_cast<qsizetype>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      message = PosixFile::ErrorText(errno);
      return false;
    }
    if (got == 0) break;
    content.append(buffer, got);
  }
  bytes = content;
  return true;
}

}  // namespace QuorrinOutputSafety
