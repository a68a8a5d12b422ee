// The desktop entry declares the program's document types: the MIME types a file manager matches
// files against must cover every type and extension the open dialogs offer.
#include <QFile>
#include <QMimeDatabase>
#include <QStringList>
#include <gtest/gtest.h>

#include "windows/CoreFileTypes.h"

namespace {

QStringList EntryMimeTypes() {
  QFile file(QStringLiteral(NORVALK_DESKTOP_FILE));
  if (!file.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith("MimeType="))
      return QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  return {};
}

std::vector<const FileType*> DocumentTypes() {
  CoreFileTypes::_Initialize();
  return {CoreFileTypes::SQLiteDatabase(), CoreFileTypes::XMLFile(),   CoreFileTypes::JSONFile(),
          CoreFileTypes::PlainText(),      CoreFileTypes::HexData(),   CoreFileTypes::PlistFile()};
}

}  // namespace

TEST(DesktopEntry, ListsEveryDeclaredMimeType) {
  const QStringList listed = EntryMimeTypes();
  ASSERT_FALSE(listed.isEmpty()) << NORVALK_DESKTOP_FILE;
  for (const FileType* type : DocumentTypes()) EXPECT_TRUE(listed.contains(type->MIMEType)) << type->MIMEType.toStdString();
}

// A file manager takes a file's type from its name (or content) through shared-mime-info; an
// extension that database knows must land on a listed type, under its own name or an alias.
TEST(DesktopEntry, ListsTheTypeOfEveryKnownExtension) {
  const QStringList listed = EntryMimeTypes();
  const QMimeDatabase database;
  int known = 0;
  for (const FileType* type : DocumentTypes()) {
    for (const QString& extension : type->ExtensionList()) {
      const QMimeType mime = database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
      if (mime.isDefault()) continue;
      ++known;
      QStringList names = mime.aliases();
      names.prepend(mime.name());
      bool found = false;
      for (const QString& name : names) found = found || listed.contains(name);
      EXPECT_TRUE(found) << "." << extension.toStdString() << " is " << mime.name().toStdString();
    }
  }
  // Without a MIME database the loop proves nothing.
  EXPECT_GT(known, 10);
}
