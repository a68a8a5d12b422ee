#pragma once

#include <QByteArray>
#include <QString>

// Telling files apart by what they are rather than by their names, removing only a file still
// known as one's own, and reading the whole of a file the user chose. Keeps no state.
namespace QuorrinOutputSafety {

// The item's identity as PosixFile::Status gives it ("dev:ino", and ":" with the birth time where
// the file system records one), links in its path followed; empty for a missing item or a folder.
QString FileIdentity(const QString& file);
// As FileIdentity, but lets the system's errors (other than a missing item) through as
// IOException.
QString FileIdentityContents(const QString& file);
// A file or folder its writer made and knows by where it lies and what it is: the path
// (NativePath) and the identity there. A rename changes it, where the identity stays.
struct StagedItem {
  QString Path;
  QString Identity;

  bool IsEmpty() const { return Identity.isEmpty(); }
  bool operator==(const StagedItem& other) const = default;
};
// The stage identity of the file; empty for a missing item, a folder or a symbolic link.
StagedItem StageIdentity(const QString& file);
// Deletes file only while its stage identity is still expected; never reports.
void RemoveOwnedFile(const QString& file, const StagedItem& expected);

// The whole of a regular file. Opens without blocking (a FIFO must not hang the reader) and,
// with refuseLinks, refuses a symbolic link at the path itself.
bool ReadRegularFile(const QString& file, QByteArray& bytes, QString& message,
                     bool refuseLinks = false);

}  // namespace QuorrinOutputSafety
