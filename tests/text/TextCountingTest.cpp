#include "TextTestSupport.h"
#include "text/TextCounting.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>

namespace {

TEST(CountCharacters, Table) {
  const struct {
    QString text;
    qint64 characters;
    qint64 nonWhitespace;
  } cases[] = {
      {QString(), 0, 0},
      {QStringLiteral("a b\tc"), 5, 3},
      {QString::fromUtf8("\xF0\x9F\x98\x80"), 1, 1},
      {QString::fromUtf8("e\xCC\x81"), 2, 2},
      {QString::fromUtf8("\xC2\xA0\xE3\x80\x80\xC2\x85"), 3, 0},
      {QString::fromUtf8("\xE2\x80\x8B"), 1, 1},  // zero-width space is not white space
      {QString(QChar(0xFEFF)) + QChar(0x180E), 2, 2},  // fromUtf8 would drop a leading mark
      {QString::fromUtf8("\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\x8A\x0B\x0C"), 5, 0},
      {QString(QChar(0xD800)) + QLatin1Char('a'), 2, 2},  // an unpaired surrogate counts alone
  };
  for (const auto& c : cases) {
    qint64 characters = -1;
    qint64 nonWhitespace = -1;
    TextCounting::CountCharacters(c.text, characters, nonWhitespace);
    EXPECT_EQ(characters, c.characters) << c.text.toStdString();
    EXPECT_EQ(nonWhitespace, c.nonWhitespace) << c.text.toStdString();
    EXPECT_EQ(TextCounting::CharacterCount(c.text), c.characters) << c.text.toStdString();  // the strip's count
  }
}

// Runs without surrogates are passed over several units at a time: a pair, an unpaired
// surrogate or a pair cut by the text's end counts the same at every offset and length.
TEST(CountCharacters, SurrogatesAtEveryOffset) {
  const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
  const struct {
    const char* name;
    QString piece;
    qint64 characters;
  } pieces[] = {
      {"pair", pair, 1},
      {"two pairs", pair + pair, 2},
      {"lone high", QString(QChar(0xD83D)), 1},
      {"lone low", QString(QChar(0xDE00)), 1},
      {"high high low", QString(QChar(0xD83D)) + pair, 2},
  };
  for (const auto& p : pieces) {
    for (int before = 0; before < 10; ++before) {
      for (int after = 0; after < 10; ++after) {
        const QString text = QString(before, QLatin1Char('a')) + p.piece + QString(after, QLatin1Char('b'));
        EXPECT_EQ(TextCounting::CharacterCount(text), before + p.characters + after)
            << p.name << " " << before << "+" << after;
      }
    }
  }
  // A high surrogate ending the text, after runs the scan passes over.
  EXPECT_EQ(TextCounting::CharacterCount(QString(11, QLatin1Char('a')) + QChar(0xD83D)), 12);
}

TEST(FastLineCount, Table) {
  const struct {
    const char* text;
    qint64 lines;
  } cases[] = {
      {"", 1},       {"a", 1},       {"a\n", 2},     {"a\r\nb", 2},          {"a\rb\nc", 3},
      {"\n\r", 3},   {"\r\r\n", 3},  {"a\xE2\x80\xA8" "b", 1}, {"a\xC2\x85" "b", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(TextCounting::FastLineCount(QString::fromUtf8(c.text)), c.lines) << c.text;
}

TEST(WordCount, Table) {
  const struct {
    const char* text;
    qint64 words;
  } cases[] = {
      {"", 0},
      {"   \n\t ", 0},
      {"one", 1},
      {"two words", 2},
      {"Hello, world! How are you?", 5},
      {"don't stop", 2},
      {"3.14 and 42", 3},
      {"— … ¡!", 0},
      {"caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", 3},
      {"line one\nline two\r\nline three", 6},
  };
  for (const auto& c : cases) EXPECT_EQ(TextCounting::WordCount(QString::fromUtf8(c.text)), c.words) << c.text;
}

TEST(CharacterCount, KeptEditByEditItEqualsACountOfTheWholeText) {
  // Pairs made and broken at an edit's edges: lone halves, halves meeting, pairs split.
  QRandomGenerator random(20261228);
  const QString alphabet = QString::fromUtf16(u"a\n\xD83D\xDE00\xD83D\xDE00");
  QString text;
  qint64 count = 0;
  for (int round = 0; round < 20000; ++round) {
    const qint64 position = random.bounded(int(text.size() + 1));
    const qint64 removed = random.bounded(int(std::min<qint64>(3, text.size() - position) + 1));
    QString inserted;
    for (int i = random.bounded(4); i > 0; --i) inserted += alphabet[random.bounded(int(alphabet.size()))];
    const qint64 before = TextCounting::SurrogatePairsAround(text, position, removed);
    text.replace(position, removed, inserted);
    count += inserted.size() - removed + before - TextCounting::SurrogatePairsAround(text, position, inserted.size());
    ASSERT_EQ(count, TextCounting::CharacterCount(text)) << "round " << round;
    if (text.size() > 200) text.clear(), count = 0;
  }
}

}  // namespace
