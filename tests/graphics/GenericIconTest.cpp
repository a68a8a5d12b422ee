/*
 * Checks how generic icons for applications, folders and files are built from a temporary sample
 * item whose icon is taken at several pixel sizes. FakeDesktop plays the desktop: one function
 * hands out icons whose colour encodes their source size, the other gives free names for the
 * samples, and both record their calls. The tests read the colour of scaled representations to see
 * which source they came from, and check reuse, failures and the removal of the samples. The last
 * test uses the real desktop.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "TestPictures.h"
#include "common/TestEnvironment.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "graphics/GenericItemIcons.h"
#include "graphics/ItemIcons.h"
#include "graphics/PictureBRV.h"

namespace {

// Icons whose colour tells the source size apart: red channel = source size / 2.
struct FakeDesktop {
  QList<int> held = GenericItemIcons::SourcePixelSizes();
  QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("tmp"));
  int freeNames = 0;
  QStringList iconsOf;
  // Read while the icon is being asked for, because the samples are gone afterwards. Samples
  // without an Info.plist leave it as it was.
  QByteArray plistSeen;
  bool throwAt48 = false;

  // Both functions hold this, so the FakeDesktop must outlive the icons made from it. In return a
  // test can change its fields after Make, as when the folder comes back.
  GenericItemIcons Make() {
    return GenericItemIcons(
        [this](const QString& path, int pixels) -> PicturePtr {
          iconsOf << path;
          const QString plist = path + QStringLiteral("/Contents/Info.plist");
          if (QFile file(plist); file.open(QIODevice::ReadOnly)) plistSeen = file.readAll();
          if (throwAt48 && pixels == 48) throw RuntimeException(QStringLiteral("icon lookup failed"));
          // A path that does not exist gets no icon, so an icon can only come from a sample that
          // is really on the disk.
          if (!held.contains(pixels) || !QFileInfo::exists(path)) return nullptr;
          return TestPictures::Solid(pixels, pixels, QColor(pixels / 2, 0, 0));
        },
        [this]() {
          // Counted before the folder is looked at, so refused requests count too.
          ++freeNames;
          return folder.isEmpty() ? QString() : folder + QStringLiteral("/BRVTemp-sample") + QString::number(freeNames);
        });
  }
};

// Undoes the colour code: a 48-pixel source has red 24, and 2 * 24 = 48. Scaling keeps a plain
// colour, so this works on resized pictures.
int SourceOf(const PicturePtr& bitmap) { return 2 * TestPictures::Shown(bitmap, 0, 0).red(); }

}  // namespace

TEST(GenericItemIcons, KindsAreCaseBlindAndAnythingElseIsAFile) {
  FakeDesktop desktop;
  GenericItemIcons icons = desktop.Make();
  // The order matters: the three names after File are served from the File sample already built,
  // so the last path asked for still ends in File.
  const std::pair<const char*, const char*> kinds[] = {{"App", "Test.app"},  {"FOLDER", "Folder"}, {"File", "File"},
                                                       {"", "File"},         {"document", "File"}, {"apps", "File"}};
  for (const auto& [kind, item] : kinds) {
    ASSERT_TRUE(icons.Icon(QString::fromLatin1(kind), 16)) << kind;
    EXPECT_TRUE(desktop.iconsOf.last().endsWith(QLatin1Char('/') + QString::fromLatin1(item))) << kind;
  }
  EXPECT_EQ(desktop.freeNames, 3);  // one build per kind
  EXPECT_EQ(desktop.plistSeen, GenericItemIcons::SampleInfoPlist());
  EXPECT_TRUE(desktop.plistSeen.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"));
  EXPECT_FALSE(desktop.plistSeen.contains('\n'));
  // Nothing of the samples is left behind.
  EXPECT_TRUE(QDir(desktop.folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST(GenericItemIcons, ClampsSizesAndPicksTheSmallestSourceLargeEnough) {
  FakeDesktop desktop;
  GenericItemIcons icons = desktop.Make();
  struct Case {
    int size;
    int clamped;
    int sources[3];
  };
  // Each representation takes the smallest source not below its own size: at 20 they need 20, 40
  // and 60 pixels and get 32, 48 and 64. Sizes are clamped to 1 to 128 first, so 200 gives the
  // sources of 128.
  for (const Case& c : {Case{16, 16, {16, 32, 48}}, Case{20, 20, {32, 48, 64}}, Case{128, 128, {128, 256, 384}},
                        Case{100, 100, {128, 256, 384}}, Case{0, 1, {16, 16, 16}}, Case{-5, 1, {16, 16, 16}},
                        Case{200, 128, {128, 256, 384}}}) {
    PicturePtr icon = icons.Icon(QStringLiteral("folder"), c.size);
    ASSERT_TRUE(icon) << c.size;
    EXPECT_EQ(icon->Width(), c.clamped);
    ASSERT_EQ(icon->RepresentationCount(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(icon->Representation(i)->Width(), (i + 1) * c.clamped) << c.size;
      EXPECT_EQ(SourceOf(icon->Representation(i)), c.sources[i]) << c.size << " rep " << i;
    }
  }
  EXPECT_EQ(icons.Icon(QStringLiteral("folder"), 16), icons.Icon(QStringLiteral("Folder"), 16));
  PictureBRVPtr a = icons.Artwork(QStringLiteral("folder"), 16);
  PictureBRVPtr b = icons.Artwork(QStringLiteral("folder"), 16);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(QSize(a->Pic->Width(), a->Pic2x->Width()), QSize(16, 32));
}

TEST(GenericItemIcons, UsesWhatSourcesThereAre) {
  FakeDesktop desktop;
  // At 64 the representations need 64, 128 and 192 pixels; the largest source, 32, is enlarged for
  // all three.
  desktop.held = {16, 32};
  GenericItemIcons icons = desktop.Make();
  PicturePtr icon = icons.Icon(QStringLiteral("file"), 64);
  ASSERT_TRUE(icon);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SourceOf(icon->Representation(i)), 32);
  EXPECT_EQ(icons.SourceSizes(QStringLiteral("file")), (QList<int>{16, 32}));

  // A failure while taking icons keeps the ones taken before it.
  FakeDesktop failing;
  failing.throwAt48 = true;
  GenericItemIcons partial = failing.Make();
  ASSERT_TRUE(partial.Icon(QStringLiteral("app"), 128));
  EXPECT_EQ(partial.SourceSizes(QStringLiteral("app")), (QList<int>{16, 32}));
  EXPECT_TRUE(QDir(failing.folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(GenericItemIcons, WithoutATemporaryItemAKindStaysAbsent) {
  FakeDesktop desktop;
  const QString folder = desktop.folder;
  desktop.folder.clear();
  GenericItemIcons icons = desktop.Make();
  EXPECT_EQ(icons.Icon(QStringLiteral("app"), 32), nullptr);
  desktop.folder = folder;  // a temporary item could be had again
  EXPECT_EQ(icons.Icon(QStringLiteral("app"), 32), nullptr);
  EXPECT_EQ(icons.Artwork(QStringLiteral("app"), 32), nullptr);
  // The failed attempt is remembered: no second name was asked for, while another kind can still
  // be built.
  EXPECT_EQ(desktop.freeNames, 1);
  EXPECT_TRUE(icons.Icon(QStringLiteral("folder"), 32));
}

TEST(GenericItemIcons, DesktopIconsThroughTheSharedBuilders) {
  // The desktop's own file-type icons (the style's icons where no theme is installed).
  PicturePtr folder = PictureBRV::GenericItemIcon(QStringLiteral("folder"), 32);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->Representation(2)->Width(), 96);
  EXPECT_FALSE(TestPictures::OpaqueBounds(folder->Representation(0)->Pixels()).isEmpty());
  EXPECT_EQ(PictureBRV::GenericItemIcon(QStringLiteral("folder"), 32), folder);
  PictureBRVPtr app = PictureBRV::GenericApplicationArtwork(64);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->Pic2x->Width(), 128);
  EXPECT_EQ(PictureBRV::GenericApplicationIcon(64), PictureBRV::GenericItemIcon(QStringLiteral("APP"), 64));
  EXPECT_TRUE(PictureBRV::GenericItemArtwork(QStringLiteral("file"), 16));

  const QString name = FolderItemExtension::GetTempFolderItemBRV(false);
  EXPECT_TRUE(QFileInfo(name).fileName().contains(QRegularExpression(QStringLiteral("^BRVTemp-[a-z0-9]{20}$"))));
  EXPECT_FALSE(QFileInfo::exists(name));
  EXPECT_EQ(ItemIcons::IconOf(name, 32), nullptr);
}
