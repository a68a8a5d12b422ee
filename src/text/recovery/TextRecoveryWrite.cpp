// Writing and deleting records, and the worker's dispatcher.

#include "text/recovery/TextRecoveryIO.h"

#include <cerrno>
#include <exception>
#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Base64.h"
#include "core/IOException.h"
#include "files/stage/NativeOutputStageLease.h"
#include "files/stage/PosixFile.h"
#include "files/SaveProcedure.h"
#include "files/stage/SaveTestSeam.h"
#include "text/TextFileDescriptor.h"
#include "text/TextFileIO.h"
#include "files/stage/PlatformSHA256.h"
#include "text/recovery/TextRecoveryLook.h"
#include "text/recovery/TextRecoveryRecordText.h"

namespace TextRecoveryIO {

namespace {

using TextRecoveryWork::WriteRefusal;

QString ExceptionText(const std::exception& error) { return RuntimeException::MessageOf(error); }

bool Exists(const QString& path) {
  return LookAt(AT_FDCWD, PosixFile::Encode(path), false).Exists;
}

}  // namespace

// Returns the whole record, or an empty array with the reason in refusal. A built record starts
// with a brace, so emptiness alone tells WriteRecord that the content was refused. textBytes may
// be null; it is set once all the text is converted, even if the finished record then proves too
// large.
QByteArray BuildRecordJSON(const TextRecoveryWork::Write& request, QString& refusal, qint64* textBytes) {
  refusal.clear();
  const QString tooLong =
      QStringLiteral("This document exceeds the 64 MB recovery limit. Save it to keep a copy of your edits.");
  const QString& text = request.Text;
  // UTF-8 takes at least one byte per UTF-16 unit.
  if (text.size() > kTextLimit) {
    refusal = tooLong;
    return {};
  }
  Dictionary record{{QStringLiteral("ID"), request.ID},
                    {QStringLiteral("Revision"), request.Revision},
                    {QStringLiteral("When"), request.When},
                    {QStringLiteral("Title"), request.Title},
                    {QStringLiteral("SourcePath"), request.SourcePath},
                    {QStringLiteral("LoadedSignature"), request.LoadedSignature},
                    {QStringLiteral("Encoding"), request.Encoding},
                    {QStringLiteral("LineEnding"), request.LineEnding},
                    {QStringLiteral("BOM"), request.BOM}};
  record.SetValue(QStringLiteral("Format"), QString::fromLatin1(kFormat));
  record.SetValue(QStringLiteral("Version"), 1);
  // The text's three fields are right by construction and are written below.
  record.SetValue(QStringLiteral("Text"), QByteArray());
  record.SetValue(QStringLiteral("TextBytes"), 0);
  record.SetValue(QStringLiteral("TextSHA256"), QString());
  // The snapshot's fields are copied as given; a record its reader refuses must never replace a
  // readable one, so the same rules are applied here first.
  if (!RecordText::ValidFields(record, request.ID)) {
    refusal = QStringLiteral("This document's settings cannot be kept in a recovery record. The previous "
                             "recovery copy was preserved.");
    return {};
  }
  QByteArray json;
  // This spares regrowth and is no bound. Base64 turns three bytes into four characters, so 3,000
  // ASCII characters reserve 4,000, and a title or path unit may need six as a JSON escape. Text
  // with multibyte characters can outgrow it.
  json.reserve(text.size() / 3 * 4 + 4096 + request.Title.size() * 6 + request.SourcePath.size() * 6);
  json.append('{');
  for (qsizetype i = 0; i < record.Count(); ++i) {
    const QString& key = record.Key(i);
    // The loop relies on the dictionary keeping insertion order. A field set after Text above
    // would be missing from the JSON, so new fields belong before it.
    if (key == QLatin1String("Text")) break;  // "Text", "TextBytes" and "TextSHA256" come last
    if (i > 0) json.append(',');
    json.append('"').append(key.toUtf8()).append("\":");
    RecordText::AppendJSONValue(json, record.ValueAt(i));
  }
  json.append(",\"Text\":\"");
  // The text is converted, hashed and encoded a piece at a time while the piece is in the cache;
  // the Base64 alphabet needs no escaping.
  PlatformSHA256 digest;
  qint64 utf8Size = 0;
  QByteArray pending;
  constexpr qsizetype kPiece = 1 << 20;
  for (qsizetype position = 0; position < text.size();) {
    qsizetype length = std::min(kPiece, text.size() - position);
    // Some characters take two UTF-16 units, and converting the halves in separate pieces would
    // lose them. If the unit at index 1,048,575 is a high surrogate with more text after it, the
    // first piece takes 1,048,575 units and the pair opens the next one. At the end of the text
    // nothing is held back, so the loop still advances.
    if (position + length < text.size() && text.at(position + length - 1).isHighSurrogate()) --length;
    const QByteArray piece = QStringView(text).mid(position, length).toUtf8();
    position += length;
    utf8Size += piece.size();
    // The early test counts UTF-16 units, but one unit can become three bytes, as the euro sign
    // does. The running total stops the work once the real size passes the limit.
    if (utf8Size > kTextLimit) {
      refusal = tooLong;
      return {};
    }
    digest.Add(piece);
    pending.append(piece);
    // Base64 works in groups of three bytes, and a group cut short would put padding in the middle
    // of the value. A first piece of 1,048,576 ASCII bytes encodes 1,048,575 and leaves one byte
    // to go before the next piece.
    const qsizetype whole = pending.size() / 3 * 3;
    Base64::Append(json, QByteArray::fromRawData(pending.constData(), whole));
    pending.remove(0, whole);
  }
  Base64::Append(json, pending);
  if (textBytes) *textBytes = utf8Size;
  json.append("\",\"TextBytes\":").append(QByteArray::number(utf8Size));
  // This digest covers the UTF-8 text before Base64, while the fingerprint in WriteRecord is taken
  // over the finished JSON.
  json.append(",\"TextSHA256\":\"").append(digest.FinishHex().toLatin1()).append("\"}");
  if (json.size() > kRecordLimit) {
    refusal = QStringLiteral("This document's recovery record is too large. Save it to keep a copy of your edits.");
    return {};
  }
  return json;
}

// Checks the record on disk against Expected, builds the JSON, stages it, checks the disk again
// and publishes. Each early return leaves Committed untouched and, except on cancellation, puts a
// message in result. Refusal separates trouble with the existing file from trouble with the
// content.
void WriteRecord(const TextRecoveryWork::Write& request, TextRecoveryWork::WriteResult& result) {
  const TextIOCancelTokenRef& token = request.Token;
  const QString& id = request.ID;
  const QString recordFile = RecordFile(request, id);
  if (recordFile.isEmpty()) {
    result.Error = QStringLiteral("The recovery snapshot's path could not be verified.");
    return;
  }
  QString oldIdentity;
  QString oldFingerprint;
  if (Exists(recordFile)) {
    bool ok = false;
    Dictionary old;
    try {
      old = CheckedRecordState(request, request.Expected, id, ok);
    } catch (...) {
      // Work turns the exception into an error text but sets no refusal, so the kind has to be
      // noted before the exception goes on.
      result.Refusal = WriteRefusal::File;
      throw;
    }
    if (!ok || !MatchesExpected(&old, request.Expected)) {
      if (ok) result.Refusal = WriteRefusal::File;
      result.Error = QStringLiteral("A recovery record changed before updating. The previous record was preserved.");
      return;
    }
    // The second check before publishing compares against these two values. They stay empty when
    // no record existed, and an empty oldIdentity later selects creating over replacing.
    oldIdentity = old.Value(QStringLiteral("FileIdentity")).toString();
    oldFingerprint = old.Value(QStringLiteral("Fingerprint")).toString();
  } else if (request.Expected) {
    result.Refusal = WriteRefusal::File;
    result.Error = QStringLiteral("A recovery record was moved or removed. Recovery has preserved your open text.");
    return;
  }
  if (TextFileIO::Cancelled(token)) return;
  QString refusal;
  qint64 textBytes = 0;
  const QByteArray json = BuildRecordJSON(request, refusal, &textBytes);
  if (json.isEmpty()) {
    result.Refusal = WriteRefusal::Content;
    result.Error = refusal;
    return;
  }
  // The digest of the record is taken beside the staged write, which waits on the disk.
  auto hashing = std::async(std::launch::async, [&json] { return PlatformSHA256::HexOf(json); });
  QString jsonHash;
  SaveTestSeam::Reach("recovery.write.after-check");

  auto lease = std::make_unique<NativeOutputStageLease>();
  lease->SetExactMode(0600);
  const QString notWritten = QStringLiteral("The temporary output could not be written. ");
  const QString incomplete = QStringLiteral("The temporary output changed or was not completely written.");
  Files::SaveWords words;
  words.NotStaged = [&notWritten](Files::StagedWriter::Failure failure, int error) {
    switch (failure) {
      case Files::StagedWriter::Failure::NoStagingFile:
        return QStringLiteral("A recovery snapshot could not be staged.");
      case Files::StagedWriter::Failure::NotVerified:
        return QStringLiteral("The temporary output identity could not be verified.");
      default:
        return notWritten + PosixFile::ErrorText(error);
    }
  };
  words.NotWritten = [&notWritten](int error) { return notWritten + PosixFile::ErrorText(error); };
  words.ChangedBeforeCheck = incomplete;
  words.Incomplete = incomplete;
  words.NotVerified = QStringLiteral("The recovery snapshot could not be verified.");
  words.NotOpened = [](int error) {
    return QStringLiteral("The staged recovery record could not be opened. ") + TextFileDescriptor::SystemMessage(error);
  };
  words.NotRead = QStringLiteral("The file could not be read completely. Try again or choose Save As.");
  words.ChangedInCheck = QStringLiteral("The file changed while it was being read. Try again.");
  // A snapshot cut short is not the one hashed.
  words.CancelledInCheck = words.NotVerified;

  Files::SavePlan plan;
  plan.Destination = recordFile;
  plan.Mode = 0600;
  plan.Stage = std::move(lease);
  plan.Produce = [&json](Files::StagedWriter& writer) { return writer.Append(json); };
  plan.Check = Files::StagingCheck::Signature;
  plan.Size = json.size();
  plan.Signature = [&] {
    // get waits for the hashing thread, rethrows what it threw and works once per future, so
    // Signature must not be called twice. The value is kept in jsonHash, which becomes the
    // Fingerprint of the returned metadata.
    jsonHash = hashing.get();
    return jsonHash;
  };
  plan.Replace = !oldIdentity.isEmpty();
  // The publish flushes the record: a flush beside its checks gains nothing for bytes this few.
  plan.Flush = Files::SaveFlush::AtPublish;
  plan.Cancelled = [&token] { return TextFileIO::Cancelled(token); };
  plan.BeforeStaging = [&request](QString&) { return OwnsStore(request); };
  // The record may have changed while the new one was being staged, so its state is checked again
  // before it is replaced. Ownership is tested last, since nothing may be published into a store
  // that is no longer held.
  plan.BeforePublish = [&](QString& refusal) {
    SaveTestSeam::Reach("recovery.write.before-recheck");
    bool unchanged = false;
    if (!oldIdentity.isEmpty()) {
      bool ok = false;
      Dictionary again;
      try {
        // The old record matched the expected state, so the same check proves it unchanged.
        again = CheckedRecordState(request, request.Expected, id, ok);
      } catch (const std::exception& error) {
        result.Refusal = WriteRefusal::File;
        refusal = ExceptionText(error);
        return false;
      }
      // Both values are needed: the identity tells whether this is still the same file, the
      // fingerprint whether its content is the same. An edit in place could keep the first, and an
      // identical copy could keep the second.
      unchanged = ok && again.Value(QStringLiteral("FileIdentity")).toString() == oldIdentity &&
                  again.Value(QStringLiteral("Fingerprint")).toString() == oldFingerprint;
    } else {
      unchanged = !Exists(recordFile);
    }
    if (!unchanged) {
      result.Refusal = WriteRefusal::File;
      refusal = QStringLiteral("A recovery record changed during the snapshot. The previous record was preserved.");
      return false;
    }
    SaveTestSeam::Reach("recovery.write.before-publish");
    return OwnsStore(request);
  };

  const Files::SaveOutcome outcome = Files::RunSave(plan, words);
  QString errorText = outcome.Error;
  const bool published = outcome.Saved;
  if (published) {
    Dictionary record{{QStringLiteral("ID"), id},
                      {QStringLiteral("Revision"), request.Revision},
                      {QStringLiteral("When"), request.When},
                      {QStringLiteral("Title"), request.Title},
                      {QStringLiteral("SourcePath"), request.SourcePath},
                      {QStringLiteral("TextBytes"), double(textBytes)}};
    // The identity is read anew from the published file. If it cannot be read, the write still
    // counts as committed, but the result carries no metadata.
    const QString identity = SafeIdentity(RecordFile(request, id), false, false);
    record.SetValue(QStringLiteral("FileIdentity"), identity);
    record.SetValue(QStringLiteral("Fingerprint"), jsonHash);
    if (!identity.isEmpty()) result.Metadata = Metadata(record);
  }
  result.Committed = published;
  // A failure without a text of its own gets a general one, while a cancelled write is given none
  // here.
  if (!published && errorText.isEmpty() && !TextFileIO::Cancelled(token))
    errorText = QStringLiteral("The recovery snapshot could not be completed. The previous recovery copy was preserved.");
  if (!errorText.isEmpty()) result.Error = errorText;
}

// Removes the record only if it is still the one the caller expected. A file already gone counts
// as deleted, so repeating a deletion succeeds. A failed unlink leaves as an exception, which Work
// turns into text.
void DeleteRecord(const TextRecoveryWork::Delete& request, TextRecoveryWork::DeleteResult& result) {
  const QString& id = request.ID;
  const QString recordFile = RecordFile(request, id);
  const QString changed = QStringLiteral("The recovery record changed before discarding. It was preserved.");
  if (recordFile.isEmpty()) {
    result.Error = QStringLiteral("The recovery record's path could not be verified. It was preserved.");
    return;
  }
  if (!Exists(recordFile)) {
    result.Deleted = true;
    return;
  }
  bool ok = false;
  const Dictionary record = CheckedRecordState(request, request.Expected, id, ok);
  if (!ok || !MatchesExpected(&record, request.Expected)) {
    result.Error = changed;
    return;
  }
  const TextIOCancelTokenRef& token = request.Token;
  SaveTestSeam::Reach("recovery.delete.before-remove");
  if (!TextFileIO::Cancelled(token) && OwnsStore(request)) {
    // unlink removes by name, so the identity is read again just before it. A file put under this
    // name since the check has another identity and is kept.
    const QString identity = SafeIdentity(recordFile, false, false);
    if (!identity.isEmpty() && identity == record.Value(QStringLiteral("FileIdentity")).toString()) {
      if (::unlink(PosixFile::Encode(recordFile).constData()) != 0)
        throw IOException(QStringLiteral("The recovery record could not be removed. ") +
                              TextFileDescriptor::SystemMessage(errno),
                          errno);
      result.Deleted = true;
    }
  }
  if (!result.Deleted && !TextFileIO::Cancelled(token)) result.Error = changed;
}

namespace {

void ReadRecordFor(const TextRecoveryWork::Read& request, TextRecoveryWork::ReadResult& result) {
  bool ok = false;
  Dictionary record = ReadRecord(request, request.ID, ok);
  if (!ok) return;
  if (MatchesExpected(&record, request.Expected))
    result.Record = std::move(record);
  else
    result.Error = QStringLiteral("This recovery record changed. Open Recover again to refresh the list.");
}

// The step of each request after the store was found still held; a request without one does not
// compile.
struct StoreStepRunner {
  void operator()(const TextRecoveryWork::Scan& request, TextRecoveryWork::ScanResult& result) const {
    ScanRecords(request, result);
  }
  void operator()(const TextRecoveryWork::Write& request, TextRecoveryWork::WriteResult& result) const {
    WriteRecord(request, result);
  }
  void operator()(const TextRecoveryWork::Delete& request, TextRecoveryWork::DeleteResult& result) const {
    DeleteRecord(request, result);
  }
  void operator()(const TextRecoveryWork::Read& request, TextRecoveryWork::ReadResult& result) const {
    ReadRecordFor(request, result);
  }
};

}  // namespace

// Runs one request and answers with the Result type that belongs to it. A step may throw: the
// caller still gets a reply with its Generation and whatever the step had filled in before.
TextRecoveryWork::Reply Work(const TextRecoveryWork::Request& request) {
  return std::visit(
      [](const auto& step) -> TextRecoveryWork::Reply {
        using Step = std::decay_t<decltype(step)>;
        typename Step::Result result;
        result.Generation = step.Generation;
        const TextIOCancelTokenRef& token = step.Token;
        try {
          // Init comes first because no store is held yet that could be checked, and it runs even
          // when already cancelled. if constexpr also keeps StoreStepRunner, which has no overload
          // for Init, from being compiled for it.
          if constexpr (std::is_same_v<Step, TextRecoveryWork::Init>) {
            InitializeStore(step, result);
          } else if (TextFileIO::Cancelled(token)) {
            // nothing runs
          } else if (!OwnsStore(step)) {
            result.StoreLost = true;
            result.Error = QStringLiteral("The recovery folder or its lock changed. Recovery has paused; "
                                          "existing files were preserved.");
          } else {
            StoreStepRunner{}(step, result);
          }
        } catch (const std::exception& error) {
          result.Error = ExceptionText(error);
        } catch (...) {
          result.Error = QStringLiteral("Recovery failed unexpectedly.");
        }
        // The token is read after the step, so a write can come back both committed and cancelled.
        result.Cancelled = TextFileIO::Cancelled(token);
        if constexpr (std::is_same_v<Step, TextRecoveryWork::Init>) {
          // A start that failed or was cancelled must not keep the lock. Resetting FD keeps the
          // released descriptor out of the reply.
          if (result.FD && (result.Cancelled || result.Error)) {
            ReleaseLock(*result.FD);
            result.FD.reset();
          }
        }
        return result;
      },
      request);
}

}  // namespace TextRecoveryIO
