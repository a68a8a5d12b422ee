#include <sys/stat.h>

#include "files/FileBookmarkProvider.h"
#include "files/FolderItemExtension.h"
#include "files/PosixFile.h"
#include "files/SmartFolderItemBRV.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/MetadataInternal.h"
#include "platform/MimeKindCache.h"
#include "prefs/CorePreferences.h"

namespace AsyncFileMetadata {
namespace {

using Internal::MessageOf;

QString DevIno(const PosixFile::Status& status) {
  return QString::number(static_cast<qulonglong>(status.Device)) + QLatin1Char(':') +
         QString::number(static_cast<qulonglong>(status.Inode));
}

// Identifiers, length and both times, all from one look at the item.
QString FingerprintOf(const PosixFile::Status& status) {
  return DevIno(status) + QLatin1Char(':') + QString::number(static_cast<qulonglong>(status.Size)) + QLatin1Char(':') +
         TimeText(status.ModifiedSeconds, status.ModifiedNanoseconds) + QLatin1Char(':') +
         TimeText(status.ChangedSeconds, status.ChangedNanoseconds);
}

std::shared_ptr<SmartFolderItemBRV> ReferenceFor(const QString& item) {
  // Filled field by field: the reference's own methods are not for worker threads.
  auto reference = std::make_shared<SmartFolderItemBRV>();
  reference->LocatePath = FolderItemExtension::NativePath(item);
  reference->LocateURLPath = SmartFolderItemBRV::URLPathOf(reference->LocatePath);
  reference->LocateShellPath = SmartFolderItemBRV::ShellPathOf(reference->LocatePath);
  reference->BackupFileName = FolderItemExtension::Name(item);
  QByteArray data;
  FileBookmarkProvider::Error error;
  if (FileBookmarkProvider::Current()->Create(reference->LocatePath, data, error)) reference->LocateMacBookmarkData = data;
  return reference;
}

}  // namespace

QString TimeText(qint64 seconds, qint64 nanoseconds) {
  // The pair is seconds + nanoseconds / 10^9 with 0 <= nanoseconds < 10^9, also before 1970.
  seconds += nanoseconds / 1000000000;
  nanoseconds %= 1000000000;
  if (nanoseconds < 0) {
    nanoseconds += 1000000000;
    --seconds;
  }
  bool negative = seconds < 0;
  quint64 whole = negative ? static_cast<quint64>(-(seconds + 1)) + (nanoseconds == 0 ? 1 : 0) : static_cast<quint64>(seconds);
  qint64 fraction = negative && nanoseconds != 0 ? 1000000000 - nanoseconds : nanoseconds;
  if (negative && whole == 0 && fraction == 0) negative = false;
  return (negative ? QStringLiteral("-") : QString()) + QString::number(whole) + QLatin1Char('.') +
         QStringLiteral("%1").arg(fraction, 9, 10, QLatin1Char('0'));
}

QString FileFingerprint(const QString& file) {
  RequireWorker();
  try {
    if (file.isEmpty() || !FolderItemExtension::Exists(file) || FolderItemExtension::IsFolder(file)) return {};
    const PosixFile::Status status = PosixFile::StatusOf(FolderItemExtension::NativePath(file), true);
    if (!status.Exists || S_ISDIR(status.Mode)) return {};
    return FingerprintOf(status);
  } catch (...) {
    return {};
  }
}

SnapshotPtr ReadKnownFile(const QString& file, qint64 pixels) {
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
    const QString path = FolderItemExtension::NativePath(file);
    snapshot->Path = path;
    snapshot->Key = PathKey(path);
    snapshot->Name = FolderItemExtension::Name(path);
    snapshot->DisplayName = *snapshot->Name;
    // One look gives existence, the folder flag, the identity and the fingerprint alike.
    const PosixFile::Status status = PosixFile::StatusOf(path, true);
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
    if (folder) {
      snapshot->Fingerprint = identity + QLatin1Char(':') + TimeText(status.ModifiedSeconds, status.ModifiedNanoseconds) +
                              QLatin1Char(':') + TimeText(status.ChangedSeconds, status.ChangedNanoseconds);
    } else {
      snapshot->Fingerprint = FingerprintOf(status);
    }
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
    QString file = ResolveFileBookmark(wanted, reference->LocateMacBookmarkData, scope, renewed);
    file = LegacyFallback(file, reference.get());
    result = ReadKnownFile(file, pixels);
    if (result->ExistsValue() && result->Smart && *result->Smart) {
      SmartFolderItemBRV& smart = **result->Smart;
      if (!renewed.isEmpty()) smart.LocateMacBookmarkData = renewed;
      if (smart.LocateMacBookmarkData.isEmpty()) smart.LocateMacBookmarkData = reference->LocateMacBookmarkData;
      result->BookmarkXML = XMLForSmart(&smart);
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
