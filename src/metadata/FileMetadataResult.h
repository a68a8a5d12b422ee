#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class SmartFolderItemBRV;

// One result of the file metadata service: the metadata read's snapshot, the icon action's, the
// resolve action's, or one that holds only "Error". Each member carries its key's name; an empty
// optional is a key the result does not hold. Made on a worker, read on the main thread once
// the worker has ended.
struct FileMetadataResult {
  std::optional<bool> Exists;
  std::optional<bool> IsFolder;
  std::optional<double> Pixels;
  std::optional<QString> Path;
  std::optional<QString> Key;
  std::optional<QString> Name;
  std::optional<QString> DisplayName;
  std::optional<std::shared_ptr<SmartFolderItemBRV>> Smart;
  std::optional<QString> BookmarkXML;
  std::optional<QString> Kind;
  std::optional<QString> Identity;  // of a resolve result too: the file's dev:ino when found
  std::optional<QString> Fingerprint;
  std::optional<QByteArray> IconPNG;
  std::optional<QString> IconKey;
  std::optional<QString> IconError;
  std::optional<QString> Error;
  std::optional<QString> ScopeError;
  std::optional<QString> File;  // the resolve result's file item

  bool ExistsValue() const { return Exists.value_or(false); }
  QString ErrorValue() const { return Error.value_or(QString()); }
};

using SnapshotPtr = std::shared_ptr<FileMetadataResult>;
using MetadataSnapshot = FileMetadataResult;
using IconSnapshot = FileMetadataResult;
using ResolveSnapshot = FileMetadataResult;
