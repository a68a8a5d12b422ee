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
#include "files/LeaseOutputStage.h"
#include "files/NativeOutputStageLease.h"
#include "files/PosixFile.h"
#include "files/StagedWriter.h"
#include "files/SaveTestSeam.h"
#include "text/TextFileDescriptor.h"
#include "text/TextFileIO.h"
#include "platform/PlatformSHA256.h"
#include "text/recovery/TextRecoveryLook.h"
#include "text/recovery/TextRecoveryRecordText.h"

namespace TextRecoveryIO {

namespace {

const QString kError = QStringLiteral("Error");
// Why a WRITE was refused, for the service: "File" when the file at the record path stands in
// the way (a new record under a fresh ID is the way out), "Content" when this revision can never
// be written (too large, or fields its reader would refuse).
const QString kRefusal = QStringLiteral("Refusal");

QString ExceptionText(const std::exception& error) { return RuntimeException::MessageOf(error); }

QVariant Required(const Dictionary& request, const char* key) {
  const QString name = QString::fromLatin1(key);
  if (!request.HasKey(name))
    throw RuntimeException(QStringLiteral("The recovery request lacks \"") + name + QStringLiteral("\"."));
  return request.Value(name);
}

bool Exists(const QString& path) {
  return LookAt(AT_FDCWD, PosixFile::Encode(path), false).Exists;
}

// The digest of the staging file as read back, in the read's pieces, without holding a second
// copy of the record; empty when the token was found cancelled.
QString StagedDigest(const QString& staging, const TextIOCancelTokenRef& token) {
  TextFileDescriptor descriptor;
  descriptor.Adopt(TextFileDescriptor::OpenForReading(staging));
  if (!descriptor.IsOpen())
    throw IOException(QStringLiteral("The staged recovery record could not be opened. ") +
                      TextFileDescriptor::SystemMessage(errno));
  const ItemLook look = LookAt(descriptor.Fd(), QByteArray(), false);
  if (!look.Exists || !S_ISREG(look.Mode)) throw IOException(QStringLiteral("The recovery snapshot could not be verified."));
  if (look.Size > kRecordLimit) throw IOException(QStringLiteral("The staged recovery record exceeded its size limit."));
  PlatformSHA256 digest;
  if (!TextFileIO::ReadPieces(descriptor, look.Size, token, nullptr, &digest)) return {};
  return digest.FinishHex();
}

}  // namespace

TextIOCancelTokenRef TokenOf(const Dictionary& request) {
  return request.Value(QStringLiteral("Token")).value<TextIOCancelTokenRef>();
}

QByteArray BuildRecordJSON(const Dictionary& request, QString& refusal, qint64* textBytes) {
  refusal.clear();
  const QString tooLong =
      QStringLiteral("This document exceeds the 64 MB recovery limit. Save it to keep a copy of your edits.");
  const QString text = Required(request, "Text").toString();
  // UTF-8 takes at least one byte per UTF-16 unit.
  if (text.size() > kTextLimit) {
    refusal = tooLong;
    return {};
  }
  Dictionary record;
  for (const char* key : {"ID", "Revision", "When", "Title", "SourcePath", "LoadedSignature", "Encoding",
                          "LineEnding", "BOM"})
    record.SetValue(QString::fromLatin1(key), Required(request, key));
  record.SetValue(QStringLiteral("Format"), QString::fromLatin1(kFormat));
  record.SetValue(QStringLiteral("Version"), 1);
  // The text's three fields are right by construction and are written below.
  record.SetValue(QStringLiteral("Text"), QByteArray());
  record.SetValue(QStringLiteral("TextBytes"), 0);
  record.SetValue(QStringLiteral("TextSHA256"), QString());
  // The snapshot's fields are copied as given; a record its reader refuses must never replace a
  // readable one, so the same rules are applied here first.
  if (!RecordText::ValidFields(record, request.Value(QStringLiteral("ID")).toString())) {
    refusal = QStringLiteral("This document's settings cannot be kept in a recovery record. The previous "
                             "recovery copy was preserved.");
    return {};
  }
  QByteArray json;
  json.reserve(text.size() / 3 * 4 + 4096 + record.Value(QStringLiteral("Title")).toString().size() * 6 +
               record.Value(QStringLiteral("SourcePath")).toString().size() * 6);
  json.append('{');
  for (qsizetype i = 0; i < record.Count(); ++i) {
    const QString& key = record.Key(i);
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
    if (position + length < text.size() && text.at(position + length - 1).isHighSurrogate()) --length;
    const QByteArray piece = QStringView(text).mid(position, length).toUtf8();
    position += length;
    utf8Size += piece.size();
    if (utf8Size > kTextLimit) {
      refusal = tooLong;
      return {};
    }
    digest.Add(piece);
    pending.append(piece);
    const qsizetype whole = pending.size() / 3 * 3;
    Base64::Append(json, QByteArray::fromRawData(pending.constData(), whole));
    pending.remove(0, whole);
  }
  Base64::Append(json, pending);
  if (textBytes) *textBytes = utf8Size;
  json.append("\",\"TextBytes\":").append(QByteArray::number(utf8Size));
  json.append(",\"TextSHA256\":\"").append(digest.FinishHex().toLatin1()).append("\"}");
  if (json.size() > kRecordLimit) {
    refusal = QStringLiteral("This document's recovery record is too large. Save it to keep a copy of your edits.");
    return {};
  }
  return json;
}

void WriteRecord(const Dictionary& request, Dictionary& result) {
  const TextIOCancelTokenRef token = TokenOf(request);
  const QString id = Required(request, "ID").toString();
  const QString recordFile = RecordFile(request, id);
  if (recordFile.isEmpty()) {
    result.SetValue(kError, QStringLiteral("The recovery snapshot's path could not be verified."));
    return;
  }
  QString oldIdentity;
  QString oldFingerprint;
  if (Exists(recordFile)) {
    bool ok = false;
    Dictionary old;
    try {
      old = CheckedRecordState(request, id, ok);
    } catch (...) {
      result.SetValue(kRefusal, QStringLiteral("File"));
      throw;
    }
    if (!ok || !MatchesExpected(&old, request)) {
      if (ok) result.SetValue(kRefusal, QStringLiteral("File"));
      result.SetValue(kError, QStringLiteral("A recovery record changed before updating. The previous record was preserved."));
      return;
    }
    oldIdentity = old.Value(QStringLiteral("FileIdentity")).toString();
    oldFingerprint = old.Value(QStringLiteral("Fingerprint")).toString();
  } else if (request.HasKey(QStringLiteral("Expected"))) {
    result.SetValue(kRefusal, QStringLiteral("File"));
    result.SetValue(kError, QStringLiteral("A recovery record was moved or removed. Recovery has preserved your open text."));
    return;
  }
  if (TextFileIO::Cancelled(token)) return;
  QString refusal;
  qint64 textBytes = 0;
  const QByteArray json = BuildRecordJSON(request, refusal, &textBytes);
  if (json.isEmpty()) {
    result.SetValue(kRefusal, QStringLiteral("Content"));
    result.SetValue(kError, refusal);
    return;
  }
  // The digest of the record is taken beside the staged write, which waits on the disk.
  auto hashing = std::async(std::launch::async, [&json] { return PlatformSHA256::HexOf(json); });
  QString jsonHash;
  SaveTestSeam::Reach("recovery.write.after-check");

  QString errorText;
  bool published = false;
  auto lease = std::make_unique<NativeOutputStageLease>();
  lease->SetExactMode(0600);
  Files::StagedWriter writer(std::make_unique<LeaseOutputStage>(std::move(lease)));
  try {
    do {
      if (TextFileIO::Cancelled(token) || !OwnsStore(request)) break;
      if (!writer.Open(recordFile, 0600)) {
        const QString failed = QStringLiteral("The temporary output could not be written. ");
        switch (writer.LastFailure()) {
          case Files::StagedWriter::Failure::NoStagingFile:
            errorText = QStringLiteral("A recovery snapshot could not be staged.");
            break;
          case Files::StagedWriter::Failure::NotVerified:
            errorText = QStringLiteral("The temporary output identity could not be verified.");
            break;
          default:
            errorText = failed + PosixFile::ErrorText(writer.Error());
        }
        break;
      }
      const QString& staging = writer.StagingFile();
      if (!writer.Append(json) || !writer.Close()) {
        errorText = QStringLiteral("The temporary output could not be written. ") + PosixFile::ErrorText(writer.Error());
        break;
      }
      if (!writer.Proved() || PosixFile::StatusOf(staging, false).Size != json.size()) {
        errorText = QStringLiteral("The temporary output changed or was not completely written.");
        break;
      }
      if (TextFileIO::Cancelled(token)) break;
      const QString staged = StagedDigest(staging, token);
      jsonHash = hashing.get();
      if (staged != jsonHash) {
        errorText = QStringLiteral("The recovery snapshot could not be verified.");
        break;
      }
      if (TextFileIO::Cancelled(token)) break;
      SaveTestSeam::Reach("recovery.write.before-recheck");
      bool unchanged = false;
      if (!oldIdentity.isEmpty()) {
        bool ok = false;
        Dictionary again;
        try {
          // The old record matched the expected state, so the same check proves it unchanged.
          again = CheckedRecordState(request, id, ok);
        } catch (const std::exception& error) {
          result.SetValue(kRefusal, QStringLiteral("File"));
          errorText = ExceptionText(error);
          break;
        }
        unchanged = ok && again.Value(QStringLiteral("FileIdentity")).toString() == oldIdentity &&
                    again.Value(QStringLiteral("Fingerprint")).toString() == oldFingerprint;
      } else {
        unchanged = !Exists(recordFile);
      }
      if (!unchanged) {
        result.SetValue(kRefusal, QStringLiteral("File"));
        errorText = QStringLiteral("A recovery record changed during the snapshot. The previous record was preserved.");
        break;
      }
      SaveTestSeam::Reach("recovery.write.before-publish");
      if (TextFileIO::Cancelled(token) || !OwnsStore(request) || !writer.Proved()) break;
      published = writer.Publish(recordFile, !oldIdentity.isEmpty(), errorText);
      if (published) {
        Dictionary record;
        record.SetValue(QStringLiteral("ID"), id);
        for (const char* key : {"Revision", "When", "Title", "SourcePath"})
          record.SetValue(QString::fromLatin1(key), request.Value(QString::fromLatin1(key)));
        record.SetValue(QStringLiteral("TextBytes"), double(textBytes));
        const QString identity = SafeIdentity(RecordFile(request, id), false, false);
        record.SetValue(QStringLiteral("FileIdentity"), identity);
        record.SetValue(QStringLiteral("Fingerprint"), jsonHash);
        if (!identity.isEmpty()) result.SetValue(QStringLiteral("Metadata"), Metadata(record).ToVariant());
      }
    } while (false);
  } catch (const std::exception& error) {
    errorText = ExceptionText(error);
  }
  writer.Cleanup();
  result.SetValue(QStringLiteral("Committed"), published);
  if (!published && errorText.isEmpty() && !TextFileIO::Cancelled(token))
    errorText = QStringLiteral("The recovery snapshot could not be completed. The previous recovery copy was preserved.");
  if (!errorText.isEmpty()) result.SetValue(kError, errorText);
}

void DeleteRecord(const Dictionary& request, Dictionary& result) {
  const QString id = Required(request, "ID").toString();
  const QString recordFile = RecordFile(request, id);
  const QString changed = QStringLiteral("The recovery record changed before discarding. It was preserved.");
  if (recordFile.isEmpty()) {
    result.SetValue(kError, QStringLiteral("The recovery record's path could not be verified. It was preserved."));
    return;
  }
  if (!Exists(recordFile)) {
    result.SetValue(QStringLiteral("Deleted"), true);
    return;
  }
  bool ok = false;
  const Dictionary record = CheckedRecordState(request, id, ok);
  if (!ok || !MatchesExpected(&record, request)) {
    result.SetValue(kError, changed);
    return;
  }
  const TextIOCancelTokenRef token = TokenOf(request);
  SaveTestSeam::Reach("recovery.delete.before-remove");
  if (!TextFileIO::Cancelled(token) && OwnsStore(request)) {
    const QString identity = SafeIdentity(recordFile, false, false);
    if (!identity.isEmpty() && identity == record.Value(QStringLiteral("FileIdentity")).toString()) {
      if (::unlink(PosixFile::Encode(recordFile).constData()) != 0)
        throw IOException(QStringLiteral("The recovery record could not be removed. ") +
                              TextFileDescriptor::SystemMessage(errno),
                          errno);
      result.SetValue(QStringLiteral("Deleted"), true);
    }
  }
  if (!result.Value(QStringLiteral("Deleted")).toBool() && !TextFileIO::Cancelled(token))
    result.SetValue(kError, changed);
}

QVariant Work(const QVariant& value) {
  const Dictionary request = value.value<Dictionary>();
  Dictionary result;
  const QString kind = request.Value(QStringLiteral("Kind")).toString();
  result.SetValue(QStringLiteral("Kind"), kind);
  result.SetValue(QStringLiteral("Generation"), request.Value(QStringLiteral("Generation")));
  const TextIOCancelTokenRef token = TokenOf(request);
  try {
    if (kind == QLatin1String("INIT")) {
      InitializeStore(request, result);
    } else if (TextFileIO::Cancelled(token)) {
      // nothing runs
    } else if (!OwnsStore(request)) {
      result.SetValue(QStringLiteral("StoreLost"), true);
      result.SetValue(kError, QStringLiteral("The recovery folder or its lock changed. Recovery has paused; "
                                             "existing files were preserved."));
    } else if (kind == QLatin1String("SCAN")) {
      ScanRecords(request, result);
    } else if (kind == QLatin1String("WRITE")) {
      WriteRecord(request, result);
    } else if (kind == QLatin1String("DELETE")) {
      DeleteRecord(request, result);
    } else if (kind == QLatin1String("READ")) {
      bool ok = false;
      Dictionary record = ReadRecord(request, request.Value(QStringLiteral("ID")).toString(), ok);
      if (ok) {
        if (MatchesExpected(&record, request))
          result.SetValue(QStringLiteral("Record"), record.ToVariant());
        else
          result.SetValue(kError, QStringLiteral("This recovery record changed. Open Recover again to refresh the list."));
      }
    }
  } catch (const std::exception& error) {
    result.SetValue(kError, ExceptionText(error));
  } catch (...) {
    result.SetValue(kError, QStringLiteral("Recovery failed unexpectedly."));
  }
  result.SetValue(QStringLiteral("Cancelled"), TextFileIO::Cancelled(token));
  if (kind == QLatin1String("INIT") && result.HasKey(QStringLiteral("FD")) &&
      (result.Value(QStringLiteral("Cancelled")).toBool() || result.HasKey(kError))) {
    ReleaseLock(result.Value(QStringLiteral("FD")).toInt());
    result.Remove(QStringLiteral("FD"));
  }
  return result.ToVariant();
}

}  // namespace TextRecoveryIO
