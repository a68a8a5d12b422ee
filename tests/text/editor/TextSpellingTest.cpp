/*
 * Checks which words are reported as misspelled, skipping itself where the dictionary is absent.
 */
#include "text/editor/TextSpelling.h"

#include <gtest/gtest.h>

namespace {

TEST(TextSpelling, MarksMisspelledWordsOnlyAndLeavesCodesAlone) {
  TextSpelling& spelling = TextSpelling::Shared();
  if (!spelling.IsAvailable()) GTEST_SKIP() << "no en_US dictionary here";
  using Ranges = QList<QPair<qsizetype, qsizetype>>;
  EXPECT_EQ(spelling.Misspellings(u"The cat sat"), Ranges{});
  // A range is start and length, not start and end: "wsa" begins at 8 and gives {8, 3}.
  EXPECT_EQ(spelling.Misspellings(u"Teh cat wsa here"), (Ranges{{0, 3}, {8, 3}}));
  EXPECT_EQ(spelling.Misspellings(u"don't stop"), Ranges{}) << "an inner apostrophe stays in the word";
  EXPECT_EQ(spelling.Misspellings(u"x86 NASA qwzx9 HTTPX"), Ranges{}) << "digits and capitals are skipped";
}

}  // namespace
