#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "controls/HTMLViewerBRV.h"
#include "files/FolderItemExtension.h"

namespace {

QStringList PagesOnDisk() {
  return QDir(FolderItemExtension::PrivateTempFolder()).entryList({"BRVTemp-*.html"}, QDir::Files);
}

}  // namespace

TEST(HTMLViewer, EachPageGetsItsOwnPrivateFileRemovedWithTheViewer) {
  QStringList messages;
  HTMLViewerBRV::ShowMessage = [&](const QString& message) { messages << message; };
  const QStringList before = PagesOnDisk();
  QStringList pages;
  {
    HTMLViewerBRV viewer;
    viewer.LoadTemporaryPageBRV("<p>one</p>");
    viewer.LoadTemporaryPageBRV("");
    viewer.LoadTemporaryPageBRV("<p>three</p>");
    pages = viewer.TemporaryPages();
    ASSERT_EQ(pages.size(), 3);
    const QRegularExpression name("^BRVTemp-[a-z0-9]{20}\\.html$");
    for (const QString& page : pages) {
      EXPECT_TRUE(name.match(QFileInfo(page).fileName()).hasMatch()) << page.toStdString();
      EXPECT_EQ(QFile(page).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    }
    EXPECT_EQ(viewer.LoadedUrl(), QUrl::fromLocalFile(pages.last()));
    EXPECT_TRUE(viewer.toPlainText().contains("three"));
    // A page that someone else removed is skipped without a word.
    QFile::remove(pages[1]);
  }
  for (const QString& page : pages) EXPECT_FALSE(QFile::exists(page));
  EXPECT_EQ(PagesOnDisk(), before);
  EXPECT_TRUE(messages.isEmpty());
}

TEST(HTMLViewer, ThePageHoldsTheTextInUTF8) {
  HTMLViewerBRV viewer;
  viewer.LoadTemporaryPageBRV(QString::fromUtf8("<p>caf\u00e9</p>"));
  QFile page(viewer.TemporaryPages().value(0));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  EXPECT_EQ(page.readAll(), QByteArray("<p>caf\xC3\xA9</p>"));
}
