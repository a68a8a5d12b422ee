#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QAccessible>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <sys/stat.h>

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

namespace {

// A folder with a page of the program's own, a picture beside it, a FIFO and a link to a file
// outside the folder.
struct ResourceFolder {
  QTemporaryDir dir;
  QString page, picture, fifo, link, outside;
  QTemporaryDir other;
  ResourceFolder() {
    page = dir.filePath("page.html");
    picture = dir.filePath("dot.png");
    fifo = dir.filePath("pipe.png");
    link = dir.filePath("link.png");
    outside = other.filePath("secret.png");
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(picture);
    image.save(outside);
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    QFile::link(outside, link);
    QFile file(page);
    file.open(QIODevice::WriteOnly);
    file.write("<p>notes</p><img src=\"dot.png\">");
  }
};

// A refused resource is an empty value, so the document does not read the file itself either.
bool Refused(const QVariant& value) { return value.isValid() && value.toByteArray().isEmpty(); }

}  // namespace

TEST(HTMLViewer, OutsideHTMLLoadsNoLocalFileNotEvenAFIFOOrDevice) {
  ResourceFolder folder;
  HTMLViewerBRV viewer;
  // A FIFO would block the main thread and /dev/zero would never end: neither is opened.
  viewer.LoadTemporaryPageBRV(QStringLiteral("<p>notice</p><img src=\"file://%1\"><img src=\"file:///dev/zero\">"
                                             "<img src=\"file://%2\">")
                                  .arg(folder.fifo, folder.picture));
  EXPECT_TRUE(viewer.toPlainText().contains("notice"));
  // Laying the page out asks for its images: none of them is read, and nothing blocks.
  viewer.resize(300, 200);
  viewer.show();
  EXPECT_GT(viewer.document()->size().height(), 0);
  QCoreApplication::processEvents();
  for (const QString& file : {folder.fifo, QStringLiteral("/dev/zero"), folder.picture, folder.page}) {
    EXPECT_TRUE(Refused(viewer.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(file))))
        << file.toStdString();
  }
  EXPECT_TRUE(Refused(viewer.loadResource(QTextDocument::ImageResource, QUrl("https://example.invalid/a.png"))));
  EXPECT_TRUE(Refused(viewer.loadResource(QTextDocument::ImageResource, QUrl("dot.png"))));
}

TEST(HTMLViewer, AProgramPageLoadsOnlyRegularFilesOfItsOwnFolder) {
  ResourceFolder folder;
  HTMLViewerBRV viewer;
  viewer.setSource(QUrl::fromLocalFile(folder.page));
  EXPECT_TRUE(viewer.toPlainText().contains("notes"));
  EXPECT_FALSE(Refused(viewer.loadResource(QTextDocument::ImageResource, QUrl("dot.png"))));
  EXPECT_FALSE(Refused(viewer.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(folder.picture))));
  const struct {
    const char* what;
    QUrl url;
  } refused[] = {
      {"FIFO", QUrl::fromLocalFile(folder.fifo)},
      {"link", QUrl::fromLocalFile(folder.link)},
      {"other folder", QUrl::fromLocalFile(folder.outside)},
      {"device", QUrl::fromLocalFile("/dev/zero")},
      {"parent step", QUrl("../" + QFileInfo(folder.other.path()).fileName() + "/secret.png")},
      {"network", QUrl("https://example.invalid/a.png")},
  };
  for (const auto& item : refused) {
    EXPECT_TRUE(Refused(viewer.loadResource(QTextDocument::ImageResource, item.url))) << item.what;
  }
}

// A page is read by the keys: Down moves its caret a line, and a reader's text interface follows;
// the page stays read-only.
TEST(HTMLViewer, TheArrowsMoveACaretThroughThePage) {
  HTMLViewerBRV viewer;
  viewer.setHtml(QStringLiteral("<p>first line</p><p>second line</p>"));
  viewer.show();
  viewer.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
  viewer.setFocus();
  ASSERT_EQ(viewer.textCursor().position(), 0);
  QTest::keyClick(&viewer, Qt::Key_Down);
  EXPECT_EQ(viewer.textCursor().block().text(), QStringLiteral("second line"));
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&viewer);
  ASSERT_TRUE(node && node->textInterface());
  EXPECT_EQ(node->textInterface()->cursorPosition(), viewer.textCursor().position());
  QTest::keyClick(&viewer, Qt::Key_X);
  EXPECT_EQ(viewer.toPlainText(), QStringLiteral("first line\nsecond line"));
}
