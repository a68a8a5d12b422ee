/*
 * Holds one process-wide table of file types, filled by _Initialize and read through the getters.
 * The getters hand out plain pointers into the table, which keeps ownership, so callers must not
 * delete them. _Initialize has to run before the first getter whose result is used. FileType
 * itself turns its extension string into a clean list or a dialog entry.
 */
#include "windows/CoreFileTypes.h"

#include <array>
#include <memory>

namespace {

// These are the table's slots; kCount must stay last, because it gives the array its size.
enum Index { kEvery, kSQLite, kXML, kJSON, kText, kHex, kPlist, kCount };

// The table is a local static, so it exists from the first call on, whatever order other statics
// are built in.
std::array<std::unique_ptr<FileType>, kCount>& Types() {
  static std::array<std::unique_ptr<FileType>, kCount> types;
  return types;
}

std::unique_ptr<FileType> Make(const char* name, const char* extensions, const char* macType,
                               const char* mime, const char* conformsTo, const char* uti) {
  auto type = std::make_unique<FileType>();
  type->Name = QString::fromUtf8(name);
  type->Extensions = QString::fromUtf8(extensions);
  type->MacType = QString::fromUtf8(macType);
  type->MacCreator = QString();
  type->MIMEType = QString::fromUtf8(mime);
  type->Imported = true;
  type->ConformsTo = QString::fromUtf8(conformsTo);
  // A null uti leaves UTI empty, as for the SQLite, XML, JSON and binary types.
  if (uti) type->UTI = QString::fromUtf8(uti);
  return type;
}

}  // namespace

// Turns ".sqlite; .DB;" into "sqlite" and "db": empty pieces are dropped, spaces trimmed and one
// leading dot removed. The ".*" of the all-files type comes out as "*".
QStringList FileType::ExtensionList() const {
  QStringList list;
  for (QString piece : Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    piece = piece.trimmed();
    if (piece.startsWith(QLatin1Char('.'))) piece.remove(0, 1);
    if (!piece.isEmpty()) list.append(piece.toLower());
  }
  return list;
}

DialogFileType FileType::ToDialogType() const { return DialogFileType{Name, Extensions}; }

namespace CoreFileTypes {

void _Initialize() {
  auto& types = Types();
  // A filled first slot stands for the whole table. A repeated call returns here, which keeps the
  // pointers already handed out valid.
  if (types[kEvery]) return;
  types[kEvery] = Make("All Files", ".*", "", "", ", public.data", "public.item");
  types[kSQLite] = Make("SQLite Database", ".sqlite;.sqlite3;.db;.db3", "", "application/x-sqlite3",
                        ", public.data", nullptr);
  types[kXML] = Make("XML File", ".xml", "", "text/xml", ", public.data", nullptr);
  types[kJSON] = Make("JSON File", ".json", "", "application/json", ", public.data", nullptr);
  types[kText] = Make("text/plain",
                      ".txt;.asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.sql",
                      "TEXT", "text/plain", "public.data, public.content", "public.text");
  types[kHex] = Make("Binary File", ".bin", "", "application/octet-stream", ", public.data", nullptr);
  types[kPlist] = Make("Property List", ".plist", "", "application/x-plist", ", public.data",
                       "com.apple.property-list");
}

const FileType* EveryFile() { return Types()[kEvery].get(); }
const FileType* SQLiteDatabase() { return Types()[kSQLite].get(); }
const FileType* XMLFile() { return Types()[kXML].get(); }
const FileType* JSONFile() { return Types()[kJSON].get(); }
const FileType* PlainText() { return Types()[kText].get(); }
const FileType* HexData() { return Types()[kHex].get(); }
const FileType* PlistFile() { return Types()[kPlist].get(); }

}  // namespace CoreFileTypes
