/*
 * Maps a file name to the kind of document window by its extension alone, without looking at the
 * file's content, and gives each kind a name for messages.
 */
#include "app/DocumentKinds.h"

#include <QStringList>

#include "files/FolderItemExtension.h"

namespace DocumentKinds {

// The extension is lowered once, so the comparisons below can be exact: "Sales.DB3" gives "db3",
// which is in the first list, hence SQLite. An extension found nowhere gives Unsupported.
DocumentKind KindForFileName(const QString& name) {
  const QString extension = FolderItemExtension::FileExtension(name, false).toLower();
  if (extension == QLatin1String("bin")) return DocumentKind::Binary;
  if (extension == QLatin1String("plist")) return DocumentKind::PropertyList;
  if (extension == QLatin1String("json")) return DocumentKind::JSON;
  if (extension == QLatin1String("xml")) return DocumentKind::XML;
  static const QStringList sqlite = {QStringLiteral("sqlite"), QStringLiteral("sqlite3"), QStringLiteral("db"),
                                     QStringLiteral("db3")};
  // Both lists are static, built at the first call that reaches them and shared by later ones.
  if (sqlite.contains(extension)) return DocumentKind::SQLite;
  static const QStringList text = {
      QStringLiteral("txt"), QStringLiteral("text"), QStringLiteral("asc"),  QStringLiteral("ascii"),
      QStringLiteral("bas"), QStringLiteral("c"),    QStringLiteral("class"), QStringLiteral("cp"),
      QStringLiteral("cpp"), QStringLiteral("h"),    QStringLiteral("hp"),    QStringLiteral("hpp"),
      QStringLiteral("i3"),  QStringLiteral("java"), QStringLiteral("m2"),    QStringLiteral("m3"),
      QStringLiteral("mak"), QStringLiteral("sql"),  QString()};
  if (text.contains(extension)) return DocumentKind::Text;
  return DocumentKind::Unsupported;
}

// The switch has no default, so a compiler can warn when a new kind lacks a name. Unsupported
// leaves the switch and gives an empty string, which callers must expect.
QString KindName(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::Binary: return QStringLiteral("binary");
    case DocumentKind::PropertyList: return QStringLiteral("property list");
    case DocumentKind::JSON: return QStringLiteral("JSON");
    case DocumentKind::XML: return QStringLiteral("XML");
    case DocumentKind::SQLite: return QStringLiteral("SQLite");
    case DocumentKind::Text: return QStringLiteral("text");
    case DocumentKind::Unsupported: break;
  }
  return QString();
}

}  // namespace DocumentKinds
