// Record files: their format, reading one, scanning the store, and the catalog metadata.

#include "text/recovery/TextRecoveryIO.h"

#include <simdjson.h>

#include <QSet>

#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Base64.h"
#include "core/IOException.h"
#include "core/ItemIdentityText.h"
#include "files/stage/PosixFile.h"
#include "files/stage/SaveTestSeam.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileDescriptor.h"
#include "text/TextFileIO.h"
#include "files/stage/PlatformSHA256.h"
#include "text/recovery/TextRecoveryLook.h"
#include "text/recovery/TextRecoveryRecordText.h"

namespace TextRecoveryIO {

namespace {

// Reads recovery record files, proves them genuine and lists the store. A read takes the file's
// identity by path, pulls the bytes through one descriptor matched to that identity, and compares
// the path's identity again before the bytes count. They then pass a UTF-8 check, the JSON parse
// and the field and text validation, and come out as a Dictionary. Failures are thrown, while a
// cancelled read returns with its ok flag false. The scan runs this read on each record name and
// sorts the results by whether the source file already holds the text.
const QString kPathUnverified =
    QStringLiteral("The recovery record's path could not be verified. It was preserved.");
const QString kUnsafe = QStringLiteral("A recovery record is missing, inaccessible, or not a safe regular file.");
const QString kChangedReading = QStringLiteral("A recovery record changed while reading.");
const QString kDamaged = QStringLiteral("A recovery record has an unknown or damaged format. It was preserved.");

// The record file, read through one descriptor that never follows a link and never waits on a
// FIFO, and that is proven to be the file whose identity was taken by path: into whole and through
// digest. False when the token was found cancelled.
bool ReadRecordFile(const QString& path, const QString& identity, const TextIOCancelTokenRef& token,
                    QByteArray* whole, PlatformSHA256* digest) {
  TextFileDescriptor descriptor;
  descriptor.Adopt(::open(PosixFile::Encode(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!descriptor.IsOpen())
    throw IOException(QStringLiteral("The recovery record could not be opened. ") +
                          TextFileDescriptor::SystemMessage(errno),
                      errno);
  const ItemLook held = LookAt(descriptor.Fd(), QByteArray(), false);
  // The path may have been given another file between the identity lookup and the open. The
  // identity text is rebuilt here from the cleaned path and the open file, the same way
  // SafeIdentity builds it, so the two compare equal only for the same object.
  if (!held.Exists || !S_ISREG(held.Mode) || held.Links != 1 || held.Owner != ::geteuid() ||
      identity != ItemIdentityText(CleanPath(path), held.Identity))
    throw IOException(kChangedReading);
  // Checked before the read, so an oversized file is refused without loading it. A file of exactly
  // the limit still passes.
  if (held.Size > kRecordLimit)
    throw IOException(QStringLiteral("This recovery record exceeds the 96 MB limit and was preserved."));
  return TextFileIO::ReadPieces(descriptor, held.Size, token, whole, digest);
}

// One JSON value as the validation sees it: strings as QString ("Text" kept as its raw UTF-8
// bytes, which spares a wide copy of the largest field), numbers as double, Booleans as bool.
// Arrays, objects and null become values of no accepted type.
QVariant ValueOf(const QString& key, simdjson::dom::element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::STRING: {
      const std::string_view text = element.get_string().value_unsafe();
      // The bytes are copied out of the parser's own memory, which is gone once ParseRecord
      // returns.
      if (key == QLatin1String("Text")) return QByteArray(text.data(), qsizetype(text.size()));
      return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    case simdjson::dom::element_type::INT64:
      // A double holds whole numbers exactly up to 2^53; beyond that they round, so
      // 9007199254740993 arrives as 9007199254740992.
      return double(element.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
      return double(element.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
      return element.get_double().value_unsafe();
    case simdjson::dom::element_type::BOOL:
      return element.get_bool().value_unsafe();
    case simdjson::dom::element_type::NULL_VALUE:
      return QVariant();
    default:
      return QVariant(QVariantList());
  }
}

// The parsed object; false when the text is JSON but no object, or an object with a key twice.
// Malformed JSON raises the reader's own message.
bool ParseRecord(const QByteArray& bytes, Dictionary& record) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // The last argument lets simdjson copy the input into a buffer with the padding it needs, which
  // a QByteArray does not promise. The parser owns the memory behind root and must outlive the
  // loop below.
  const auto error = parser.parse(bytes.constData(), size_t(bytes.size()), true).get(root);
  if (error)
    throw IOException(QStringLiteral("The recovery record is not valid JSON: ") +
                      QString::fromUtf8(simdjson::error_message(error)));
  simdjson::dom::object object;
  if (root.get_object().get(object)) return false;
  QSet<QString> seen;
  for (const auto field : object) {
    const QString key = QString::fromUtf8(field.key.data(), qsizetype(field.key.size()));
    if (seen.contains(key)) return false;
    seen.insert(key);
    record.SetValue(key, ValueOf(key, field.value));
  }
  return true;
}

}  // namespace

// Only upper-case digits pass: "0A" is accepted for length 2, "0a" is not. An ID therefore has one
// spelling and one file name.
bool IsHex(const QString& text, qsizetype length) {
  if (text.size() != length) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F'))) return false;
  }
  return true;
}

// Checks run from the fields inward, since the later lookups count on values of the right type.
// The record is altered only after the last check, so a refused one is left as it came.
bool ValidRecord(Dictionary* record, const QString& id, bool decode) {
  if (!record || !RecordText::ValidFields(*record, id)) return false;
  // Only the canonical form decodes, so the bytes encode back to exactly this text.
  QByteArray bytes;
  if (!Base64::DecodeCanonical(RecordText::Utf8Of(record->Value(QStringLiteral("Text"))), bytes)) return false;
  // The count is of decoded bytes: a "Text" of "aGk=" gives two bytes, so "TextBytes" must be 2.
  // JSON numbers arrive as double, hence the comparison in that type.
  if (double(bytes.size()) != record->Value(QStringLiteral("TextBytes")).toDouble()) return false;
  // QString::fromUtf8 would quietly put replacement characters in place of malformed bytes, and
  // the restored text would differ from the one the digest covers.
  if (!simdjson::validate_utf8(bytes.constData(), size_t(bytes.size()))) return false;
  if (PlatformSHA256::HexOf(bytes) != record->Value(QStringLiteral("TextSHA256")).toString()) return false;
  if (decode) record->SetValue(QStringLiteral("DecodedText"), QString::fromUtf8(bytes));
  return true;
}

// Gives an empty path for an ID that is not 32 upper-case hex digits. As such an ID holds no slash
// or dot, the file named is always directly inside Root.
QString RecordFile(const TextRecoveryWork::StoreStep& request, const QString& id) {
  if (!IsHex(id, 32)) return {};
  const QString path = request.Root + QLatin1Char('/') + id +
                       QString::fromLatin1(kRecordExtension);
  if (CleanPath(path) != path) return {};
  return path;
}

namespace {

// The record file for id, read safely into whole and through digest, with its identity taken
// before the read; ok false when cancelled.
void SafeRecordRead(const TextRecoveryWork::StoreStep& request, const QString& id, QString& identity,
                    QByteArray* whole, PlatformSHA256* digest, bool& ok) {
  // Cleared first, so that neither a throw nor an early return leaves an old true behind. Callers
  // can tell three ends apart: an exception for failure, false for cancellation, true for a
  // finished read.
  ok = false;
  const TextIOCancelTokenRef& token = request.Token;
  const QString path = RecordFile(request, id);
  if (path.isEmpty()) throw IOException(kPathUnverified);
  identity = SafeIdentity(path, false, false);
  if (identity.isEmpty()) throw IOException(kUnsafe);
  if (!ReadRecordFile(path, identity, token, whole, digest) || TextFileIO::Cancelled(token)) return;
  SaveTestSeam::Reach("recovery.read.after-bytes");
  // A file put in the record's place during the read shows up as another identity, and the bytes
  // already read are then thrown away.
  if (SafeIdentity(path, false, false) != identity) throw IOException(kChangedReading);
  ok = true;
}

}  // namespace

Dictionary RecordFromBytes(const QByteArray& bytes, const QString& id, bool decode) {
  if (!simdjson::validate_utf8(bytes.constData(), size_t(bytes.size())))
    throw IOException(QStringLiteral("A recovery record contains invalid text. It was preserved."));
  Dictionary record;
  // ParseRecord must succeed before ValidRecord looks at the fields. Malformed JSON leaves through
  // ParseRecord's own exception; wrong structure or values end in the general message.
  if (!ParseRecord(bytes, record) || !ValidRecord(&record, id, decode)) throw IOException(kDamaged);
  return record;
}

Dictionary ReadRecord(const TextRecoveryWork::StoreStep& request, const QString& id, bool& ok, bool decode) {
  QString identity;
  QByteArray bytes;
  SafeRecordRead(request, id, identity, &bytes, nullptr, ok);
  if (!ok) return {};
  // SafeRecordRead has set ok, but validation can still throw. Clearing it keeps true for the
  // moment when a complete record is returned.
  ok = false;
  Dictionary record = RecordFromBytes(bytes, id, decode);
  record.SetValue(QStringLiteral("FileIdentity"), identity);
  // The fingerprint covers the whole file, unlike "TextSHA256", which covers the decoded text
  // alone. A changed title alters the first and not the second.
  record.SetValue(QStringLiteral("Fingerprint"), PlatformSHA256::HexOf(bytes));
  ok = true;
  return record;
}

// Hashes the file without parsing it, so even a damaged record has a state. The two keys returned
// are those MatchesExpected compares.
Dictionary RecordState(const TextRecoveryWork::StoreStep& request, const QString& id, bool& ok) {
  QString identity;
  PlatformSHA256 digest;
  SafeRecordRead(request, id, identity, nullptr, &digest, ok);
  if (!ok) return {};
  return Dictionary{{QStringLiteral("FileIdentity"), identity}, {QStringLiteral("Fingerprint"), digest.FinishHex()}};
}

// A matching record is not parsed again, and the result then has only the two state keys. On a
// mismatch, or with nothing expected, the full read validates the file and throws if it is
// damaged, so callers should rely on no more than the identity and fingerprint.
Dictionary CheckedRecordState(const TextRecoveryWork::StoreStep& request, const std::optional<Dictionary>& expected,
                              const QString& id, bool& ok) {
  const Dictionary state = RecordState(request, id, ok);
  if (!ok || MatchesExpected(&state, expected)) return state;
  return ReadRecord(request, id, ok, false);
}

// Leaves the text out, so a list of entries stays small. The fingerprint and identity go along
// because a later step can pass the entry back as its expected state.
Dictionary Metadata(const Dictionary& record) {
  Dictionary entry;
  for (const char* key : {"ID", "Revision", "When", "Title", "SourcePath", "TextBytes", "Fingerprint",
                          "FileIdentity"}) {
    const QString name = QString::fromLatin1(key);
    if (record.HasKey(name)) entry.SetValue(name, record.Value(name));
  }
  return entry;
}

// Both parts must agree: the fingerprint catches a file rewritten in place, the identity a
// different file with the same bytes. With no expected state the answer is false.
bool MatchesExpected(const Dictionary* record, const std::optional<Dictionary>& expected) {
  if (!record || !expected) return false;
  if (expected->Value(QStringLiteral("Fingerprint")).toString() !=
      record->Value(QStringLiteral("Fingerprint")).toString())
    return false;
  return expected->Value(QStringLiteral("FileIdentity")).toString() ==
         record->Value(QStringLiteral("FileIdentity")).toString();
}

// Needs a record read with decoding on, as it encodes "DecodedText" again the way a save would.
// Every doubt, from a missing path to a failed encoding or read, answers false, which keeps the
// record among those to recover.
bool FileHoldsText(const Dictionary& record, const TextIOCancelTokenRef& token) {
  const QString path = record.Value(QStringLiteral("SourcePath")).toString();
  if (path.isEmpty()) return false;
  const QString ending = record.Value(QStringLiteral("LineEnding")).toString();
  const QString lineEnding = ending == QLatin1String("CRLF") ? QStringLiteral("\r\n")
                             : ending == QLatin1String("CR") ? QStringLiteral("\r")
                                                             : QStringLiteral("\n");
  QByteArray output;
  if (!TextFileIO::EncodeForSave(record.Value(QStringLiteral("DecodedText")).toString(), lineEnding,
                                 qint64(record.Value(QStringLiteral("Encoding")).toDouble()),
                                 record.Value(QStringLiteral("BOM")).toBool(), output))
    return false;
  // Only a file of the same length is read.
  const ItemLook look = LookAt(AT_FDCWD, PosixFile::Encode(path), true);
  // In a single-byte encoding without a BOM, "a\nb" saved with CRLF takes 4 bytes, so a 3-byte
  // source file is ruled out here without being read.
  if (!look.Exists || !S_ISREG(look.Mode) || look.Size != output.size()) return false;
  try {
    return TextFileIO::Signature(path, token) == TextFileIO::SignatureOf(output);
  } catch (const std::exception&) {
    return false;
  }
}

void ScanRecords(const TextRecoveryWork::Scan& request, TextRecoveryWork::ScanResult& result) {
  const TextIOCancelTokenRef& token = request.Token;
  const QString& root = request.Root;
  const int folderFd =
      ::open(PosixFile::Encode(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* folder = folderFd >= 0 ? ::fdopendir(folderFd) : nullptr;
  if (!folder) {
    // Kept before the close below, which may overwrite errno.
    const int error = errno;
    if (folderFd >= 0) ::close(folderFd);
    throw IOException(QStringLiteral("The recovery folder could not be listed. Existing recovery files were preserved. ") +
                          TextFileDescriptor::SystemMessage(error),
                      error);
  }
  QList<Dictionary> records;
  QList<Dictionary> saved;
  qint64 issues = 0;
  const QString extension = QString::fromLatin1(kRecordExtension);
  try {
    while (!TextFileIO::Cancelled(token)) {
      errno = 0;
      const dirent* entry = ::readdir(folder);
      if (!entry) break;
      const QString name = PosixFile::Decode(QByteArray(entry->d_name));
      // A 32-digit ID leaves seven characters for the extension, 39 in all. The lock file, its
      // stages and other names are passed over and not counted as issues.
      if (name.size() != 39 || !name.endsWith(extension) || !IsHex(name.left(32), 32)) continue;
      SaveTestSeam::Reach("recovery.scan.record");
      // One unreadable record adds to the count and the listing goes on. A read that was cancelled
      // raises nothing and enters neither list.
      try {
        bool ok = false;
        const Dictionary record = ReadRecord(request, name.left(32), ok);
        if (ok) (FileHoldsText(record, token) ? saved : records).append(Metadata(record));
      } catch (const std::exception&) {
        ++issues;
      }
    }
  } catch (...) {
    ::closedir(folder);
    throw;
  }
  ::closedir(folder);
  // Results are handed over only for a full scan of a store still held. Otherwise Records stays
  // unset, which differs from the empty list that an empty store gives.
  if (TextFileIO::Cancelled(token) || !OwnsStore(request)) return;
  result.Records = std::move(records);
  result.Saved = std::move(saved);
  result.Issues = issues;
}

}  // namespace TextRecoveryIO
