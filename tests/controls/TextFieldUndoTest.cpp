/*
 * Puts a single-line field in a shown window, types, clicks or sets its text, and checks the
 * snapshots, signals and opened addresses that follow. Typed and assigned texts feed one history,
 * which both the undo action and the undo key step back through. The field shares its tick clock
 * with the text area, and that clock and the speaker are set again by the tests that replace them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "controls/Speech.h"
#include "controls/TextFieldUndo.h"

namespace {

struct Shown {
  QWidget window;
  TextFieldUndo* field = new TextFieldUndo(&window);
  explicit Shown(const QString& text = QString()) {
    // The text goes in before the window shows, so it is the starting entry of the history and not
    // an edit to undo; the password test relies on that.
    field->setText(text);
    window.show();
  }
};

}  // namespace

TEST(TextFieldUndo, TypingRecordsSnapshotsAndUndoStepsBack) {
  Shown s;
  TextFieldUndo& field = *s.field;
  EXPECT_EQ(field.Snapshots(), QStringList({""}));
  QTest::keyClicks(&field, "abc");
  EXPECT_EQ(field.Snapshots(), QStringList({"", "a", "ab", "abc"}));
  // Undo drops the newest entry, "abc", and shows the one below it with the caret at its end.
  field._EditUndo_Action();
  EXPECT_EQ(field.text(), "ab");
  EXPECT_EQ(field.cursorPosition(), 2);
  EXPECT_EQ(field.Snapshots(), QStringList({"", "a", "ab"}));
  QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);  // the editor's undo key uses the same history
  EXPECT_EQ(field.text(), "a");

  field.setText("A");  // only the case changed: still undoable
  EXPECT_EQ(field.Snapshots().last(), "A");
  field.setReadOnly(true);
  field._EditUndo_Action();
  EXPECT_EQ(field.text(), "A");
}

TEST(TextFieldUndo, HistoryKeepsTheNewest21) {
  Shown s("start");
  // "start" and 25 edits make 26 entries; the five oldest go, "start" and v1 to v4.
  for (int i = 1; i <= 25; ++i) s.field->setText(QStringLiteral("v%1").arg(i));
  EXPECT_EQ(s.field->Snapshots().size(), 21);
  EXPECT_EQ(s.field->Snapshots().first(), "v5");
}

TEST(TextFieldUndo, OneTrailingLineEndIsRemovedPerPass) {
  Shown s;
  int changes = 0;
  QObject::connect(s.field, &TextFieldUndo::TextChanged, [&] { ++changes; });
  s.field->setText("x\r\n");
  EXPECT_EQ(s.field->text(), "x");
  EXPECT_EQ(s.field->LastText(), "x");
  EXPECT_EQ(s.field->cursorPosition(), 1);
  // The text was recorded before its line end came off, so the history holds the raw form, yet
  // listeners hear one TextChanged.
  EXPECT_TRUE(s.field->Snapshots().contains("x\r\n"));
  EXPECT_EQ(changes, 1);
}

TEST(TextFieldUndo, ReturnCaptureAndKeyFiltering) {
  Shown s;
  TextFieldUndo& field = *s.field;
  int actions = 0;
  QObject::connect(&field, &TextFieldUndo::Action, [&] { ++actions; });
  EXPECT_FALSE(field.Event_KeyDown("\r"));
  field.CaptureEnterKey = true;
  EXPECT_TRUE(field.Event_KeyDown("\r"));
  EXPECT_EQ(actions, 1);
  field.NumberField = true;
  QTest::keyClicks(&field, "1a2.");
  EXPECT_EQ(field.text(), "12");
  // The listener answers through the reference: setting it to true takes the key, so "3" never
  // reaches the text while "4" does.
  QObject::connect(&field, &TextFieldUndo::KeyDown, [](const QString& key, bool& handled) { handled = key == "3"; });
  QTest::keyClicks(&field, "34");
  EXPECT_EQ(field.text(), "124");
}

TEST(TextFieldUndo, DoublePressesAndURLs) {
  double now = 0;
  TextAreaUndo::TickClock = [&] { return now; };
  QList<QUrl> opened;
  TextFieldUndo::OpenURL = [&](const QUrl& url) { opened << url; };
  Shown s;
  TextFieldUndo& field = *s.field;
  int doubles = 0;
  QObject::connect(&field, &TextFieldUndo::DoublePressed, [&](int, int) { ++doubles; });
  now = 1000;
  QTest::mouseClick(&field, Qt::LeftButton);
  now += 54;  // 0.9 s
  QTest::mouseClick(&field, Qt::LeftButton);
  now += 5;
  QTest::mouseClick(&field, Qt::LeftButton);
  // The presses come at 1000, 1054 and 1059, at 60 ticks a second; just one of the two gaps yields
  // a double press.
  EXPECT_EQ(doubles, 1);

  field.URLField = true;
  QTest::mouseClick(&field, Qt::LeftButton, Qt::ControlModifier);  // empty: not taken
  EXPECT_TRUE(opened.isEmpty());
  const struct {
    const char* text;
    const char* url;
  } cases[] = {
      {"someone@example.org", "mailto:someone@example.org"},
      {"example.org/page", "http://example.org/page"},
      {"https://example.org", "https://example.org"},
  };
  for (const auto& c : cases) {
    field.setText(c.text);
    QTest::mouseClick(&field, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.takeLast().toString(), c.url);
  }
  EXPECT_EQ(field.palette().color(QPalette::Text), QColor(0, 0, 255));
  TextAreaUndo::TickClock = [] { return 0.0; };
}

TEST(TextFieldUndo, PasswordSilencesSpeechAndMenuEnabling) {
  Shown s("secret");
  TextFieldUndo& field = *s.field;
  QStringList spoken;
  Speech::SetSpeaker([&](const QString& text) { spoken << text; });
  QAction undo, selectAll, start, stop, speech;
  for (QAction* action : {&undo, &selectAll, &start, &stop, &speech}) action->setEnabled(false);
  TextAreaMenuBar bar;
  bar.EditUndo = &undo;
  bar.EditSelectAll = &selectAll;
  bar.SpeechStartSpeaking = &start;
  bar.SpeechStopSpeaking = &stop;
  bar.EditSpeech = &speech;

  field.SetPassword(true);
  // The repeated call must change nothing more: a single SetPassword(false) below is enough to let
  // the field speak again.
  field.SetPassword(true);
  EXPECT_TRUE(field.Password());
  field.Event_MenuBarSelected(bar);
  EXPECT_FALSE(undo.isEnabled());  // one snapshot only
  EXPECT_TRUE(selectAll.isEnabled());
  EXPECT_FALSE(start.isEnabled());
  EXPECT_TRUE(stop.isEnabled());
  EXPECT_TRUE(speech.isEnabled());
  field._SpeechStartSpeaking_Action();
  EXPECT_TRUE(spoken.isEmpty());
  field.SetPassword(false);
  field._SpeechStartSpeaking_Action();
  EXPECT_EQ(spoken, QStringList({"secret"}));
  Speech::SetSpeaker({});
}

TEST(TextFieldUndo, ReplaceAllDoesNotSearchItsOwnReplacement) {
  Shown s("abca");
  // After the first "aa" the search resumes at position 2, so the next match is the final "a" of
  // the original text.
  s.field->StyleReplaceAll("a", "aa");
  EXPECT_EQ(s.field->text(), "aabcaa");
  s.field->StyleReplace("BC", "");
  EXPECT_EQ(s.field->text(), "aaaa");
}

// A line edit keeps 32,767 characters of a paste unless told otherwise; this field holds any
// length until its owner sets a limit.
TEST(TextFieldUndo, APastedValueOfAnyLengthIsKeptWhole) {
  TextFieldUndo field;
  const QString value(100000, QLatin1Char('v'));
  field.insert(value);  // what a paste does
  EXPECT_EQ(field.text().size(), value.size());
}
