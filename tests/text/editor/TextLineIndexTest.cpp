#include "text/editor/TextLineIndex.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

QList<qint64> Built(const QString& text) {
  TextLineIndex index;
  index.Rebuild(text);
  return index.Starts();
}

TEST(TextLineIndex, BreaksAreLFLoneCRAndCRLFOnly) {
  struct Case {
    const char16_t* text;
    QList<qint64> starts;
  } cases[] = {
      {u"", {0}},
      {u"a", {0}},
      {u"a\n", {0, 2}},
      {u"a\r\nb", {0, 3}},
      {u"a\rb", {0, 2}},
      {u"\r\r\n\n", {0, 1, 3, 4}},
      {u"a\u2028b\u2029c\u0085d\fe\vf", {0}},  // none of these ends a line
  };
  for (const Case& c : cases) EXPECT_EQ(Built(QString::fromUtf16(c.text)), c.starts) << QString::fromUtf16(c.text).toStdString();
}

// Lines of every length up to a few words, with breaks of one kind and of all kinds mixed:
// the runs between breaks are passed over several units at a time.
TEST(TextLineIndex, EveryLineLengthAndBreakKind) {
  const QStringList kinds[] = {{QStringLiteral("\n")}, {QStringLiteral("\r\n")}, {QStringLiteral("\r")},
                               {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}};
  for (const QStringList& breaks : kinds) {
    QString text;
    QList<qint64> starts{0};
    for (int length = 0; length < 24; ++length) {
      text += QString(length, QLatin1Char('a'));
      text += breaks[length % breaks.size()];
      starts.append(text.size());
    }
    text += QStringLiteral("tail");
    EXPECT_EQ(Built(text), starts) << text.toStdString();
  }
}

TEST(TextLineIndex, LookupPlacesBreaksOnTheLineTheyEnd) {
  TextLineIndex index;
  index.Rebuild(u"ab\r\ncd\n");  // starts 0, 4, 7
  const std::pair<qint64, qint64> cases[] = {{-5, 0}, {0, 0}, {2, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {99, 2}};
  for (auto [position, line] : cases) EXPECT_EQ(index.LineIndexForCharIndex(position), line) << position;
}

// Every edit kept up to date must equal a rebuild of the text after it, CR LF pairs made and
// broken at the edit's edges included.
TEST(TextLineIndex, EditsKeepTheIndexEqualToAFullRebuild) {
  QRandomGenerator random(20261227);
  const QString alphabet = QStringLiteral("ab\n\r\r\n\u2029");
  QString text;
  TextLineIndex index;
  index.Rebuild(text);
  for (int round = 0; round < 20000; ++round) {
    const qint64 position = text.isEmpty() ? 0 : random.bounded(int(text.size() + 1));
    const qint64 removed = random.bounded(int(std::min<qint64>(4, text.size() - position) + 1));
    QString inserted;
    const int count = random.bounded(4);
    for (int i = 0; i < count; ++i) inserted += alphabet[random.bounded(int(alphabet.size()))];
    text.replace(position, removed, inserted);
    index.ApplyEdit(text, position, removed, inserted.size());
    ASSERT_EQ(index.Starts(), Built(text)) << "round " << round << " at " << position << " -" << removed << " +"
                                           << inserted.size();
    if (text.size() > 400) text.clear(), index.Rebuild(text);
  }
}

}  // namespace
