// The editor's document without a view: golden edit cases (an origin text, the edits a view or
// the user makes, the expected text), each step checked against a rebuilt line index, a fresh
// character count and the view text the test keeps beside it.
#include <gtest/gtest.h>

#include <vector>

#include "common/CaseName.h"
#include "text/TextCounting.h"
#include "text/editor/TextEditorDocument.h"
#include "text/editor/TextEditorFormat.h"

namespace {

struct Step {
  enum Kind { View, Paste, Undo, Redo, Replace } kind;
  qint64 at = 0;      // View: view position; Paste: kept start
  qint64 length = 0;  // View: view units the change took; Paste: kept units selected
  QString text;       // View: what the range reads now; Paste: pasted; Replace: the new text
};

Step ViewEdit(qint64 at, qint64 taken, const QString& now) { return {Step::View, at, taken, now}; }
Step PasteAt(qint64 at, qint64 length, const QString& text) { return {Step::Paste, at, length, text}; }
Step ReplaceWith(const QString& text) { return {Step::Replace, 0, 0, text}; }
const Step kUndo{Step::Undo, 0, 0, {}};
const Step kRedo{Step::Redo, 0, 0, {}};

// A new document as the window opens one: the text, then its counts.
void Open(TextEditorDocument& document, const QString& text) {
  document.ResetText(text);
  document.CountText();
}

QString U(const char16_t* text) { return QString::fromUtf16(text); }
// The view's text for a kept text, with the default stand-ins.
QString Shown(const QString& kept) { return TextEditorFormat::ForView(kept); }

const QString kLong(5000, QLatin1Char('a'));  // one line the view shows in two pieces, cut at 4096

struct Golden {
  std::string name;
  QString origin;
  QList<Step> steps;
  QString expected;
  QList<qint64> starts;
  qint64 characters;
  QString history;        // the undo step's name "|" the redo step's name
  QList<qint64> breaks{}; // the view's pieces at the end
};

void PrintTo(const Golden& c, std::ostream* out) { *out << c.name; }

class TextEditorDocumentGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(TextEditorDocumentGolden, EditsGiveTheExpectedTextLinesAndCount) {
  const Golden& c = GetParam();
  TextEditorDocument document;
  Open(document, c.origin);
  QString view = document.LayOutView();
  int index = 0;
  for (const Step& step : c.steps) {
    SCOPED_TRACE("step " + std::to_string(++index));
    if (step.kind == Step::View) {
      const auto change = document.ViewChanged(step.at, step.length, step.text);
      ASSERT_TRUE(change);
      view.replace(step.at, step.length, step.text);
      document.Type(change->edit, change->edit.position + change->edit.inserted.size());
    } else {
      if (step.kind == Step::Paste) ASSERT_TRUE(document.Paste(step.at, step.length, step.text));
      else if (step.kind == Step::Undo) ASSERT_TRUE(document.Undo());
      else if (step.kind == Step::Redo) ASSERT_TRUE(document.Redo());
      else ASSERT_TRUE(document.ReplaceAll(step.text, QStringLiteral("Cleanup"), 0, 0));
      // The window shows such an edit afresh; the view is then the kept text laid out again.
      view = document.LayOutView();
    }
    TextLineIndex rebuilt;
    rebuilt.Rebuild(document.Text());
    EXPECT_EQ(document.LineIndex().Starts(), rebuilt.Starts());
    EXPECT_EQ(document.Characters(), TextCounting::CharacterCount(document.Text()));
    EXPECT_EQ(document.ViewSlice(0, document.ViewLength()), view) << "the pieces map the view the test holds";
  }
  EXPECT_EQ(document.Text(), c.expected);
  EXPECT_EQ(document.LineIndex().Starts(), c.starts);
  EXPECT_EQ(document.Characters(), c.characters);
  EXPECT_EQ(document.History().UndoName() + QLatin1Char('|') + document.History().RedoName(), c.history);
  EXPECT_EQ(document.Pieces().Breaks(), c.breaks);
}

const QString kPair = U(u"\U0001F600");  // D83D DE00
const QChar kHigh(0xD83D), kLow(0xDE00);

INSTANTIATE_TEST_SUITE_P(
    Cases, TextEditorDocumentGolden,
    ::testing::Values(
        // ---- pieces of a long line ----
        Golden{"typing before a piece moves its separator", kLong, {ViewEdit(0, 0, "X")}, "X" + kLong, {0}, 5001,
               "Typing|", {4097}},
        Golden{"deleting a piece separator changes no kept text", kLong, {ViewEdit(4096, 1, "")}, kLong, {0}, 5000, "|"},
        Golden{"backspace over a separator takes the unit before it", kLong, {ViewEdit(4095, 2, "")},
               QString(4999, QLatin1Char('a')), {0}, 4999, "Typing|"},
        Golden{"typing at the start of the later piece", kLong, {ViewEdit(4097, 0, "Y")},
               kLong.left(4096) + "Y" + kLong.mid(4096), {0}, 5001, "Typing|", {4096}},
        Golden{"typing at the end of the earlier piece", kLong, {ViewEdit(4096, 0, "Z")},
               kLong.left(4096) + "Z" + kLong.mid(4096), {0}, 5001, "Typing|", {4097}},
        Golden{"a change across a separator replaces the kept units on both sides", kLong,
               {ViewEdit(4090, 10, "QQ")}, kLong.left(4090) + "QQ" + kLong.mid(4099), {0}, 4993, "Typing|"},
        Golden{"undoing a change across a separator gives the long line back", kLong,
               {ViewEdit(4090, 10, "QQ"), kUndo}, kLong, {0}, 5000, "|Typing", {4096}},
        // The separator before it stays; the window splits the emptied piece again.
        Golden{"a line feed typed at the start of a piece is a kept line break", kLong + "\nb",
               {ViewEdit(4097, 0, "\n")}, kLong.left(4096) + "\n" + kLong.mid(4096) + "\nb", {0, 4097, 5002}, 5003,
               "Typing|", {4096}},
        // ---- stand-ins ----
        Golden{"a re-laid-out range that reads the same is no edit", U(u"a\rb\u2029c"),
               {ViewEdit(0, 5, Shown(U(u"a\rb\u2029c")))}, U(u"a\rb\u2029c"), {0, 2}, 5, "|"},
        Golden{"a change beside a stand-in keeps the unit behind it", U(u"a\rb"),
               {ViewEdit(0, 3, Shown(U(u"x\rb")))}, U(u"x\rb"), {0, 2}, 3, "Typing|"},
        Golden{"typing over a stand-in replaces the unit behind it", U(u"a\rb"), {ViewEdit(1, 1, "X")}, "aXb", {0}, 3,
               "Typing|"},
        // ---- CR LF pairs ----
        Golden{"an edit between CR and LF splits the pair into two breaks", U(u"a\r\nb"), {ViewEdit(2, 0, "X")},
               U(u"a\rX\nb"), {0, 2, 4}, 5, "Typing|"},
        Golden{"undoing the split pairs CR and LF again", U(u"a\r\nb"), {ViewEdit(2, 0, "X"), kUndo}, U(u"a\r\nb"),
               {0, 3}, 4, "|Typing"},
        Golden{"redoing the split divides them again", U(u"a\r\nb"), {ViewEdit(2, 0, "X"), kUndo, kRedo},
               U(u"a\rX\nb"), {0, 2, 4}, 5, "Typing|"},
        Golden{"taking the unit between CR and LF makes them one break", U(u"a\rX\nb"), {ViewEdit(2, 1, "")},
               U(u"a\r\nb"), {0, 3}, 4, "Typing|"},
        Golden{"a line feed typed after a CR joins it", U(u"a\rb"), {ViewEdit(2, 0, "\n")}, U(u"a\r\nb"), {0, 3}, 4,
               "Typing|"},
        Golden{"a paste makes its line breaks LF", "ab", {PasteAt(1, 0, U(u"1\r\n2\r3"))}, U(u"a1\n2\n3b"),
               {0, 3, 5}, 7, "Paste|"},
        // ---- surrogate pairs at the edges of an edit ----
        Golden{"removing the high half of a pair leaves a lone low surrogate", "a" + kPair + "b",
               {ViewEdit(1, 1, "")}, QStringLiteral("a") + kLow + "b", {0}, 3, "Typing|"},
        Golden{"a high surrogate before a lone low one makes a pair", QStringLiteral("a") + kLow + "b",
               {ViewEdit(1, 0, QString(kHigh))}, "a" + kPair + "b", {0}, 3, "Typing|"},
        Golden{"a low surrogate after a lone high one makes a pair", QStringLiteral("a") + kHigh + "b",
               {ViewEdit(2, 0, QString(kLow))}, "a" + kPair + "b", {0}, 3, "Typing|"},
        Golden{"an emoji replaced by one with the same high half", kPair, {ViewEdit(0, 2, U(u"\U0001F601")), kUndo},
               kPair, {0}, 1, "|Typing"},
        Golden{"typing between two pairs", kPair + kPair, {ViewEdit(2, 0, "x")}, kPair + "x" + kPair, {0}, 3,
               "Typing|"},
        Golden{"removing a whole pair", "x" + kPair + "y", {ViewEdit(1, 2, "")}, "xy", {0}, 2, "Typing|"},
        Golden{"a paste into the middle of a pair breaks it", kPair, {PasteAt(1, 0, "x")},
               QString(kHigh) + "x" + kLow, {0}, 3, "Paste|"},
        Golden{"undoing that paste joins the halves again", kPair, {PasteAt(1, 0, "x"), kUndo}, kPair, {0}, 1,
               "|Paste"},
        // ---- the history ----
        Golden{"typing coalesces into one step", "", {ViewEdit(0, 0, "a"), ViewEdit(1, 0, "b"), kUndo}, "", {0}, 0,
               "|Typing"},
        Golden{"a line feed ends a typing step", "", {ViewEdit(0, 0, "a\n"), ViewEdit(2, 0, "b"), kUndo}, "a\n",
               {0, 2}, 2, "Typing|Typing"},
        Golden{"backspaces coalesce", "abc", {ViewEdit(2, 1, ""), ViewEdit(1, 1, ""), kUndo}, "abc", {0}, 3,
               "|Typing"},
        Golden{"a paste over a selection undoes to the selected text", "one two", {PasteAt(0, 3, "1"), kUndo},
               "one two", {0}, 7, "|Paste"},
        Golden{"the whole text replaced is one named step", "a\nb", {ReplaceWith("x")}, "x", {0}, 1, "Cleanup|"},
        Golden{"undoing a replacement gives the text before it", "a\nb", {ViewEdit(0, 0, "z"), ReplaceWith("x"), kUndo},
               "za\nb", {0, 3}, 4, "Typing|Cleanup"},
        Golden{"a new edit drops what could be redone", "ab", {ViewEdit(2, 0, "c"), kUndo, ViewEdit(0, 0, "z")},
               "zab", {0}, 3, "Typing|"}),
    CaseName::By(&Golden::name));

TEST(TextEditorDocument, AViewChangeOutsideTheViewIsRefusedAndChangesNothing) {
  TextEditorDocument document;
  Open(document, kLong);
  document.LayOutView();
  for (const auto& [at, taken] : {std::pair<qint64, qint64>{-1, 0}, {0, -1}, {5000, 2}, {5002, 0}}) {
    SCOPED_TRACE(std::to_string(at) + "+" + std::to_string(taken));
    EXPECT_FALSE(document.ViewChanged(at, taken, QStringLiteral("x")));
  }
  EXPECT_EQ(document.Text(), kLong);
  EXPECT_EQ(document.Pieces().Breaks(), QList<qint64>{4096});
  EXPECT_FALSE(document.History().CanUndo());
}

// A view of joined lines shows some line feeds as line separators: the view reads them as the
// kept line feeds they are, a line separator of the text's own stays one, and a join taken by
// an edit is a line feed taken.
TEST(TextEditorDocument, JoinedLinesReadAsTheLineFeedsTheyStandFor) {
  const QChar S = QChar::LineSeparator;
  TextEditorDocument document;
  Open(document, QString("ab\ncd%1e\nf").arg(S));  // its own separator at 5
  document.Pieces().Reset({}, {2, 7});
  EXPECT_EQ(document.ViewSlice(0, document.ViewLength()), QString("ab%1cd%1e%1f").arg(S));
  const struct {
    const char* name;
    qint64 at, taken;
    QString now;
    TextEdit edit;
    QList<qint64> joins;
  } steps[] = {
      {"a range laid out again is no edit", 0, 9, QString("ab%1cd%1e%1f").arg(S), {9, {}, {}}, {2, 7}},
      {"typing before a join moves it", 1, 0, "x", {1, {}, "x"}, {3, 8}},
      {"backspace over a join takes the line feed", 3, 1, "", {3, "\n", {}}, {7}},
      {"a line separator typed is the text's own", 0, 0, QString(S), {0, {}, QString(S)}, {8}},
      {"typing over the own separator and the join", 6, 3, "y", {6, QString("%1e\n").arg(S), "y"}, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto change = document.ViewChanged(step.at, step.taken, step.now);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->edit.position, step.edit.position);
    EXPECT_EQ(change->edit.removed, step.edit.removed);
    EXPECT_EQ(change->edit.inserted, step.edit.inserted);
    if (!change->edit.removed.isEmpty() || !change->edit.inserted.isEmpty())
      document.Type(change->edit, change->edit.position + change->edit.inserted.size());
    // As vectors: Qt's own comparison of an emptied list with an empty one reads no units but
    // passes a null pointer along.
    const QList<qint64>& joins = document.Pieces().Joins();
    EXPECT_EQ(std::vector<qint64>(joins.cbegin(), joins.cend()), std::vector<qint64>(step.joins.cbegin(), step.joins.cend()));
  }
  EXPECT_EQ(document.Text(), QString("%1axbcdyf").arg(S));
}

TEST(TextEditorDocument, NothingToChangeIsNoStep) {
  TextEditorDocument document;
  Open(document, QStringLiteral("same"));
  EXPECT_FALSE(document.ReplaceAll(QStringLiteral("same"), QStringLiteral("Cleanup"), 0, 0));
  EXPECT_FALSE(document.Paste(2, 0, QString()));
  EXPECT_FALSE(document.Undo());
  EXPECT_FALSE(document.Redo());
  EXPECT_FALSE(document.History().CanUndo());
}

TEST(TextEditorDocument, TheSavedPointFollowsUndoAndRedo) {
  TextEditorDocument document;
  Open(document, QStringLiteral("ab"));
  document.MarkClean();
  document.Type(TextEdit{2, QString(), QStringLiteral("c")}, 3);
  EXPECT_FALSE(document.IsAtClean());
  document.Undo();
  EXPECT_TRUE(document.IsAtClean());
  document.Redo();
  document.MarkClean();
  document.Undo();
  EXPECT_FALSE(document.IsAtClean());
  // A change beside the history: no step comes back to the saved text.
  document.LoseClean();
  document.Redo();
  EXPECT_FALSE(document.IsAtClean());
}

TEST(TextEditorDocument, SelectionCountsAreClampedToTheText) {
  TextEditorDocument document;
  Open(document, "a" + kPair + "b");
  EXPECT_EQ(document.CharactersIn(0, 4), 3);
  EXPECT_EQ(document.CharactersIn(1, 2), 1);
  EXPECT_EQ(document.CharactersIn(2, 100), 2) << "a lone low half and b";
  EXPECT_EQ(document.CharactersIn(9, 3), 0);
  EXPECT_EQ(document.CharactersIn(0, 0), 0);
}

// Find ignores case, wraps past either end, and counts matches that do not overlap.
TEST(TextEditorDocument, FindWrapsAndIgnoresCase) {
  TextEditorDocument document;
  Open(document, QStringLiteral("Alpha beta ALPHA\naaaa"));
  const struct {
    const char* search;
    qint64 from;    // FindFrom's start
    qint64 before;  // FindBefore's limit
    qint64 next;
    qint64 previous;
    qint64 count;
  } cases[] = {
      {"alpha", 0, 0, 0, 11, 2},   // backwards from the start wraps to the last
      {"alpha", 1, 11, 11, 0, 2},  // forwards past the first; backwards stops before 11
      {"alpha", 12, 12, 0, 11, 2}, // forwards past the last wraps to the first
      {"aa", 17, 21, 17, 19, 2},   // "aaaa" holds two, not three
      {"zz", 0, 5, -1, -1, 0},
  };
  for (const auto& c : cases) {
    const QString search = QString::fromUtf8(c.search);
    SCOPED_TRACE(std::string(c.search) + " from " + std::to_string(c.from));
    EXPECT_EQ(document.FindFrom(search, c.from), c.next);
    EXPECT_EQ(document.FindBefore(search, c.before), c.previous);
    EXPECT_EQ(document.CountMatches(search), c.count);
  }
  EXPECT_EQ(document.CountMatches(QString()), 0);
}

}  // namespace
