/*
 * Drives real text areas through typing, direct handler calls and hand-made events, then compares
 * their text, caret, history and signals with fixed values. The multi-line and native flags given
 * at construction settle whether the area keeps snapshots of its own or leaves undo to the editor.
 * The tick clock, the speaker and the default locale belong to the whole process, so a test that
 * changes one sets it again before it ends.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QTextBlock>

#include "controls/Speech.h"
#include "controls/TextAreaUndo.h"

namespace {

// An area that has opened, as it is once its window shows.
struct Shown {
  QWidget window;
  TextAreaUndo* area;
  Shown(bool multiLine, bool native) : area(new TextAreaUndo(&window, multiLine, native)) {
    window.resize(300, 200);
    window.show();
  }
};

QStringList Captions(const QMenu& menu) {
  QStringList captions;
  for (QAction* action : menu.actions()) captions << (action->isSeparator() ? "-" : action->text());
  return captions;
}

}  // namespace

TEST(TextAreaUndo, OwnHistoryKeepsTheNewest21AndUndoesStepByStep) {
  Shown s(false, false);
  TextAreaUndo& area = *s.area;
  EXPECT_EQ(area.SnapshotCount(), 1);
  // The empty starting text plus 25 edits make 26 entries; the limit of 21 drops the five oldest,
  // the empty text and edits 1 to 4, so edit 5 comes first.
  for (int i = 1; i <= 25; ++i) area.SetText(QStringLiteral("edit %1").arg(i));
  EXPECT_EQ(area.SnapshotCount(), 21);
  EXPECT_EQ(area.Snapshots().first(), "edit 5");
  EXPECT_EQ(area.Snapshots().last(), "edit 25");

  area.SetText("EDIT 25");  // only the case changed: still a change that can be undone
  EXPECT_EQ(area.SnapshotCount(), 21);
  EXPECT_EQ(area.Snapshots().last(), "EDIT 25");
  area._EditUndo_Action();
  EXPECT_EQ(area.Text(), "edit 25");
  EXPECT_EQ(area.SelStart(), area.Text().size());
  EXPECT_EQ(area.SnapshotCount(), 20);

  // With undo disabled, neither the undo action nor a reset touches the history: a reset that ran
  // would leave one entry instead of 20.
  area.DisableUndo = true;
  area._EditUndo_Action();
  area.ResetHistory();
  EXPECT_EQ(area.Text(), "edit 25");
  EXPECT_EQ(area.SnapshotCount(), 20);
}

TEST(TextAreaUndo, NativeServicesUndoMultiLineAreasThroughTheEditor) {
  Shown multi(true, true);
  EXPECT_EQ(multi.area->SnapshotCount(), 0);
  QTest::keyClicks(multi.area, "abc");
  EXPECT_EQ(multi.area->Text(), "abc");
  multi.area->_EditUndo_Action();
  // How many typed letters one step takes back is up to the editor, so the test asks just that
  // something was undone.
  EXPECT_NE(multi.area->Text(), "abc");

  Shown single(false, true);
  EXPECT_EQ(single.area->SnapshotCount(), 1);
  single.area->SetText("x");
  single.area->_EditUndo_Action();
  EXPECT_EQ(single.area->Text(), "x");

  Shown readOnly(true, true);
  readOnly.area->SetText("keep");
  readOnly.area->setReadOnly(true);
  readOnly.area->_EditUndo_Action();
  EXPECT_EQ(readOnly.area->Text(), "keep");
}

TEST(TextAreaUndo, SingleLineAreasDropALineEndAndRaiseAction) {
  Shown s(false, true);
  int actions = 0;
  QObject::connect(s.area, &TextAreaUndo::Action, [&] { ++actions; });
  // The trailing line end acts like a press of Return: it is cut off, Action is raised once, and
  // the caret ends behind the four letters that remain.
  s.area->SetText("line\r\n");
  EXPECT_EQ(s.area->Text(), "line");
  EXPECT_EQ(s.area->SelStart(), 4);
  EXPECT_EQ(actions, 1);
  s.area->setFocus();
  QTest::keyClick(s.area, Qt::Key_Return);
  EXPECT_EQ(actions, 2);
  EXPECT_EQ(s.area->Text(), "line");

  Shown multi(true, true);
  int multiActions = 0;
  QObject::connect(multi.area, &TextAreaUndo::Action, [&] { ++multiActions; });
  multi.area->SetText("line\n");
  EXPECT_EQ(multiActions, 0);
}

TEST(TextAreaUndo, NumberModesFilterKeysAndNormaliseOnFocusLoss) {
  // The number is read by the default locale, so the comma must mean grouping and the point
  // decimals, whatever the machine is set to.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  Shown s(false, true);
  TextAreaUndo& area = *s.area;
  area.CurrencyField = true;
  // True means the area has taken the key, so the letter is refused; false lets the digit through
  // to the editor.
  EXPECT_TRUE(area.Event_KeyDown("a"));
  EXPECT_FALSE(area.Event_KeyDown("5"));
  int actions = 0;
  QObject::connect(&area, &TextAreaUndo::Action, [&] { ++actions; });
  area.Event_KeyDown("\r");
  EXPECT_EQ(actions, 1);
  area.setFocus();
  area.SetText(" 1,234.5 ");
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  area.HasFocus = true;
  QApplication::sendEvent(&area, &out);
  // The spaces and the grouping comma go, and the decimals are filled up to two.
  EXPECT_EQ(area.Text(), "1234.50");
  QLocale::setDefault(QLocale::c());
}

TEST(TextAreaUndo, DoubleClicksByTheTickClock) {
  double now = 1000;
  TextAreaUndo::TickClock = [&] { return now; };
  TextAreaUndo area;
  int doubles = 0;
  QObject::connect(&area, &TextAreaUndo::DoubleClick, [&](int, int) { ++doubles; });
  area.resize(200, 100);
  QTest::mouseClick(area.viewport(), Qt::LeftButton);
  now += 40;
  QTest::mouseClick(area.viewport(), Qt::LeftButton);
  now += 40;
  QTest::mouseClick(area.viewport(), Qt::LeftButton);
  // Clicks at 1000, 1040 and 1080 have two equal gaps but make one double click: the second click
  // is used up, so the third cannot pair with it.
  EXPECT_EQ(doubles, 1);
  TextAreaUndo::TickClock = [] { return 0.0; };
}

TEST(TextAreaUndo, OwnContextualMenuAndCommands) {
  Shown s(false, false);
  TextAreaUndo& area = *s.area;
  area.DisableUndo = true;
  QMenu menu;
  area.CreatePopup(menu);
  EXPECT_EQ(Captions(menu).mid(0, 3), QStringList({"-", "Cut", "Copy"}));
  for (QAction* action : menu.actions()) {
    if (action->text() == "Cut" || action->text() == "Copy" || action->text() == "Delete" ||
        action->text() == "Select All") {
      EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
  }
  area.DisableUndo = false;

  QStringList spoken;
  Speech::SetSpeaker([&](const QString& text) { spoken << text; });
  area.SetText("speak up");
  // Captions match without regard to case. With nothing selected the whole text is spoken, with
  // two characters from position 6 it is "up", and stopping speaks a single space.
  area.HandleMenuAction("start speaking");
  area.SetSelStart(6);
  area.SetSelLength(2);
  area.HandleMenuAction("Start Speaking");
  area.HandleMenuAction("Stop Speaking");
  EXPECT_EQ(spoken, QStringList({"speak up", "up", " "}));
  Speech::SetSpeaker({});

  QApplication::clipboard()->setText("down");
  area.HandleMenuAction("Paste");
  EXPECT_EQ(area.Text(), "speak down");
  area.setReadOnly(true);
  area.HandleMenuAction("Delete");
  EXPECT_EQ(area.Text(), "speak down");
}

TEST(TextAreaUndo, MenuBarEnabling) {
  Shown s(true, true);
  TextAreaUndo& area = *s.area;
  QAction undo("Undo"), selectAll("Select All"), find("Find"), next("Find Next"), start("Start"), stop("Stop"),
      speech("Speech");
  TextAreaMenuBar bar;
  bar.EditUndo = &undo;
  bar.EditSelectAll = &selectAll;
  bar.EditFind = &find;
  bar.FindNext = &next;
  bar.SpeechStartSpeaking = &start;
  bar.SpeechStopSpeaking = &stop;
  bar.EditSpeech = &speech;
  // All start disabled, so an action found enabled later was enabled by the area.
  for (QAction* action : {&undo, &selectAll, &find, &next, &start, &stop, &speech}) action->setEnabled(false);
  area.SetText("text");
  area.setReadOnly(true);
  area.Event_MenuBarSelected(bar);
  EXPECT_FALSE(undo.isEnabled());
  EXPECT_FALSE(find.isEnabled());
  EXPECT_TRUE(selectAll.isEnabled());
  EXPECT_TRUE(start.isEnabled());
  EXPECT_TRUE(stop.isEnabled());
  EXPECT_TRUE(speech.isEnabled());
  area.setReadOnly(false);
  area.Event_MenuBarSelected(bar);
  EXPECT_TRUE(find.isEnabled());
  EXPECT_TRUE(next.isEnabled());
}

TEST(TextAreaUndo, AlignmentsReplaceAndSelectionStyle) {
  Shown s(true, true);
  TextAreaUndo& area = *s.area;
  area.SetStyledText(true);
  area.SetText("one\ntwo\nthree\nfour");
  area.SetParaghraphAlignments({0, 1, 2});
  EXPECT_EQ(area.ParaghraphAlignments(), QList<qint64>({0, 1, 2, -1}));
  area.SetParaghraphAlignments({2});
  // A shorter list changes just the paragraphs it reaches; the others keep their alignment, and -1
  // marks the one never given any.
  EXPECT_EQ(area.ParaghraphAlignments(), QList<qint64>({2, 1, 2, -1}));

  area.SetText("abca");
  // Case is ignored, and the search goes on behind each replacement; searching the new "aa" again
  // would never end.
  area.StyleReplaceAll("A", "aa");
  EXPECT_EQ(area.Text(), "aabcaa");
  area.StyleReplace("BC", "-");
  EXPECT_EQ(area.Text(), "aa-aa");
  area.StyleReplaceAll("", "x");  // nothing to find: nothing changes, and it ends
  EXPECT_EQ(area.Text(), "aa-aa");

  area.SetSelStart(0);
  area.SetSelBold(true);  // nothing selected: ignored
  area.SetSelLength(2);
  EXPECT_FALSE(area.SelBold());
  area.SetSelBold(true);
  EXPECT_TRUE(area.SelBold());

  area.SetKeepSelectionOnLosingFocus(false);
  area.setFocus();
  area.SetSelStart(1);
  area.SetSelLength(3);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  area.HasFocus = true;
  QApplication::sendEvent(&area, &out);
  // The selection ran from 1 to 4, and losing focus collapses it to its start.
  EXPECT_EQ(area.SelLength(), 0);
  EXPECT_EQ(area.SelStart(), 1);
}

TEST(TextAreaUndo, TextIsWhatWasStoredNotThePlainTextForm) {
  // toPlainText turns U+00A0 into a space and U+2028 into a line feed; a typed SELECT or a
  // shown specification must come back as it was.
  TextAreaUndo area(nullptr, true);
  // A true line feed stands beside the two special characters, so turning each line feed back into
  // U+2028 would not pass either.
  const QString stored = QStringLiteral("SELECT 'a\u00A0b', 'c\u2028d'\nFROM t");
  area.SetText(stored);
  EXPECT_EQ(area.Text(), stored);
}
