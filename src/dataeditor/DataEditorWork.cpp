#include "dataeditor/DataEditorWork.h"

#include "core/CancelToken.h"
#include "dataeditor/DataEditorTestSeam.h"
#include "files/FileBytesIO.h"
#include "files/FileSnapshot.h"
#include "files/FolderItemExtensionSaveLeftovers.h"

#include <QObject>

#include <future>

#include "core/IOException.h"
#include "core/WorkerJob.h"

namespace {

[[noreturn]] void Give(const QString& message) { throw IOException(message); }

const QString kUnavailable = QStringLiteral("The selected file is unavailable.");
const QString kChangedOnDisk = QStringLiteral("The file changed on disk. Use Save As to save a separate copy.");

}  // namespace

namespace DataEditorWork {

Files::FileSnapshot Stamp(const QString& file) {
  if (file.isEmpty()) Give(kUnavailable);
  return Files::FileSnapshot::Of(file, true);
}

void RunDataRequest(const DataEditorRequest& request, DataEditorResult& result) {
  const QString& file = request.File;
  const CancelTokenRef& token = request.Token;
  if (CancelToken::Cancelled(token)) return;
  // The name is proved once, by the first look; the later looks are at the same name.
  const Files::FileSnapshot stampBefore = Stamp(file);
  DataEditorTestSeam::AfterStamp(request);

  if (request.Opening) {
    if (!request.Import && (!stampBefore.Exists() || stampBefore.IsFolder())) Give(kUnavailable);
    const QByteArray bytes =
        FileBytesIO::ReadBytes(file, static_cast<quint64>(FileBytesIO::kByteLimit),
                               [&token] { return CancelToken::Cancelled(token); },
                               request.Import ? QStringLiteral("This file is too large to be handled by norvalk.")
                                              : QStringLiteral("The editor can open files up to 100 MB."));
    if (CancelToken::Cancelled(token)) return;
    if (!Files::FileSnapshot::Of(file, true).SameContentState(stampBefore))
      Give(QStringLiteral("The file changed while it was being opened. Try opening it again."));
    if (request.Plist) {
      QString refusal;
      PropertyListRoot root = request.Codec ? request.Codec->ParseExplained(bytes, refusal) : nullptr;
      if (!root) Give(refusal.isEmpty() ? QStringLiteral("This file is not a valid property list.") : refusal);
      result.Root = std::move(root);
      result.Binary = bytes.startsWith("bplist00");
    } else {
      result.Data = bytes.isNull() ? QByteArray("") : bytes;
    }
    result.Stamp = stampBefore.WithHex(FileBytesIO::SignatureOf(bytes));
    return;
  }

  // A change of mode, owner or names alone moves only the change time, and is no reason to
  // refuse the save.
  if (request.ExpectedStamp && !request.ExpectedStamp->SameContentState(stampBefore)) Give(kChangedOnDisk);
  std::optional<QByteArray> output;
  if (request.Plist) {
    if (request.Codec && request.Root) output = request.Codec->Encode(request.Root, request.Binary);
  } else {
    output = request.Data;
  }
  if (CancelToken::Cancelled(token)) return;
  if (!output) Give(QStringLiteral("The document could not be encoded."));
  // The output's hash runs beside the pass over the file on disk: two hashes of up to 100 MB
  // in the time of one.
  const QByteArray outBytes = *output;
  std::future<QString> outHash =
      std::async(std::launch::async, [outBytes] { return FileBytesIO::SignatureOf(outBytes); });
  // The file as it stood while hashed: when settled, the write proves it unchanged by its state,
  // not a second read.
  FileBytesIO::Measured before;
  try {
    // What a save cut short left beside the file goes first: its clean-up is no outside change.
    FolderItemExtension::SettleSaveLeftovers(file);
    before = FileBytesIO::Measure(file, [&token] { return CancelToken::Cancelled(token); });
  } catch (...) {
    outHash.wait();
    throw;
  }
  const QString outSignature = outHash.get();
  // A look after the hash shows whether the file moved since the first.
  const Files::FileSnapshot stampHashed = Files::FileSnapshot::Of(file, true);
  if (CancelToken::Cancelled(token)) return;
  // A missing file or a folder was measured without a hex: it differs from any baseline's.
  if (request.ExpectedStamp && !request.ExpectedStamp->Hex().isEmpty() &&
      request.ExpectedStamp->Hex() != before.File.Hex())
    Give(kChangedOnDisk);
  if (!stampHashed.SameContentState(stampBefore))
    Give(QStringLiteral("The file changed while it was being saved. Try saving again."));

  FileBytesIO::WriteRequest write;
  write.File = file;
  write.Output = *output;
  write.OutputSignature = outSignature;
  write.Before = before;
  write.Cancelled = [token] { return CancelToken::Cancelled(token); };
  FileBytesIO::WriteResult written;
  FileBytesIO::WriteBytes(write, written);
  result.Saved = written.Saved;
  if (!written.Error.isEmpty()) result.Error = written.Error;
  if (*result.Saved) {
    result.Stamp = Files::FileSnapshot::Of(file, true).WithHex(outSignature);
  }
}

DataEditorResult ProcessDataWork(const std::shared_ptr<const DataEditorRequest>& request) {
  DataEditorResult result;
  try {
    if (request) RunDataRequest(*request, result);
  } catch (const RuntimeException& error) {
    result.Error = error.Message();
  } catch (const std::exception& error) {
    result.Error = QString::fromUtf8(error.what());
  } catch (...) {
    result.Error = QStringLiteral("An unexpected error occurred.");
  }
  return result;
}

void Start(std::shared_ptr<const DataEditorRequest> request, QObject* context,
           std::function<void(DataEditorResult)> done) {
  auto job = WorkerJob<DataEditorResult>::Start(0, [request = std::move(request)]() mutable {
    DataEditorResult result = ProcessDataWork(request);
    // The worker lets go of the request first, so the bytes have no second owner once the
    // window keeps them.
    request.reset();
    return result;
  });
  WorkerThread::PollJob(std::move(job), context, kPollMilliseconds, [done = std::move(done)](std::optional<DataEditorResult> result) {
    if (done) done(result ? std::move(*result) : DataEditorResult());
  });
}

}  // namespace DataEditorWork
