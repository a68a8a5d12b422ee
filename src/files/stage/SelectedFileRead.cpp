#include "files/stage/SelectedFileRead.h"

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

}  // namespace QuorrinOutputSafety
