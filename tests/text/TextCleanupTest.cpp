/*
 * Pins the results of the TextCleanup functions with tables of inputs and expected texts. The
 * trimming, blank line and tab tables write white space as visible marks that T turns into real
 * tabs and spaces, while the gremlin table builds its strings directly so that they can hold zero
 * bytes. A second tab test checks a property instead of fixed results: going to tabs and back
 * loses no column.
 */
#include "TextTestSupport.h"
#include "text/TextCleanup.h"

#include <gtest/gtest.h>

namespace {

// Examples write ⇥ for a tab and · for a space, so the tables read like the texts they stand for.
QString T(const char* utf8) {
  QString s = QString::fromUtf8(utf8);
  s.replace(QChar(0x21E5), QLatin1Char('\t'));
  s.replace(QChar(0x00B7), QLatin1Char(' '));
  return s;
}

struct Pair {
  const char* in;
  const char* out;
};

TEST(TrimTrailingWhitespaceLF, Table) {
  const Pair cases[] = {
      {"a··\nb⇥\n", "a\nb\n"},
      {"····\nx", "\nx"},
      {"end··", "end"},
      {"a\xC2\xA0\nb", "a\nb"},             // no-break space goes
      {"a\xE3\x80\x80", "a"},               // ideographic space at the end goes
      {"a··\x0C\nb", "a··\x0C\nb"},         // form feed and the spaces before it stay
      {"a··\r\nb", "a··\r\nb"},             // CR stays: LF line ends are expected
      {"a··\xE2\x80\xA8", "a··\xE2\x80\xA8"},  // line separator is not horizontal
      {"··in·side··\n", "··in·side\n"},
      {"", ""},
  };
  for (const Pair& c : cases) EXPECT_EQ(TextCleanup::TrimTrailingWhitespaceLF(T(c.in)), T(c.out)) << c.in;
}

// A line of spaces and tabs counts as blank, and a run of blank lines shrinks to one, also at the
// start of the text. At the end no blank line is kept: a\n\n becomes a\n, and a lone \n becomes
// empty.
TEST(NormalizeBlankLinesLF, Table) {
  const Pair cases[] = {
      {"a\n\n\nb", "a\n\nb"}, {"a\n·⇥\nb", "a\n\nb"}, {"\n\na", "\na"}, {"a\n", "a\n"},
      {"a\n\n", "a\n"},       {"\n", ""},             {"", ""},         {"··a\n⇥b··", "··a\n⇥b··"},
      {"a\n\n··\n\nb\n\n\n", "a\n\nb\n"},
  };
  for (const Pair& c : cases) EXPECT_EQ(TextCleanup::NormalizeBlankLinesLF(T(c.in)), T(c.out)) << c.in;
}

struct TabCase {
  const char* in;
  // The rows with a zero or negative width expect the text back as it was.
  qint64 width;
  bool toSpaces;
  const char* out;
};

// A tab runs to the next multiple of the width: in ab⇥c at width 4 it starts at column 2 and
// becomes two spaces. Going to tabs, a single space that reaches a stop stays a space, so the five
// spaces of abc·····x, columns 3 to 7, become one space and one tab. The four spaces of abc····x
// end short of column 8, so they stay.
TEST(ConvertTabs, Table) {
  const TabCase cases[] = {
      {"⇥x", 4, true, "····x"},
      {"ab⇥c", 4, true, "ab··c"},
      {"abcd⇥x", 4, true, "abcd····x"},
      {"⇥⇥", 4, true, "········"},
      {"ab\n⇥c", 4, true, "ab\n····c"},
      {"plain text", 4, true, "plain text"},
      {"\xC3\xA9⇥", 4, true, "\xC3\xA9···"},         // é is one code point
      {"e\xCC\x81⇥", 4, true, "e\xCC\x81··"},        // e + combining accent are two
      {"\xF0\x9F\x98\x80⇥", 4, true, "\xF0\x9F\x98\x80···"},  // a surrogate pair is one column
      {"a⇥b⇥", 1, true, "a·b·"},
      {"····x", 4, false, "⇥x"},
      {"········", 4, false, "⇥⇥"},
      {"······", 4, false, "⇥··"},
      {"ab··x", 4, false, "ab⇥x"},
      {"abc·x", 4, false, "abc·x"},
      {"abc·····x", 4, false, "abc·⇥x"},
      {"abc····x", 4, false, "abc····x"},
      {"⇥··x", 4, false, "⇥··x"},
      {"a\n····b", 4, false, "a\n⇥b"},
      {"········", 1, false, "········"},
      {"⇥x", 0, true, "⇥x"},
      {"⇥x", -2, false, "⇥x"},
  };
  for (const TabCase& c : cases)
    EXPECT_EQ(TextCleanup::ConvertTabs(T(c.in), c.width, c.toSpaces), T(c.out))
        << c.in << " width " << c.width << (c.toSpaces ? " to spaces" : " to tabs");
}

// Both directions keep every visible column, so converting back gives the original back.
TEST(ConvertTabs, SpacesToTabsAndBackKeepColumns) {
  const QString text = T("if·(x)·{\n········call();\n····⇥y·=·1;\n}\n");
  for (qint64 width : {2, 4, 8}) {
    // The comparison starts from the expanded text, since the original holds a tab and the last
    // step to spaces could not bring it back.
    const QString spaces = TextCleanup::ConvertTabs(text, width, true);
    EXPECT_EQ(TextCleanup::ConvertTabs(TextCleanup::ConvertTabs(spaces, width, false), width, true), spaces)
        << width;
  }
}

TEST(RepeatWhitespace, Table) {
  EXPECT_EQ(TextCleanup::RepeatWhitespace(QStringLiteral(" "), 0), QString());
  EXPECT_EQ(TextCleanup::RepeatWhitespace(QStringLiteral(" "), -3), QString());
  EXPECT_EQ(TextCleanup::RepeatWhitespace(QStringLiteral(" "), 5), QStringLiteral("     "));
  EXPECT_EQ(TextCleanup::RepeatWhitespace(QStringLiteral("\t"), 1), QStringLiteral("\t"));
  // The number counts copies, not characters: ab six times is twelve characters long.
  EXPECT_EQ(TextCleanup::RepeatWhitespace(QStringLiteral("ab"), 6), QStringLiteral("abababababab"));
  EXPECT_EQ(TextCleanup::RepeatWhitespace(QStringLiteral("x"), 1000).size(), 1000);
}

TEST(ZapGremlins, Table) {
  // The first row gives its length because a zero byte would otherwise end the string early. Some
  // literals are split after a hex escape, since a following b or c would be read as one more hex
  // digit. The mark that opens the sixth row is dropped by fromUtf8 itself, so the one at its end
  // is what tests the removal.
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QString::fromUtf8("a\0b", 3), QStringLiteral("ab")},
      {QStringLiteral("\t\n\r"), QStringLiteral("\t\n\r")},
      {QString::fromUtf8("a\x01\x08\x0B\x0C\x0E\x1F\x7F" "b"), QStringLiteral("ab")},
      {QString::fromUtf8("a\xC2\x80\xC2\x9F" "b"), QStringLiteral("ab")},  // C1 controls
      {QString::fromUtf8("a\xC2\xA0" "b"), QString::fromUtf8("a\xC2\xA0" "b")},  // no-break space stays
      {QString::fromUtf8("\xEF\xBB\xBF" "a\xE2\x80\x8B" "b\xE2\x80\xAE" "c\xEF\xBB\xBF"), QStringLiteral("abc")},
      {QString::fromUtf8("soft\xC2\xAD" "hy\xE2\x81\xA0" "ph\xE2\x81\xA6" "en\xE2\x80\x8F"), QStringLiteral("softhyphen")},
      {QString::fromUtf8("a\xE2\x80\xA8" "b\xE2\x80\xA9"), QString::fromUtf8("a\xE2\x80\xA8" "b\xE2\x80\xA9")},
      {QString::fromUtf8("\xE2\x80\x8E\xE2\x80\x8D"), QString()},
      {QString(), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(TextCleanup::ZapGremlins(c.in), c.out) << c.in.toStdString();
}

}  // namespace
