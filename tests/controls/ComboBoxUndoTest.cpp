/*
 * Drives ComboBoxUndo by its menu commands and checks its history, selection, context menu and
 * speech. Commands go in by their text through HandleItem. The clipboard and the speaker are
 * shared by the whole process, so each test that depends on one sets it first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>

#include "controls/ComboBoxUndo.h"
#include "controls/Speech.h"

namespace {

// Flattens the menu and one level of submenus into a map from text to enabled state. Items with
// the same text share one entry, the last one read winning, and looking up a text that is not
// there gives false.
QMap<QString, bool> MenuStates(const QMenu& menu) {
  QMap<QString, bool> states;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    if (action->menu())
      for (QAction* inner : action->menu()->actions()) states[inner->text()] = inner->isEnabled();
    states[action->text()] = action->isEnabled();
  }
  return states;
}

// Sets the text without the control hearing of it, as a change the base did not announce.
void SetQuietly(ComboBoxUndo& box, const QString& text) {
  // Only the box's own signals are blocked; the line edit inside it still emits its own.
  const QSignalBlocker blocker(&box);
  box.setEditText(text);
}

}  // namespace

TEST(ComboBoxUndo, RecordsOnlyUnannouncedChangesAndUndoesThemInOrder) {
  ComboBoxUndo box;
  int changes = 0;
  QObject::connect(&box, &ComboBoxUndo::TextChanged, [&] { ++changes; });
  box.SetText("a");  // announced: no snapshot
  box.ResetHistory();
  EXPECT_EQ(box.History(), QStringList({"a"}));
  // The text still equals the newest entry, so the check adds nothing.
  box.ForceCheckTextChanged();
  EXPECT_EQ(box.History().size(), 1);

  SetQuietly(box, "b");
  box.ForceCheckTextChanged();
  SetQuietly(box, "c");
  box.ForceCheckTextChanged();
  EXPECT_EQ(box.History(), QStringList({"a", "b", "c"}));
  // Earlier calls may have emitted too, so the next step is measured from this count.
  const int announced = changes;

  // A change of letter case is a change too.
  SetQuietly(box, "C");
  box.ForceCheckTextChanged();
  EXPECT_EQ(box.History().size(), 4);
  EXPECT_EQ(changes, announced + 1);

  // Undo drops the newest entry and shows the one before it: from a, b, c, C the first leaves a,
  // b, c and shows c, the second leaves a, b and shows b. The two spellings show that the
  // command's letter case does not matter.
  box.HandleItem("undo");
  EXPECT_EQ(box.Text(), "c");
  box.HandleItem("Undo");
  EXPECT_EQ(box.Text(), "b");
  EXPECT_EQ(box.History(), QStringList({"a", "b"}));
  EXPECT_EQ(box.lineEdit()->cursorPosition(), 1);
  box.HandleItem("Undo");
  // Only "a" is left by now, so this one must change nothing: the first entry is never undone.
  box.HandleItem("Undo");
  EXPECT_EQ(box.Text(), "a");
  EXPECT_EQ(box.History(), QStringList({"a"}));
}

TEST(ComboBoxUndo, EditCommandsOnTheSelection) {
  ComboBoxUndo box;
  struct Case {
    const char* command;
    const char* text;
    int start, length;
    const char* clipboardAfter;
  };
  const Case cases[] = {
      {"Paste", "hello there", 6, 5, "there"},
      {"Cut", "hello ", 6, 0, "world"},
      {"Delete", "hello ", 6, 0, "there"},
      {"Copy", "hello world", 6, 5, "world"},
  };
  for (const Case& c : cases) {
    // Cut and Copy overwrite the clipboard and most commands change the text, so each row starts
    // afresh with "world" selected.
    QApplication::clipboard()->setText("there");
    box.SetText("hello world");
    box.SetSelection(6, 5);
    box.HandleItem(c.command);
    EXPECT_EQ(box.Text(), c.text) << c.command;
    EXPECT_EQ(box.SelStart(), c.start) << c.command;
    EXPECT_EQ(box.SelLength(), c.length) << c.command;
    EXPECT_EQ(QApplication::clipboard()->text(), c.clipboardAfter) << c.command;
  }
  box.HandleItem("Select All");
  EXPECT_EQ(box.SelLength(), box.Text().size());
  // An unknown command has no expectation beyond returning normally.
  box.HandleItem("No such command");
}

TEST(ComboBoxUndo, MenuEnablingAndSpeech) {
  ComboBoxUndo box;
  QStringList spoken;
  Speech::SetSpeaker([&](const QString& text) { spoken << text; });
  // With the clipboard and the box both empty, Paste and the text commands have nothing to work
  // on.
  QApplication::clipboard()->clear();
  {
    QMenu menu;
    box.PopulateBase(menu);
    const auto states = MenuStates(menu);
    EXPECT_FALSE(states["Undo"]);
    EXPECT_FALSE(states["Cut"]);
    EXPECT_FALSE(states["Paste"]);
    EXPECT_FALSE(states["Select All"]);
    EXPECT_FALSE(states["Start Speaking"]);
    EXPECT_TRUE(states["Stop Speaking"]);
    EXPECT_TRUE(states["Speech"]);
  }
  box.SetText("say this");
  box.SetSelection(4, 4);
  QMenu menu;
  box.PopulateBase(menu);
  const auto states = MenuStates(menu);
  EXPECT_TRUE(states["Cut"]);
  EXPECT_TRUE(states["Select All"]);
  box.HandleItem("Start Speaking");
  box.SetSelection(0, 0);
  box.HandleItem("Start Speaking");
  box.HandleItem("Stop Speaking");
  // The selection is spoken when there is one, otherwise the whole text; stopping shows up as a
  // single space sent to the speaker.
  EXPECT_EQ(spoken, QStringList({"this", "say this", " "}));
  // The speaker holds a reference to the local list, so it must be removed before the test
  // returns.
  Speech::SetSpeaker({});

  box.AddRowWithTagBRV("Salt & Pepper", 3);
  EXPECT_EQ(box.itemText(0), "Salt & Pepper");
  EXPECT_EQ(box.itemData(0).toInt(), 3);
}
