#include "text/TextFileIO.h"

#include "files/FileBytesIO.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"

namespace TextFileIO {

void SetOutputStageFactory(OutputStageLeaseFactory factory) { FileBytesIO::SetOutputStageFactory(std::move(factory)); }

void WriteText(const TextIO::Write& request, const TextIOCancelTokenRef& token, TextIO::WriteResult& result) {
  // The edits go out only once they can be recovered, should the write be cut short; a record
  // that takes too long does not hold the save up.
  if (request.Hold) request.Hold->Wait([&token] { return Cancelled(token); }, TextSaveHold::kWaitMilliseconds);
  FileBytesIO::WriteRequest write;
  write.File = request.File;
  write.Output = request.Output;
  write.OutputSignature = request.OutputSignature;
  write.Before = request.Before;
  write.Cancelled = [token] { return Cancelled(token); };
  FileBytesIO::WriteResult written;
  FileBytesIO::WriteBytes(write, written);
  result.Saved = written.Saved;
  if (!written.Error.isEmpty()) result.Error = written.Error;
}

}  // namespace TextFileIO
