#include "text/editor/TextEditorFormat.h"

#include <gtest/gtest.h>

namespace {

using namespace TextEditorFormat;

// A line count of 0 is shown as 1, a missing encoding as UTF-8 and an empty line ending as Unix
// (LF). The BOM suffix depends on the last argument alone.
TEST(TextEditorFormat, StripTexts) {
  EXPECT_EQ(DocumentCounts(0, 1, QStringLiteral("\n"), TextEncoding::UTF8, false),
            QStringLiteral("0 chars, 1 lines  \u2022  Unix (LF)  \u2022  UTF-8"));
  EXPECT_EQ(DocumentCounts(1234567, 0, QStringLiteral("\r\n"), TextEncoding::UTF16LE, true),
            QStringLiteral("1234567 chars, 1 lines  \u2022  Windows (CRLF)  \u2022  UTF-16 LE BOM"));
  EXPECT_EQ(DocumentCounts(5, 2, QStringLiteral("\r"), std::nullopt, false),
            QStringLiteral("5 chars, 2 lines  \u2022  Classic Mac (CR)  \u2022  UTF-8"));
  EXPECT_EQ(DocumentCounts(5, 2, QString(), TextEncoding::Windows1252, false),
            QStringLiteral("5 chars, 2 lines  \u2022  Unix (LF)  \u2022  Windows (Latin 1)"));
  EXPECT_EQ(SelectionCounts(0, 0), QStringLiteral("0 chars, 0 lines"));
  EXPECT_EQ(CaretText(2, 2), QStringLiteral("Caret: Ln 2, Col 2"));
}

TEST(TextEditorFormat, GutterWidthFollowsTheDigitsOfTheLineCount) {
  // The width stays 56 up to five digits, then grows unevenly: 62 at six digits, 70 at seven, 78
  // at eight. It cannot be replaced by a fixed amount per digit.
  const std::pair<qint64, int> cases[] = {{0, 56}, {1, 56}, {99999, 56}, {100000, 62}, {1000000, 70}, {99999999, 78}};
  for (auto [lines, width] : cases) EXPECT_EQ(GutterWidth(lines), width) << lines;
}

TEST(TextEditorFormat, GoToLineAnswers) {
  const struct {
    const char* answer;
    std::optional<qint64> line;
  } threeLines[] = {{"2", 2},     {" 2 ", 2},  {"\t3\n", 3}, {"0", {}},  {"4", {}},   {"-1", {}},
                    {"+2", {}},   {"2.0", {}}, {"1e2", {}},  {"0003", 3}, {"", {}},   {"   ", {}},
                    // 20 digits: a 64-bit read would wrap back into range.
                    {"18446744073709551618", {}}, {"00000000000000000000000000002", 2}};
  // The second argument is the document's line count; an answer outside 1 to 3 gives no line. The
  // 20-digit row is 2^64 + 2, which would wrap to 2, while the longer row after it is a true 2
  // behind zeros and has to pass.
  for (const auto& c : threeLines) EXPECT_EQ(GoToLineTarget(QString::fromUtf8(c.answer), 3), c.line) << c.answer;
  EXPECT_EQ(GoToLineTarget(QStringLiteral("007"), 7), 7);
  // A blank answer and a wrong one both give no line above; this check is what tells them apart.
  EXPECT_TRUE(IsBlankAnswer(QStringLiteral("  ")));
  EXPECT_FALSE(IsBlankAnswer(QStringLiteral(" x")));
  EXPECT_EQ(GoToLineMessage(3), QStringLiteral("Enter a line number from 1 to 3."));
}

TEST(TextEditorFormat, RevisionStampAndRecordNames) {
  const QString utf8 = QString::number(TextEncodingRegistry::kCodeUTF8);
  // The stamp joins number, line ending in hex, encoding code and BOM flag: 12, CR LF, UTF-8 and
  // true give 12:0D0A:, the code, then :1. The ending is not validated, so "x" is stamped as 78
  // below.
  EXPECT_EQ(RevisionString(12, QStringLiteral("\r\n"), TextEncoding::UTF8, true), QStringLiteral("12:0D0A:") + utf8 + ":1");
  EXPECT_EQ(RevisionString(-2, QStringLiteral("\n"), std::nullopt, false), QStringLiteral("-2:0A:") + utf8 + ":0");
  EXPECT_EQ(RevisionString(0, QStringLiteral("\r"), TextEncoding::MacRoman, false), QStringLiteral("0:0D:0:0"));
  EXPECT_EQ(RevisionString(0, QStringLiteral("x"), TextEncoding::MacRoman, false), QStringLiteral("0:78:0:0"));
  // Unknown endings and unknown keys both fall back to LF, so neither direction can fail.
  const std::pair<const char*, const char*> keys[] = {{"\n", "LF"}, {"\r\n", "CRLF"}, {"\r", "CR"}, {"x", "LF"}, {"", "LF"}};
  for (auto [ending, key] : keys) EXPECT_EQ(LineEndingKey(QString::fromUtf8(ending)), QString::fromUtf8(key));
  EXPECT_EQ(LineEndingForKey(QStringLiteral("CRLF")), QStringLiteral("\r\n"));
  EXPECT_EQ(LineEndingForKey(QStringLiteral("bogus")), QStringLiteral("\n"));
}

TEST(TextEditorFormat, SaveSuggestions) {
  const struct {
    const char* name;
    const char* suggested;
    SaveType type;
  } cases[] = {{"Untitled.txt", "Untitled.txt", SaveType::PlainText}, {"Data.JSON", "Data.JSON", SaveType::JSON},
               {"notes.xml", "notes.xml", SaveType::XML},              {"report.md", "report.md", SaveType::PlainText},
               {"Makefile", "Untitled.txt", SaveType::PlainText},      {".profile", "Untitled.txt", SaveType::PlainText}};
  // The type follows the extension without regard to case, and a kept name keeps its spelling. A
  // leading dot does not begin an extension, so .profile is treated like Makefile and gets the
  // default name.
  for (const auto& c : cases) {
    const SaveSuggestion s = SuggestSave(QString::fromUtf8(c.name));
    EXPECT_EQ(s.name, QString::fromUtf8(c.suggested)) << c.name;
    EXPECT_EQ(s.type, c.type) << c.name;
  }
}

TEST(TextEditorFormat, StandInsKeepOneUnitPerUnitAndPastedBreaksBecomeLF) {
  const QString kept = QString::fromUtf16(u"a\r\u2029\uFDD0\uFDD1\u00A0\u2028\n\U0001F600");
  const QString shown = ForView(kept);
  // Fatal, because the loop below indexes both texts by one size. Equal sizes also mean that a
  // position in the view is the same position in the kept text.
  ASSERT_EQ(shown.size(), kept.size());
  for (qsizetype i = 0; i < shown.size(); ++i) {
    EXPECT_FALSE(NeedsStandIn(shown[i])) << i;
    EXPECT_EQ(shown[i] != kept[i], NeedsStandIn(kept[i])) << i;
  }
  EXPECT_EQ(NormalizeLineBreaks(u"a\r\nb\rc\n\r"), QStringLiteral("a\nb\nc\n\n"));
}

TEST(TextEditorFormat, LineBreaksBecomeLineFeedsWhereverTheyStand) {
  const struct {
    const char16_t* text;
    const char16_t* normalized;
  } cases[] = {
      {u"", u""},
      {u"no breaks", u"no breaks"},
      {u"a\nb\n", u"a\nb\n"},
      {u"\r", u"\n"},
      {u"\r\n", u"\n"},
      {u"\r\ra", u"\n\na"},
      {u"\r\r\n\n", u"\n\n\n"},
      {u"\n\r", u"\n\n"},
      {u"x\r\ny\rz", u"x\ny\nz"},
      {u"\U0001F600\r\U0001F600", u"\U0001F600\n\U0001F600"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(NormalizeLineBreaks(text), QString::fromUtf16(c.normalized)) << text.toStdString();
  }
  // A long text with breaks far apart, of both kinds.
  QString text;
  QString normalized;
  // Lengths 0 to 96, 26 letters and 3 breaks have no common factor, so no combination repeats
  // within 2000 lines. Every 97th line is empty and puts two breaks side by side, but a lone CR is
  // then followed by CR LF and not by a bare LF, which would merge with it and spoil the expected
  // text.
  for (int i = 0; i < 2000; ++i) {
    const QString line = QString(i % 97, QLatin1Char('a' + i % 26));
    const char16_t* breaks[] = {u"\n", u"\r", u"\r\n"};
    text += line + QString::fromUtf16(breaks[i % 3]);
    normalized += line + QLatin1Char('\n');
  }
  EXPECT_EQ(NormalizeLineBreaks(text), normalized);
}

TEST(TextEditorFormat, TheViewsTextSharesAPlainTextAndNeverChangesTheKeptOne) {
  // Stand-ins at the start, in the middle and in the last unit of a text longer than one scan block.
  const QString plain = QString(3000, QLatin1Char('a')) + QStringLiteral("\n") + QString(3000, QLatin1Char('b'));
  const struct Case {
    const char* name;
    qsizetype at;  // where a unit needing a stand-in goes, or -1
    char16_t unit;
  } cases[] = {{"none", -1, 0},          {"a CR first", 0, u'\r'},  {"a paragraph separator", 2500, 0x2029},
               {"U+FDD0", 4000, 0xFDD0}, {"U+FDD1 last", 6000, 0xFDD1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString kept = plain;
    if (c.at >= 0) kept[c.at] = QChar(c.unit);
    // Built from the units, so it is a deep copy. A plain QString copy would share them with the
    // kept text, and a write through shared units would change both unnoticed.
    const QString before = QString(kept.constData(), kept.size());
    const QString shown = ForView(kept);
    EXPECT_EQ(kept, before) << "the kept text keeps its characters";
    EXPECT_EQ(shown, ForView(QStringView(kept))) << "a string and a view of it show alike";
    ASSERT_EQ(shown.size(), kept.size());
    if (c.at < 0) {
      // Compares addresses, not characters: equal pointers mean that both strings use one buffer.
      EXPECT_EQ(shown.constData(), kept.constData()) << "nothing to stand in: the units are shared, not copied";
    } else {
      EXPECT_EQ(shown[c.at], StandInFor(QChar(c.unit)));
      EXPECT_EQ(shown.left(c.at), kept.left(c.at));
      EXPECT_EQ(shown.mid(c.at + 1), kept.mid(c.at + 1));
    }
  }
}

}  // namespace
