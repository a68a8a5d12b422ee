#include <QSet>
#include <gtest/gtest.h>

#include "core/RandomName.h"

namespace {

using RandomName::Letters;

// Every draw comes from the letters asked for, and over many draws each of them turns up.
TEST(RandomName, PartsAreDrawnFromTheWholeAlphabetAskedFor) {
  const struct {
    Letters letters;
    QString alphabet;
  } cases[] = {
      {Letters::LowerAndDigits, "abcdefghijklmnopqrstuvwxyz0123456789"},
      {Letters::MixedAndDigits, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RandomName::Part(20, c.letters).size(), 20);
    EXPECT_TRUE(RandomName::Part(0, c.letters).isEmpty());
    QSet<QChar> seen;
    for (int i = 0; i < 200; ++i) {
      for (const QChar letter : RandomName::Part(20, c.letters)) {
        ASSERT_TRUE(c.alphabet.contains(letter)) << int(letter.unicode());
        seen.insert(letter);
      }
    }
    EXPECT_EQ(seen.size(), c.alphabet.size());
  }
}

}  // namespace
