#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "files/ui/FolderDialogOptionsBRV.h"

// One kind of file the dialogs and drop targets offer.
struct FileType {
  QString Name;
  QString Extensions;  // ".a;.b", leading dots, ";" between
  QString MacType;
  QString MacCreator;
  QString MIMEType;
  bool Imported = true;
  QString ConformsTo;
  QString UTI;

  // The extensions without dots, lower case, in order.
  QStringList ExtensionList() const;
  DialogFileType ToDialogType() const;
};

// The application's seven shared file types. Built once at process start; before that every
// getter returns null.
namespace CoreFileTypes {

void _Initialize();

const FileType* EveryFile();
const FileType* SQLiteDatabase();
const FileType* XMLFile();
const FileType* JSONFile();
const FileType* PlainText();
const FileType* HexData();
const FileType* PlistFile();

}  // namespace CoreFileTypes
