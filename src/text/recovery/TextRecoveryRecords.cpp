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

#include "core/IOException.h"
#include "files/PosixFile.h"
#include "files/SaveTestSeam.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileDescriptor.h"
#include "text/TextFileIO.h"
#include "platform/PlatformSHA256.h"
#include "text/recovery/TextRecoveryLook.h"
#include "text/recovery/TextRecoveryRecordText.h"

namespace TextRecoveryIO {

namespace {

const QString kPathUnverified =
    QStringLiteral("The recovery record's path could not be verified. It was preserved.");
const QString kUnsafe = QStringLiteral("A recovery record is missing, inaccessible, or not a safe regular file.");
const QString kChangedReading = QStringLiteral("A recovery record changed while reading.");
const QString kDamaged = QStringLiteral("A recovery record has an unknown or damaged format. It was preserved.");
const QString kReadIncomplete = QStringLiteral("The file could not be read completely. Try again or choose Save As.");

// The whole record file, read through one descriptor that never follows a link and never waits
// on a FIFO, and that is proven to be the file whose identity was taken by path.
QByteArray ReadRecordBytes(const QString& path, const QString& identity,
                           const TextIOCancelTokenRef& token) {
  TextFileDescriptor descriptor;
  descriptor.Adopt(::open(PosixFile::Encode(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!descriptor.IsOpen())
    throw IOException(QStringLiteral("The recovery record could not be opened. ") +
                          TextFileDescriptor::SystemMessage(errno),
                      errno);
  const ItemLook held = LookAt(descriptor.Fd(), QByteArray(), false);
  if (!held.Exists || !S_ISREG(held.Mode) || held.Links != 1 || held.Owner != ::geteuid() ||
      !identity.endsWith(QLatin1Char(':') + held.ObjectText()))
    throw IOException(kChangedReading);
  if (held.Size > kRecordLimit)
    throw IOException(QStringLiteral("This recovery record exceeds the 96 MB limit and was preserved."));
  QByteArray bytes;
  if (TextFileIO::Cancelled(token)) return bytes;
  bytes.resize(qsizetype(held.Size));
  qint64 position = 0;
  while (position < held.Size) {
    if (TextFileIO::Cancelled(token)) return QByteArray();
    const qint64 count = std::min<qint64>(TextFileIO::kChunkSize, held.Size - position);
    if (descriptor.ReadFully(bytes.data() + position, count) != count) throw IOException(kReadIncomplete);
    position += count;
  }
  if (TextFileIO::Cancelled(token)) return QByteArray();
  if (LookAt(descriptor.Fd(), QByteArray(), false).Size != held.Size)
    throw IOException(QStringLiteral("The file changed while it was being read. Try again."));
  return bytes;
}

// One JSON value as the validation sees it: strings as QString ("Text" kept as its raw UTF-8
// bytes, which spares a wide copy of the largest field), numbers as double, Booleans as bool.
// Arrays, objects and null become values of no accepted type.
QVariant ValueOf(const QString& key, simdjson::dom::element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::STRING: {
      const std::string_view text = element.get_string().value_unsafe();
      if (key == QLatin1String("Text")) return QByteArray(text.data(), qsizetype(text.size()));
      return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    case simdjson::dom::element_type::INT64:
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

bool IsHex(const QString& text, qsizetype length) {
  if (text.size() != length) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F'))) return false;
  }
  return true;
}

bool ValidRecord(Dictionary* record, const QString& id) {
  if (!record || !RecordText::ValidFields(*record, id)) return false;
  const QByteArray text = RecordText::Utf8Of(record->Value(QStringLiteral("Text")));
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding |
                                                          QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return false;
  const QByteArray bytes = *decoded;
  if (double(bytes.size()) != record->Value(QStringLiteral("TextBytes")).toDouble()) return false;
  if (!simdjson::validate_utf8(bytes.constData(), size_t(bytes.size()))) return false;
  if (bytes.toBase64() != text) return false;
  if (PlatformSHA256::HexOf(bytes) != record->Value(QStringLiteral("TextSHA256")).toString()) return false;
  record->SetValue(QStringLiteral("DecodedText"), QString::fromUtf8(bytes));
  return true;
}

QString RecordFile(const Dictionary& request, const QString& id) {
  if (!IsHex(id, 32)) return {};
  const QString path = request.Value(QStringLiteral("Root")).toString() + QLatin1Char('/') + id +
                       QString::fromLatin1(kRecordExtension);
  if (CleanPath(path) != path) return {};
  return path;
}

Dictionary ReadRecord(const Dictionary& request, const QString& id, bool& ok) {
  ok = false;
  const TextIOCancelTokenRef token = TokenOf(request);
  const QString path = RecordFile(request, id);
  if (path.isEmpty()) throw IOException(kPathUnverified);
  const QString identity = SafeIdentity(path, false, false);
  if (identity.isEmpty()) throw IOException(kUnsafe);
  const QByteArray bytes = ReadRecordBytes(path, identity, token);
  if (TextFileIO::Cancelled(token)) return {};
  SaveTestSeam::Reach("recovery.read.after-bytes");
  if (SafeIdentity(path, false, false) != identity) throw IOException(kChangedReading);
  if (!simdjson::validate_utf8(bytes.constData(), size_t(bytes.size())))
    throw IOException(QStringLiteral("A recovery record contains invalid text. It was preserved."));
  Dictionary record;
  if (!ParseRecord(bytes, record) || !ValidRecord(&record, id)) throw IOException(kDamaged);
  record.SetValue(QStringLiteral("FileIdentity"), identity);
  record.SetValue(QStringLiteral("Fingerprint"), PlatformSHA256::HexOf(bytes));
  ok = true;
  return record;
}

Dictionary Metadata(const Dictionary& record) {
  Dictionary entry;
  for (const char* key : {"ID", "Revision", "When", "Title", "SourcePath", "TextBytes", "Fingerprint",
                          "FileIdentity"}) {
    const QString name = QString::fromLatin1(key);
    if (record.HasKey(name)) entry.SetValue(name, record.Value(name));
  }
  return entry;
}

bool MatchesExpected(const Dictionary* record, const Dictionary& request) {
  if (!record || !request.HasKey(QStringLiteral("Expected"))) return false;
  const Dictionary expected = request.Value(QStringLiteral("Expected")).value<Dictionary>();
  if (expected.Value(QStringLiteral("Fingerprint")).toString() !=
      record->Value(QStringLiteral("Fingerprint")).toString())
    return false;
  return expected.Value(QStringLiteral("FileIdentity")).toString() ==
         record->Value(QStringLiteral("FileIdentity")).toString();
}

void ScanRecords(const Dictionary& request, Dictionary& result) {
  const TextIOCancelTokenRef token = TokenOf(request);
  const QString root = request.Value(QStringLiteral("Root")).toString();
  const int folderFd =
      ::open(PosixFile::Encode(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* folder = folderFd >= 0 ? ::fdopendir(folderFd) : nullptr;
  if (!folder) {
    const int error = errno;
    if (folderFd >= 0) ::close(folderFd);
    throw IOException(QStringLiteral("The recovery folder could not be listed. Existing recovery files were preserved. ") +
                          TextFileDescriptor::SystemMessage(error),
                      error);
  }
  QVariantList records;
  qint64 issues = 0;
  const QString extension = QString::fromLatin1(kRecordExtension);
  try {
    while (!TextFileIO::Cancelled(token)) {
      errno = 0;
      const dirent* entry = ::readdir(folder);
      if (!entry) break;
      const QString name = PosixFile::Decode(QByteArray(entry->d_name));
      if (name.size() != 39 || !name.endsWith(extension) || !IsHex(name.left(32), 32)) continue;
      SaveTestSeam::Reach("recovery.scan.record");
      try {
        bool ok = false;
        const Dictionary record = ReadRecord(request, name.left(32), ok);
        if (ok) records.append(Metadata(record).ToVariant());
      } catch (const std::exception&) {
        ++issues;
      }
    }
  } catch (...) {
    ::closedir(folder);
    throw;
  }
  ::closedir(folder);
  if (TextFileIO::Cancelled(token) || !OwnsStore(request)) return;
  result.SetValue(QStringLiteral("Records"), records);
  result.SetValue(QStringLiteral("Issues"), issues);
}

}  // namespace TextRecoveryIO
