/*
 * Checks two GUI services that other code reaches through plain functions: measuring text for
 * layout, and storing pictures inside XML dictionaries. The measurements are compared with one
 * another, never with fixed pixel counts, because those depend on the installed fonts. The picture
 * codec is process-wide state, so its test first empties it and then installs the real one.
 */
#include <QFontMetricsF>
#include <QImage>
#include <gtest/gtest.h>

#include "core/Dictionary.h"
#include "core/PictureCodec.h"
#include "core/RuntimeException.h"
#include "core/XMLExtension.h"
#include "core/ui/GuiMetrics.h"
#include "core/ui/GuiValueCodecs.h"

namespace {

TEST(GuiMetrics, TextHeights) {
  const QString font = QStringLiteral("DejaVu Sans");
  const int line = GlobalMethods::GetGraphicsTextHeight(QStringLiteral("LINE"), 400, font, 12, false);
  EXPECT_GT(line, 0);
  // Empty text still takes one full line.
  EXPECT_EQ(GlobalMethods::GetGraphicsTextHeight(QString(), 400, font, 12, false), line);
  const QString words = QStringLiteral("many words that will need to wrap onto several lines here");
  EXPECT_GT(GlobalMethods::GetGraphicsTextHeight(words, 60, font, 12, false),
            GlobalMethods::GetGraphicsTextHeight(words, 2000, font, 12, false));
  const int plain = GlobalMethods::GetGraphicsTextHeight(QStringLiteral("abc"), 400, font, 12, false);
  for (const char* ending : {"\n", "\r", "\r\n"}) {
    // A trailing line ending of any kind opens another line; the -1 leaves a pixel for rounding.
    EXPECT_GE(GlobalMethods::GetGraphicsTextHeight(QStringLiteral("abc") + QLatin1String(ending), 400,
                                                   font, 12, false),
              plain + line - 1)
        << ending;
  }
  EXPECT_GT(GlobalMethods::GetMenuBarHeight(), 0);
}

TEST(GuiValueCodecs, PicturesRoundTripAsPNG) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(Qt::red);
  // Empty handlers must make the export throw instead of silently dropping the picture.
  PictureCodec::Install({}, {});
  EXPECT_THROW(XMLExtension::AsXMLStringBRV(Dictionary{{QStringLiteral("p"), image}}),
               RuntimeException);
  GuiValueCodecs::Install();
  const QString xml = XMLExtension::AsXMLStringBRV(Dictionary{{QStringLiteral("p"), image}});
  EXPECT_TRUE(xml.contains(QLatin1String("datatype=\"PNGPicture\"")));
  const auto back = XMLExtension::AsDictionaryFromXMLStringBRV(xml);
  ASSERT_TRUE(back.has_value());
  const QImage read = back->Value(QStringLiteral("p")).value<QImage>();
  ASSERT_EQ(read.size(), image.size());
  EXPECT_EQ(read.pixel(1, 1), image.pixel(1, 1));
}

}  // namespace
