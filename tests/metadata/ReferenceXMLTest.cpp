/*
 * Checks the XML text of a file reference in both directions: XMLForSmart writes it and
 * SmartFromXML reads it back. Read flattens the parsed object into Fields so that single values
 * can be compared. One test sends awkward characters and raw bytes through both functions, one
 * pins the exact output, and a table covers fallbacks, precedence and rejected text.
 */
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "files/SmartFolderItemBRV.h"
#include "metadata/AsyncFileMetadata.h"

using namespace AsyncFileMetadata;

namespace {

// Read fills this by position, so the order here must match its list; two swapped strings would
// still compile.
struct Fields {
  QString Path, URL, Shell;
  QByteArray Relative, Bookmark;
  QString Backup;
};

Fields Read(const QString& text) {
  // The result is used without a null check, so empty or rejected text has to yield an object with
  // blank fields.
  const auto r = SmartFromXML(text);
  return {r->LocatePath, r->LocateURLPath, r->LocateShellPath, r->LocateRelativeData, r->LocateMacBookmarkData, r->BackupFileName};
}

bool Blank(const Fields& f) {
  return f.Path.isEmpty() && f.URL.isEmpty() && f.Shell.isEmpty() && f.Relative.isEmpty() && f.Bookmark.isEmpty() &&
         f.Backup.isEmpty();
}

// Judges the text with Qt's own parser, independently of SmartFromXML. The reader also reports its
// end after an error, so the loop stops on malformed text.
bool WellFormed(const QString& text) {
  QXmlStreamReader reader(text);
  while (!reader.atEnd()) reader.readNext();
  return !reader.hasError();
}

}  // namespace

TEST(ReferenceXML, RoundTripKeepsEveryFieldIncludingRawBytes) {
  QByteArray raw;
  // Every byte value, zero included, so an encoding that handled the data as text or stopped at a
  // zero byte would fail the comparison.
  for (int i = 0; i < 256; ++i) raw.append(static_cast<char>(i));
  SmartFolderItemBRV reference;
  reference.LocatePath = QStringLiteral("/tmp/a & b <c>/é.json");
  reference.LocateURLPath = QStringLiteral("file:///tmp/a%20b");
  reference.LocateShellPath = QStringLiteral("/tmp/a\\ \\&\\ b");
  reference.LocateRelativeData = raw;
  // Bytes 156 to 255 followed by 0 to 19, 120 in all: different from the relative data, so
  // exchanging the two fields would show.
  reference.LocateMacBookmarkData = raw.right(100) + raw.left(20);
  reference.BackupFileName = QStringLiteral("é>.json");
  const QString text = XMLForSmart(&reference);
  EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><path>")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("</backup_file_name></root>")));
  EXPECT_TRUE(WellFormed(text));
  const Fields back = Read(text);
  EXPECT_EQ(back.Path, reference.LocatePath);
  EXPECT_EQ(back.URL, reference.LocateURLPath);
  EXPECT_EQ(back.Shell, reference.LocateShellPath);
  EXPECT_EQ(back.Relative, reference.LocateRelativeData);
  EXPECT_EQ(back.Bookmark, reference.LocateMacBookmarkData);
  EXPECT_EQ(back.Backup, reference.BackupFileName);
}

TEST(ReferenceXML, BlankReferenceAndNoneAreWrittenExactly) {
  const SmartFolderItemBRV blank;
  EXPECT_EQ(XMLForSmart(&blank),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><path></path><url_path></url_path>"
                           "<shell_path></shell_path><rel_data></rel_data><mac_bookmark_data></mac_bookmark_data>"
                           "<backup_file_name></backup_file_name></root>"));
  // No reference at all gives empty text, unlike a blank reference, which gives all six empty
  // elements.
  EXPECT_EQ(XMLForSmart(nullptr), QString());
  // Percent encoding turns & into %26, < into %3C and > into %3E, so no character that is special
  // in XML remains in the value.
  EXPECT_EQ(LocatorFieldXML(QStringLiteral("path"), "a&b<c>", true), QStringLiteral("<path>a%26b%3Cc%3E</path>"));
}

TEST(ReferenceXML, ReadingTable) {
  struct Case {
    const char* Name;
    QString Text;
    QString Path;  // the expected LocatePath; every other field must be empty unless noted
    QString Backup;
  };
  // Text that is not XML counts as a path only if it starts with a slash and holds no NUL. A
  // doctype or entity declaration blanks the whole reference, even inside a comment. Otherwise the
  // first non-empty source wins, a direct child element before the root's attribute, and values
  // are percent-decoded: %2Fx%20y becomes "/x y".
  const Case cases[] = {
      {"empty", QString(), QString(), QString()},
      {"white space only", QStringLiteral("  \n\t "), QString(), QString()},
      {"bare absolute path", QStringLiteral("/tmp/report.json"), QStringLiteral("/tmp/report.json"), QString()},
      {"bare relative name", QStringLiteral("report.json"), QString(), QString()},
      {"bare path with NUL", QStringLiteral("/tmp/a") + QChar(u'\0'), QString(), QString()},
      {"doctype in capitals", QStringLiteral("<!DOCTYPE root><root><path>/a</path></root>"), QString(), QString()},
      {"doctype in lower case", QStringLiteral("<!doctype root><root><path>/a</path></root>"), QString(), QString()},
      {"entity inside a comment", QStringLiteral("<root><!-- <!ENTITY x 'y'> --><path>/a</path></root>"), QString(), QString()},
      {"entity inside a value", QStringLiteral("<root><path>&lt;!ENTITY</path><backup_file_name><!ENTITY</backup_file_name></root>"),
       QString(), QString()},
      {"attribute fallback", QStringLiteral("<root path=\"%2Fx%20y\"/>"), QStringLiteral("/x y"), QString()},
      {"empty element falls back to the attribute", QStringLiteral("<root path=\"/att\"><path></path></root>"),
       QStringLiteral("/att"), QString()},
      {"element wins over the attribute", QStringLiteral("<root path=\"/att\"><path>/el</path></root>"),
       QStringLiteral("/el"), QString()},
      {"first of two elements", QStringLiteral("<root><path>/one</path><path>/two</path></root>"), QStringLiteral("/one"),
       QString()},
      {"deeper elements and other names ignored",
       QStringLiteral("<root><x><path>/deep</path></x><other>1</other><backup_file_name>n</backup_file_name></root>"),
       QString(), QStringLiteral("n")},
      {"white space inside a value is kept", QStringLiteral("<root>\n  <path> /a b </path>\n</root>"),
       QStringLiteral(" /a b "), QString()},
      {"any root name", QStringLiteral("<ref><path>%2Fr</path></ref>"), QStringLiteral("/r"), QString()},
      {"not XML beginning with a slash", QStringLiteral("/tmp/<a"), QStringLiteral("/tmp/<a"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Fields f = Read(c.Text);
    EXPECT_EQ(f.Path, c.Path);
    EXPECT_EQ(f.Backup, c.Backup);
    // No case sets these four, so a value landing in the wrong field is caught in each row.
    EXPECT_TRUE(f.URL.isEmpty() && f.Shell.isEmpty() && f.Relative.isEmpty() && f.Bookmark.isEmpty());
  }
  EXPECT_TRUE(Blank(Read(QStringLiteral("<root><path>/a</path>"))));  // not well-formed, no leading slash
}
