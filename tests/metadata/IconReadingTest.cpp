/*
 * Checks how a file's icon is chosen from a theme, drawn at the requested size and returned as PNG
 * bytes with a key. The choice among sizes is tested alone, on lists of image dimensions. The
 * other tests write a small theme to a scratch folder and read through ReadIconSource on a worker
 * thread. Initialize must run before such a read, since it creates the lock the read needs, and
 * one test shows the error that results without it.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"
#include "metadata/AsyncFileMetadata.h"
#include "support/MetadataTestSupport.h"

using namespace AsyncFileMetadata;
using namespace MetadataTestSupport;

namespace {

// ReadIconSource refuses the main thread, so the call goes through OnWorker, whose returned
// message is empty when nothing was raised. If something was raised, the caller gets a null
// snapshot.
SnapshotPtr Icon(const QString& path, qint64 pixels) {
  SnapshotPtr result;
  EXPECT_EQ(OnWorker([&] { result = ReadIconSource(path, pixels); }), QString());
  return result;
}

}  // namespace

TEST(IconChoice, SmallestAtLeastTheRequestElseTheLargestLowestIndexAmongEquals) {
  using P = IconThemeLookup::ImageProperties;
  const std::vector<P> fixture{{true, 16, 16}, {true, 32, 32}, {true, 128, 128}, {true, 512, 512}};
  struct Case {
    std::vector<P> Images;
    qint64 Pixels;
    int Chosen;
  };
  // With 16, 32, 128 and 512 on offer, a request for 100 takes 128, the smallest that is large
  // enough. A request for 600 finds none and falls back to 512, the largest.
  const Case cases[] = {
      {fixture, 0, 0},      {fixture, 100, 2},  {fixture, 600, 3},
      {fixture, 1000, 3},   {fixture, 4096, 3}, {fixture, 32, 1},
      {{{true, 32, 32}, {true, 32, 32}}, 20, 0},
      {{{true, 16, 16}, {true, 32, 32}, {true, 32, 32}}, 20, 1},
      {{{true, 64, 64}, {true, 32, 32}, {true, 32, 32}}, 100, 0},
      {{{false, 0, 0}, {true, 48, 20}}, 40, 1},  // the larger side counts
      {{{false, 0, 0}, {false, 0, 0}}, 40, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseRepresentation(c.Images, c.Pixels), c.Chosen) << c.Pixels;
}

TEST(IconReading, FixtureThemeRequests) {
  ServiceFixture service;
  Initialize();
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("icons"));
  MakeFixtureTheme(folder);
  const QString file = folder + QStringLiteral("/a.txt");  // need not exist
  struct Case {
    qint64 Pixels;
    double Stored;
    int Side;
    int Source;  // the representation's size, told by its colour
  };
  // The stored size is the request held between 8 and 512. A request for 0 is drawn at 8 from the
  // 16 pixel image, and one for 100 is scaled down from 128.
  const Case cases[] = {{0, 8, 8, 16}, {100, 100, 100, 128}, {600, 512, 512, 512}, {1000, 512, 512, 512}, {4096, 512, 512, 512}};
  QString firstKey;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pixels);
    const SnapshotPtr s = Icon(file, c.Pixels);
    EXPECT_EQ(s->Path.value_or(QString()), file);
    EXPECT_EQ(s->Pixels.value_or(0), c.Stored);
    EXPECT_FALSE(s->Error) << s->ErrorValue().toStdString();
    ASSERT_TRUE(s->IconPNG);
    const QImage image = QImage::fromData(*s->IconPNG, "PNG");
    EXPECT_EQ(image.width(), c.Side);
    EXPECT_EQ(image.height(), c.Side);
    // The size alone would not show which image was used, since every result is scaled; the colour
    // in the middle does.
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), SizeColour(c.Source));
    EXPECT_EQ(s->IconKey.value_or(QString()).size(), 64);
    if (c.Pixels == 0) firstKey = *s->IconKey;
  }
  EXPECT_EQ(Icon(file, 0)->IconKey.value_or(QString()), firstKey);  // same bytes, same key

  // An empty path and a path with a NUL character cannot name a file. They give a snapshot with
  // path and size but without an icon, and this is not reported as an error.
  for (const QString& path : {QString(), file + QChar(u'\0')}) {
    const SnapshotPtr s = Icon(path, 32);
    EXPECT_TRUE(s->Path && s->Pixels);
    EXPECT_FALSE(s->IconPNG || s->IconKey || s->Error);
  }
}

TEST(IconReading, WithoutTheServiceLockTheIconIsAnError) {
  ServiceFixture service;  // not initialised
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("nolock"));
  MakeFixtureTheme(folder);
  // The lock is still null at this point. The message is stored in the snapshot behind a prefix
  // instead of being raised out of the read, and the size is filled in all the same.
  const SnapshotPtr s = Icon(folder + QStringLiteral("/a.txt"), 32);
  EXPECT_EQ(s->ErrorValue(), QStringLiteral("The file icon could not be read. The file metadata service was not initialized."));
  EXPECT_FALSE(s->IconPNG);
  EXPECT_EQ(s->Pixels.value_or(0), 32.0);
}

TEST(IconReading, AScalableIconIsDrawnAtTheLimitedSize) {
  ServiceFixture service;
  Initialize();
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("vector"));
  const QString root = folder + QStringLiteral("/icons");
  // The theme's one image is a drawing with a nominal size of 64. The requests for 100 and 16 lie
  // on either side of it, so neither result can be the drawing at its own size.
  WriteFile(root + QStringLiteral("/vector/index.theme"),
            "[Icon Theme]\nName=Vector\nDirectories=scalable/mimetypes\n\n[scalable/mimetypes]\nSize=64\nType=Scalable\n");
  WriteFile(root + QStringLiteral("/vector/scalable/mimetypes/text-plain.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
            "<rect width=\"64\" height=\"64\" fill=\"#0000ff\"/></svg>");
  // These settings belong to the lookup as a whole, not to one read, so they must be in place
  // before the first icon is requested.
  IconThemeLookup::SetSearchRoots({root}, {});
  IconThemeLookup::SetThemeName(QStringLiteral("vector"));
  for (const qint64 pixels : {100, 16}) {
    const SnapshotPtr s = Icon(folder + QStringLiteral("/b.txt"), pixels);
    ASSERT_TRUE(s->IconPNG) << s->ErrorValue().toStdString();
    const QImage image = QImage::fromData(*s->IconPNG, "PNG");
    EXPECT_EQ(image.width(), pixels);
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), qRgb(0, 0, 255));
  }
}
