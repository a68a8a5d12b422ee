#include <cstdio>
#include <sys/stat.h>

#include "files/FileBookmarkProvider.h"
#include "files/FolderItemExtension.h"
#include "files/stage/PosixFile.h"
#include "files/SmartFolderItemBRV.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/MetadataInternal.h"
#include "platform/MimeKindCache.h"
#include "prefs/CorePreferences.h"

namespace AsyncFileMetadata {
namespace {

// Decimal digits of value written at out; returns the end.
char* PutDecimal(char* out, quint64 value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// The time text written at out; returns the end. At most 31 characters.
char* PutTime(char* out, qint64 seconds, qint64 nanoseconds) {
  // The pair is seconds + nanoseconds / 10^9 with 0 <= nanoseconds < 10^9, also before 1970.
  seconds += nanoseconds / 1000000000;
  nanoseconds %= 1000000000;
  if (nanoseconds < 0) {
    nanoseconds += 1000000000;
    --seconds;
  }
  const bool negative = seconds < 0;
  const quint64 whole =
      negative ? static_cast<quint64>(-(seconds + 1)) + (nanoseconds == 0 ? 1 : 0) : static_cast<quint64>(seconds);
  qint64 fraction = negative && nanoseconds != 0 ? 1000000000 - nanoseconds : nanoseconds;
  if (negative) *out++ = '-';
  out = PutDecimal(out, whole);
  *out++ = '.';
  for (int digit = 8; digit >= 0; --digit) {
    out[digit] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return out + 9;
}


using Internal::DevIno;
using Internal::MessageOf;

// Identifiers, length and both times, all from one look at the item (a folder has no length).
QString FingerprintOf(const PosixFile::Status& status, bool withLength) {
  char text[160];
  char* at = PutDecimal(text, static_cast<quint64>(status.Device));
  *at++ = ':';
  at = PutDecimal(at, static_cast<quint64>(status.Inode));
  *at++ = ':';
  if (withLength) {
    at = PutDecimal(at, static_cast<quint64>(status.Size));
    *at++ = ':';
  }
  at = PutTime(at, status.ModifiedSeconds, status.ModifiedNanoseconds);
  *at++ = ':';
  at = PutTime(at, status.ChangedSeconds, status.ChangedNanoseconds);
  return QString::fromLatin1(text, at - text);
}

// The last name of a native (clean, absolute) path.
QString NameOf(const QString& path) {
  if (path == QLatin1String("/")) return {};
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// For a native path.
std::shared_ptr<SmartFolderItemBRV> ReferenceFor(const QString& item) {
  // Filled field by field: the reference's own methods are not for worker threads.
  auto reference = std::make_shared<SmartFolderItemBRV>();
  reference->LocatePath = item;
  reference->LocateURLPath = SmartFolderItemBRV::URLPathOf(reference->LocatePath);
  reference->LocateShellPath = SmartFolderItemBRV::ShellPathOf(reference->LocatePath);
  reference->BackupFileName = NameOf(item);
  QByteArray data;
  FileBookmarkProvider::Error error;
  if (FileBookmarkProvider::Current()->Create(reference->LocatePath, data, error)) reference->LocateMacBookmarkData = data;
  return reference;
}

}  // namespace

QString TimeText(qint64 seconds, qint64 nanoseconds) {
  char text[40];
  const char* end = PutTime(text, seconds, nanoseconds);
  return QString::fromLatin1(text, end - text);
}

QString FileFingerprint(const QString& file) {
  RequireWorker();
  try {
    if (file.isEmpty() || !FolderItemExtension::Exists(file) || FolderItemExtension::IsFolder(file)) return {};
    const PosixFile::Status status = PosixFile::StatusOf(FolderItemExtension::NativePath(file), true);
    if (!status.Exists || S_ISDIR(status.Mode)) return {};
    return FingerprintOf(status, true);
  } catch (...) {
    return {};
  }
}

SnapshotPtr ReadKnownFile(const QString& file, qint64 pixels, const PosixFile::Status* known) {
  RequireWorker();
  auto snapshot = std::make_shared<MetadataSnapshot>();
  snapshot->Exists = false;
  snapshot->IsFolder = false;
  snapshot->Pixels = LimitedPixels(pixels);
  try {
    if (file.isEmpty()) {
      snapshot->Error = QStringLiteral("The file is unavailable.");
      return snapshot;
    }
    // Found items are native already; anything else is made so.
    const QString path = known ? file : FolderItemExtension::NativePath(file);
    snapshot->Path = path;
    snapshot->Key = PathKey(path);
    snapshot->Name = NameOf(path);
    snapshot->DisplayName = *snapshot->Name;
    // One look gives existence, the folder flag, the identity and the fingerprint alike.
    const PosixFile::Status status = known ? *known : PosixFile::StatusOf(path, true);
    if (!status.Exists) {
      snapshot->Error = QStringLiteral("The file is missing or cannot be accessed.");
      return snapshot;
    }
    const bool folder = S_ISDIR(status.Mode);
    snapshot->Exists = true;
    snapshot->IsFolder = folder;
    snapshot->DisplayName = *snapshot->Name;
    const auto reference = ReferenceFor(path);
    snapshot->Smart = reference;
    snapshot->BookmarkXML = XMLForSmart(reference.get());
    const QString kind = MimeKindCache::KindOf(*snapshot->Name, folder).Description;
    snapshot->Kind = !kind.isEmpty() ? kind : folder ? QStringLiteral("Folder") : QStringLiteral("File");
    const QString identity = DevIno(status);
    snapshot->Identity = identity;
    snapshot->Fingerprint = FingerprintOf(status, !folder);
    if (pixels > 0) {
      try {
        if (const std::optional<QByteArray> png = ReadIconPNG(path, pixels)) {
          snapshot->IconPNG = *png;
          snapshot->IconKey = QString::fromLatin1(CorePreferences::SystemSHA256(*png).toHex().toUpper());
        }
      } catch (const std::exception& error) {
        snapshot->IconError = MessageOf(error);
      }
    }
  } catch (const std::exception& error) {
    snapshot->Error = QStringLiteral("The file metadata could not be read. ") + MessageOf(error);
  }
  return snapshot;
}

SnapshotPtr ReadSource(const QString& path, const QString& referenceText, qint64 pixels) {
  RequireWorker();
  QString wanted = path;
  FileScope scope;
  SnapshotPtr result;
  try {
    const auto reference = SmartFromXML(referenceText);
    if (wanted.isEmpty()) wanted = reference->LocatePath;
    QByteArray renewed;
    std::optional<PosixFile::Status> look;
    const QString found = ResolveFileBookmark(wanted, reference->LocateMacBookmarkData, scope, renewed, &look);
    // The look belongs to whichever form gave the file: a path the system walked is read as it
    // found it, never cleaned as text.
    const QString file = LegacyFallback(found, reference.get(), &look);
    result = ReadKnownFile(file, pixels, look ? &*look : nullptr);
    if (result->ExistsValue() && result->Smart && *result->Smart) {
      SmartFolderItemBRV& smart = **result->Smart;
      const QByteArray before = smart.LocateMacBookmarkData;
      if (!renewed.isEmpty()) smart.LocateMacBookmarkData = renewed;
      if (smart.LocateMacBookmarkData.isEmpty()) smart.LocateMacBookmarkData = reference->LocateMacBookmarkData;
      // The read wrote the text already; it is written again only when the bookmark changed.
      if (smart.LocateMacBookmarkData != before || !result->BookmarkXML) result->BookmarkXML = XMLForSmart(&smart);
    }
  } catch (const std::exception& error) {
    result = std::make_shared<MetadataSnapshot>();
    result->Error = QStringLiteral("The file could not be resolved. ") + MessageOf(error);
    result->Exists = false;
  }
  try {
    ReleaseFileScope(scope);
  } catch (const std::exception& error) {
    if (!result) result = std::make_shared<MetadataSnapshot>();
    result->ScopeError = MessageOf(error);
  }
  if (!result) result = std::make_shared<MetadataSnapshot>();
  if (!result->Path) result->Path = wanted;
  if (!result->Key) result->Key = PathKey(wanted);
  return result;
}

}  // namespace AsyncFileMetadata
