#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// A reference to one of the user's files that can be stored as text and turned back into a file
// item in a later run, after the file was moved or renamed. It keeps several descriptions of the
// file and tries them in a fixed order; while it lives it holds the access its bookmark grants.
// Used by one thread at a time.
class SmartFolderItemBRV {
 public:
  QByteArray LocateRelativeData;  // "rel_data": the path relative to the program's folder
  QString LocateURLPath;          // "url_path": a file URL
  QString LocateShellPath;        // "shell_path": the path as a shell takes it
  QString LastFile;               // not stored
  QString BackupFileName;         // "backup_file_name"
  QByteArray LocateMacBookmarkData;  // "mac_bookmark_data"
  QString LocatePath;             // "path": the native path
  bool AccessingBookmark = false;    // not stored
  QString xSavedMacURL;           // not stored: where the bookmark last resolved to

  virtual QString GetXML();
  virtual QString GetFile();
  virtual void UpdateFromFile(const QString& file);
  virtual QString GetFileDisplayName();
  virtual std::shared_ptr<SmartFolderItemBRV> DuplicateMe() const;
  virtual bool GetFileExists();
  virtual QString GetFileKind();
  virtual ~SmartFolderItemBRV();
  virtual void StartAccessing();
  virtual void StopAccessing();
  virtual void ReleaseAccess();

  // From stored reference text; null for empty text.
  static std::shared_ptr<SmartFolderItemBRV> Create(const QString& text);
  // From a file item; null for none.
  static std::shared_ptr<SmartFolderItemBRV> CreateFromFile(const QString& file);

  // The path forms the reference stores, and their way back to a file item (empty when the text
  // is malformed for its form). The shell and URL forms come back as written, ".." and a final
  // "/" included: only the file system can tell what they name when a folder is a link.
  static QString ShellPathOf(const QString& path);
  static QString FileFromShellPath(const QString& shellPath);
  static QString URLPathOf(const QString& path);
  static QString FileFromURLPath(const QString& urlPath);
  static QByteArray RelativeDataOf(const QString& path);
  static QString FileFromRelativeData(const QByteArray& data);
};
