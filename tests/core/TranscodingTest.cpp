#include <gtest/gtest.h>

#include "core/Transcoding.h"

namespace {

using Transcoding::Irreversible;

TEST(Transcoding, ConvertsOrSaysWhyNot) {
  const struct {
    const char* from;
    const char* to;
    QByteArray in;
    bool flush;
    bool ok;
    QByteArray out;
  } cases[] = {
      {"UTF-8", "ISO-8859-1", "caf\xC3\xA9", true, true, "caf\xE9"},
      {"ISO-8859-1", "UTF-8", "caf\xE9", true, true, "caf\xC3\xA9"},
      {"UTF-8", "UTF-16LE", "A", true, true, QByteArray("A\0", 2)},
      {"UTF-8", "UTF-8", "", true, true, ""},
      // No form in the target: what came before is kept in out.
      {"UTF-8", "ISO-8859-1", "ab\xE2\x82\xAC", true, false, "ab"},
      // Not valid data of the source, or cut short inside a character.
      {"UTF-8", "UTF-16LE", "\xFF", true, false, ""},
      {"UTF-8", "ISO-8859-1", "a\xC3", true, false, "a"},
      // A stateful target returns to its initial state only when flushed.
      {"UTF-8", "ISO-2022-JP", "\xE6\x97\xA5", true, true, "\x1B$BF|\x1B(B"},
      {"UTF-8", "ISO-2022-JP", "\xE6\x97\xA5", false, true, "\x1B$BF|"},
      // Suffixes and empty or unknown names are refused.
      {"UTF-8", "ASCII//TRANSLIT", "caf\xC3\xA9", true, false, ""},
      {"UTF-8//IGNORE", "UTF-16LE", "a", true, false, ""},
      {"", "UTF-8", "a", true, false, ""},
      {"NO-SUCH-ENCODING", "UTF-8", "a", true, false, ""},
  };
  for (const auto& c : cases) {
    for (const Irreversible irreversible : {Irreversible::Allowed, Irreversible::Refused}) {
      QByteArray out = "stale";
      EXPECT_EQ(Transcoding::Convert(c.in, QString::fromLatin1(c.from), QString::fromLatin1(c.to), out,
                                     {irreversible, c.flush}),
                c.ok)
          << c.from << " -> " << c.to;
      EXPECT_EQ(out, c.out) << c.from << " -> " << c.to;
    }
  }
  EXPECT_TRUE(Transcoding::IsKnown(QStringLiteral("windows-1252"), QStringLiteral("UTF-8")));
  EXPECT_FALSE(Transcoding::IsKnown(QStringLiteral("UTF-8//TRANSLIT"), QStringLiteral("UTF-8")));
  EXPECT_FALSE(Transcoding::IsKnown(QString(), QStringLiteral("UTF-8")));
}

}  // namespace
