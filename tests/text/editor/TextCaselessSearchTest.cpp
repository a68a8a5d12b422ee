// The fast case-insensitive search against Qt's own, which it must match result for result:
// random texts over units whose case variants are unusual (Kelvin sign, long s, sharp s, final
// sigma, dotted and dotless i), surrogate pairs with case and lone surrogates, every start.
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "text/editor/TextCaselessSearch.h"
#include "text/editor/TextEditorDocument.h"

namespace {

const QStringList kUnits = {
    QStringLiteral("a"),      QStringLiteral("A"),      QStringLiteral("k"),      QStringLiteral("K"),
    QStringLiteral("\u212A"), QStringLiteral("s"),      QStringLiteral("S"),      QStringLiteral("\u017F"),
    QStringLiteral("\u00DF"), QStringLiteral("\u1E9E"), QStringLiteral("\u03C3"), QStringLiteral("\u03C2"),
    QStringLiteral("\u03A3"), QStringLiteral("i"),      QStringLiteral("I"),      QStringLiteral("\u0130"),
    QStringLiteral("\u0131"), QStringLiteral("\u00E9"), QStringLiteral("\u00C9"), QStringLiteral("\n"),
    QStringLiteral("7"),      QString::fromUtf16(u"\U00010400"), QString::fromUtf16(u"\U00010428"),
    QString(QChar(0xD801)),   QString(QChar(0xDC00)),
};

QString RandomText(QRandomGenerator& random, int length) {
  QString text;
  while (text.size() < length) text += kUnits[random.bounded(int(kUnits.size()))];
  return text;
}

// A needle cut from the text, each unit's case flipped at random, or made of random units.
QString RandomNeedle(QRandomGenerator& random, const QString& text) {
  const int length = 1 + random.bounded(8);
  if (text.size() <= length || random.bounded(4) == 0) return RandomText(random, length).left(length);
  QString needle = text.mid(random.bounded(int(text.size() - length)), length);
  for (QChar& unit : needle)
    if (random.bounded(2)) unit = unit.isUpper() ? unit.toLower() : unit.toUpper();
  return needle;
}

TEST(TextCaselessSearch, FindsWhatQtsOwnSearchFindsFromEveryStart) {
  QRandomGenerator random(59);
  // Short texts, and long ones where Qt searches by skip tables for needles over five units.
  for (const int length : {0, 1, 9, 40, 700}) {
    for (int round = 0; round < (length > 100 ? 40 : 200); ++round) {
      const QString text = RandomText(random, length);
      const QString needle = RandomNeedle(random, text);
      const TextCaselessSearch caseless(needle);
      SCOPED_TRACE("text " + text.toStdString() + " needle " + needle.toStdString());
      for (qsizetype from = -2; from <= text.size() + 1; ++from) {
        ASSERT_EQ(caseless.IndexIn(text, from), text.indexOf(needle, from, Qt::CaseInsensitive)) << "from " << from;
        ASSERT_EQ(caseless.LastIndexIn(text, from), text.lastIndexOf(needle, from, Qt::CaseInsensitive)) << "from " << from;
      }
    }
  }
}

TEST(TextCaselessSearch, MatchesEveryCaseVariantOfAPlainWord) {
  const QString text = QStringLiteral("x \u212Aelvin KELVIN kelvin \u017Fun SUN");
  const struct {
    QString needle;
    QList<qsizetype> starts;
  } cases[] = {
      {QStringLiteral("kelvin"), {2, 9, 16}},
      {QStringLiteral("sun"), {23, 27}},
      {QStringLiteral("n s"), {21, 25}},  // the long s is an s
      {QStringLiteral("x"), {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.needle.toStdString());
    const TextCaselessSearch caseless(c.needle);
    QList<qsizetype> starts;
    for (qsizetype at = caseless.IndexIn(text, 0); at >= 0; at = caseless.IndexIn(text, at + 1)) starts.append(at);
    EXPECT_EQ(starts, c.starts);
  }
}

// The document's find and count give what Qt's search gave them, wrapping included.
TEST(TextEditorDocument, FindAndCountAgreeWithQtsOwnSearch) {
  QRandomGenerator random(7);
  for (int round = 0; round < 150; ++round) {
    const QString text = RandomText(random, int(random.bounded(300)));
    const QString needle = RandomNeedle(random, text);
    TextEditorDocument document;
    document.ResetText(text);
    document.CountText();
    SCOPED_TRACE("text " + text.toStdString() + " needle " + needle.toStdString());
    qint64 count = 0;
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
      ++count;
    ASSERT_EQ(document.CountMatches(needle), count);
    for (qint64 at = -2; at <= text.size() + 1; ++at) {
      qsizetype next = text.indexOf(needle, at, Qt::CaseInsensitive);
      if (next < 0) next = text.indexOf(needle, 0, Qt::CaseInsensitive);
      qsizetype previous = at > 0 ? text.lastIndexOf(needle, at - 1, Qt::CaseInsensitive) : -1;
      if (previous < 0) previous = text.lastIndexOf(needle, -1, Qt::CaseInsensitive);
      ASSERT_EQ(document.FindFrom(needle, at), next) << "from " << at;
      if (at <= text.size()) {
        ASSERT_EQ(document.FindBefore(needle, at), previous) << "before " << at;
      }
    }
  }
}

}  // namespace
