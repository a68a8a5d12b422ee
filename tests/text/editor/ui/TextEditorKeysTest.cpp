// The text editor from the keyboard and for a screen reader: its own menu reaches the toolbar's
// commands with their enabling, Ctrl+Tab leaves the text, the text area is named by its file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTest>

#include "app/App.h"
#include "common/AccessibleWalk.h"
#include "common/TestEnvironment.h"
#include "prefs/CorePreferences.h"
#include "app/TextEditorShell.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"
#include "text/editor/ui/wndTextEditorCleanup.h"
#include "text/editor/ui/wndTextEditorSettings.h"
#include "text/editor/ui/wndTextEditorStatistics.h"

namespace {

// One string for a whole list: compared with "", a failure prints the offending nodes themselves
// instead of just their number.
std::string Lines(const QStringList& nodes) { return nodes.join(QLatin1Char('\n')).toStdString(); }

// Gives each test a fresh App with default menus and closes the editors it leaves behind. Tests
// get a ready editor from Editor() and need not delete it; TearDown goes through the open ones.
class TextEditorKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    app = std::make_unique<App>();
    app->InstallMenus();
    TextEditorShell::Install();
    // Replaced by an empty function, so a call to it during a test has no effect on the test run.
    app->ExitEventLoop = [](int) {};
  }
  void TearDown() override {
    for (wndTextEditor* editor : wndTextEditor::OpenEditors()) {
      // A test's own handler may capture locals that are gone by now, so it is replaced before
      // anything here can ask a question.
      editor->Question = [](int, const QString&, const QString&, const QString&, const QString&, const QString&) {
        return -1;
      };
      // Work still running is asked to stop and then waited for. The result is dropped on purpose:
      // after 20 seconds the teardown goes on to the other editors anyway.
      editor->RequestStop();
      (void)QTest::qWaitFor([&] { return !editor->IsBusy(); }, 20000);
      editor->CloseBRV();
    }
    // Lets events posted by the closes run while the App still exists.
    QTest::qWait(20);
    app.reset();
  }
  // An editor showing a file, active, idle.
  wndTextEditor* Editor(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(TestEnvironment::NewScratchFolder()).filePath(name);
    QFile file(path);
    // A short write counts as a failure too, so no test runs on a truncated file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return nullptr;
    file.close();
    auto* editor = new wndTextEditor();
    editor->Show(QString(), false);
    editor->ConfigureControls();
    // Messages are swallowed so that none waits for an answer; a load that fails to start shows as
    // a null result instead.
    editor->MessageShower = [](const QString&) {};
    // LoadFile returns while the load is still going on, so true means only that it began; the
    // text can be relied on once the editor is no longer busy.
    if (!editor->LoadFile(path, nullptr) || !QTest::qWaitFor([&] { return !editor->IsBusy(); }, 20000)) return nullptr;
    editor->activateWindow();
    return QTest::qWaitForWindowActive(editor) ? editor : nullptr;
  }
  // Closes the first visible sheet of the given type and tells whether there was one. It is meant
  // to be polled: it gives false until the sheet appears, and a hidden sheet left from an earlier
  // step doesn't count.
  template <typename Sheet>
  static bool CloseSheet() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* sheet = qobject_cast<Sheet*>(widget); sheet && sheet->isVisible()) {
        sheet->close();
        // Events run here may delete widgets that the list being walked still points to, so the
        // function returns straight after instead of looking further.
        QTest::qWait(5);
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<App> app;
};

}  // namespace

TEST_F(TextEditorKeys, TheTextMenuRunsTheToolbarsCommandsWithTheirEnabling) {
  wndTextEditor* editor = Editor(QStringLiteral("notes.txt"), "one\ntwo\n");
  ASSERT_TRUE(editor);
  QMenu* menu = editor->TextMenu();
  ASSERT_TRUE(menu);
  QStringList tops;
  for (QAction* top : editor->menuBar()->actions()) tops << top->text();
  // The Text menu stands directly before Window. Were it absent, indexOf would give -1 and the
  // first menu's title would be compared, which fails unless that is Window.
  EXPECT_EQ(tops.value(tops.indexOf(QStringLiteral("&Text")) + 1), QStringLiteral("&Window")) << tops.join(' ').toStdString();
  const struct {
    const char* identifier;
    std::function<bool()> opened;
  } commands[] = {
      {"btnStatistics", [] { return CloseSheet<wndTextEditorStatistics>(); }},
      {"btnSettings", [] { return CloseSheet<wndTextEditorSettings>(); }},
      {"btnCleanup", [] { return CloseSheet<wndTextEditorCleanup>(); }},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.identifier);
    // A menu item carries its toolbar button's identifier as its object name; that shared name is
    // what ties the two together here and in the loop over all items below.
    QAction* item = menu->findChild<QAction*>(QLatin1String(command.identifier));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->isEnabled(), editor->ButtonEnabled(QLatin1String(command.identifier)));
    // Triggering a disabled action does nothing, so stop here rather than wait two seconds for a
    // sheet that can't come.
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(QTest::qWaitFor(command.opened, 2000)) << "its sheet opens";
  }
  // Ctrl+L asks for the line, as Go to Line does.
  int asked = 0;
  // Counts the request and hands back false with no text, so that no dialog has to be answered.
  editor->LineNumberAsker = [&](const QString&) {
    ++asked;
    return std::make_pair(false, QString());
  };
  // The sheets opened above took the activation, and the shortcut needs the editor's window to be
  // active again.
  editor->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
  editor->TextView()->setFocus();
  QTest::keyClick(editor->TextView(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 2000));
  // While a file opens the items are off with their buttons.
  ASSERT_TRUE(editor->LoadFile(editor->CurrentFile(), nullptr));
  // Checked straight after the load has begun, before this test waits and runs events again.
  for (QAction* item : menu->actions())
    EXPECT_EQ(item->isEnabled(), editor->ButtonEnabled(item->objectName())) << item->objectName().toStdString();
  // The comparison above would also pass if neither items nor buttons had changed. This check and
  // the one after the wait pin the first item to off, then on.
  EXPECT_FALSE(menu->actions().first()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsBusy(); }, 20000));
  EXPECT_TRUE(menu->actions().first()->isEnabled());
}

TEST_F(TextEditorKeys, TabTypesATabAndCtrlTabLeavesTheText) {
  wndTextEditor* editor = Editor(QStringLiteral("tabs.txt"), "ab");
  ASSERT_TRUE(editor);
  TextEditorView* text = editor->TextView();
  text->setFocus();
  QTextCursor cursor = text->textCursor();
  // Between the two letters, so that the result "a\tb" shows the tab went in at the cursor and not
  // at either end.
  cursor.setPosition(1);
  text->setTextCursor(cursor);
  QTest::keyClick(text, Qt::Key_Tab);
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("a\tb"));
  EXPECT_TRUE(text->hasFocus());
  QTest::keyClick(text, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_FALSE(text->hasFocus()) << "Ctrl+Tab moves on";
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("a\tb"));
  text->setFocus();
  // Qt reports Shift+Tab as Key_Backtab, with the Shift modifier still set, so the backward step
  // has to be sent in that form.
  QTest::keyClick(text, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(text->hasFocus()) << "Ctrl+Shift+Tab moves back";
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("a\tb"));
}

TEST_F(TextEditorKeys, TheTextAreaIsNamedByItsDocumentAndEveryControlIsNamed) {
  wndTextEditor* editor = Editor(QStringLiteral("letter.txt"), "Dear");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->TextView()->accessibleName(), QStringLiteral("letter.txt"));
  // Looks the name up from the window downwards, as a reader would reach it, not just as a
  // property of the widget.
  EXPECT_TRUE(AccessibleWalk::FindByName(editor, QStringLiteral("letter.txt")));
  EXPECT_EQ(Lines(AccessibleWalk::UnnamedInteractive(editor)), "");
  EXPECT_EQ(Lines(AccessibleWalk::ButtonsWithoutAction(editor)), "");
  // A new name follows the title.
  editor->setWindowTitle(QStringLiteral("other.txt[*]"));
  // The [*] in a Qt window title is the place of the modified mark, not part of the name, so it
  // must not be read out.
  EXPECT_EQ(editor->TextView()->accessibleName(), QStringLiteral("other.txt"));
}

TEST_F(TextEditorKeys, TheSheetsAreNamedAndPressable) {
  wndTextEditor* editor = Editor(QStringLiteral("sheets.txt"), "a b\n");
  ASSERT_TRUE(editor);
  auto* statistics = new wndTextEditorStatistics(editor);
  statistics->ConfigureControls(editor);
  auto* settings = new wndTextEditorSettings(editor);
  settings->ConfigureControls(editor);
  auto* cleanup = new wndTextEditorCleanup(editor);
  // A popup is heard by the label beside it, its choice as its value.
  for (const auto& [popup, name] : {std::pair{settings->popLineEndings, "Line endings"}, std::pair{settings->popEncoding, "Encoding"}}) {
    // Asked through the accessibility interface, since a name set on the label alone would not
    // show whether the popup itself is heard by it.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(popup);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromLatin1(name));
    EXPECT_EQ(node->text(QAccessible::Value), popup->currentText());
  }
  // An arrow on the closed popup changes its choice: the reader finds the new one as the popup's
  // value, its text and its list's selected row.
  settings->Show(editor);
  QTest::qWait(5);
  for (QComboBox* popup : {settings->popLineEndings, settings->popEncoding}) {
    SCOPED_TRACE(popup->accessibleName().toStdString());
    popup->setFocus(Qt::TabFocusReason);
    const QString before = popup->currentText();
    QTest::keyClick(popup, Qt::Key_Down);
    // With no choice below the current one the key changes nothing. The test then stops here
    // instead of comparing the old value with itself.
    ASSERT_NE(popup->currentText(), before);
    const QString shown = popup->currentText();
    EXPECT_EQ(AccessibleWalk::ChoiceAsHeard(popup),
              (QStringList{"value: " + shown, "text: " + shown, "selected: " + shown}));
  }
  settings->close();
  // The closed sheet is not used again: the loop below gets a new one, whose popups have not been
  // changed.
  settings = new wndTextEditorSettings(editor);
  settings->ConfigureControls(editor);
  for (WindowBRV* sheet : std::initializer_list<WindowBRV*>{statistics, settings, cleanup}) {
    SCOPED_TRACE(sheet->metaObject()->className());
    // Becomes null if the sheet is destroyed while events run, so the close below can't reach a
    // deleted object.
    QPointer<WindowBRV> shown(sheet);
    sheet->Show(editor);
    QTest::qWait(5);
    EXPECT_EQ(Lines(AccessibleWalk::UnnamedInteractive(sheet)), "");
    EXPECT_EQ(Lines(AccessibleWalk::ButtonsWithoutAction(sheet)), "");
    if (shown) shown->close();
  }
}

// Each sheet, opened from the Text menu, takes the keyboard at once and holds it until it closes:
// keys typed at the focused window never reach the document, the editor below takes none, and
// Escape closes the sheet.
TEST_F(TextEditorKeys, ASheetHoldsTheKeyboardUntilEscapeClosesIt) {
  wndTextEditor* editor = Editor(QStringLiteral("held.txt"), "line one\nline two\n");
  ASSERT_TRUE(editor);
  editor->TextView()->setFocus();
  const QString before = editor->GetEditorText();
  const struct {
    const char* identifier;
    const char* sheetClass;
    std::vector<Qt::Key> keys;  // none presses the sheet's answer
  } sheets[] = {
      {"btnCleanup", "wndTextEditorCleanup", {Qt::Key_Tab, Qt::Key_Space, Qt::Key_Q}},
      {"btnSettings", "wndTextEditorSettings", {Qt::Key_Q}},
      {"btnStatistics", "wndTextEditorStatistics", {Qt::Key_Q}},
  };
  for (const auto& entry : sheets) {
    SCOPED_TRACE(entry.identifier);
    QAction* item = editor->TextMenu()->findChild<QAction*>(QLatin1String(entry.identifier));
    ASSERT_TRUE(item);
    // The item may still be off just after the previous sheet has closed, so its enabling is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->isEnabled(); }, 2000));
    item->trigger();
    QPointer<QWidget> sheet;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QWidget* active = QApplication::activeWindow();
          // Compared by class name, which lets one table drive all three sheets. There may be no
          // active window at all while the activation passes over, hence the null check.
          if (active && QLatin1String(active->metaObject()->className()) == QLatin1String(entry.sheetClass)) sheet = active;
          return !sheet.isNull();
        },
        2000))
        << "the sheet is the active window";
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    // An active window alone isn't enough: without a focused control inside it, keys would have
    // nowhere in the sheet to go.
    EXPECT_EQ(focus->window(), sheet.data()) << "a control of the sheet has the keyboard";
    // What a user types goes to the window the keyboard is in, then at the editor itself.
    for (const Qt::Key key : entry.keys) QTest::keyClick(QGuiApplication::focusWindow(), key);
    // Sent to the editor's own window, past the focus, so the sheet has to keep these keys out and
    // not merely be in front.
    QTest::keyClick(editor->windowHandle(), Qt::Key_Q);
    QTest::keyClick(editor->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(editor->GetEditorText(), before);
    EXPECT_FALSE(editor->IsChanged());
    // The pointer is null if one of the keys closed and destroyed the sheet; the next line would
    // then have nothing to ask.
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    // Closing may hide the sheet or destroy it, and either counts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull() || !sheet->isVisible(); }, 2000)) << "Escape closes it";
    EXPECT_EQ(editor->GetEditorText(), before);
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor)) << "the keyboard goes back to the editor";
  }
}

// A long text's view is built on a worker with its first lines shown read-only meanwhile: every
// key typed at the window in that time reaches the text, in order, once it can be edited; a close
// before then still counts them as an edit and asks about saving.
TEST_F(TextEditorKeys, KeysTypedWhileALongTextsViewIsBuiltAllArrive) {
  QByteArray log;
  // Six megabytes make the view's build last long enough to type into. The text is plain ASCII, so
  // its byte count can later be compared with the editor's count of UTF-16 units.
  for (int line = 0; log.size() < 6 * 1024 * 1024; ++line)
    log += "2026-12-29 04:00:00 worker " + QByteArray::number(line) + " finished its step without a fault\n";
  const QString path = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("big.log"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(log) == log.size());
  file.close();
  const QString typed = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
  for (const bool closeAtOnce : {false, true}) {
    SCOPED_TRACE(closeAtOnce ? "closed before the view is built" : "typed, then waited");
    auto* editor = new wndTextEditor();
    editor->Show(QString(), false);
    editor->ConfigureControls();
    QStringList questions;
    // Records the question and answers 0, which at the save question is Cancel.
    editor->Question = [&](int, const QString& message, const QString&, const QString&, const QString&, const QString&) {
      questions << message;
      return 0;
    };
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor->TextView()->setFocus();
    ASSERT_TRUE(editor->LoadFile(path, nullptr));
    // The current file is set before the view is finished, so this wait ends in the very stretch
    // the test is about, whereas waiting for IsBusy() to end would miss it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->CurrentFile() == path; }, 20000));
    // If the build were already over, the keys would be ordinary typing and the test would prove
    // nothing, so it fails here instead.
    ASSERT_TRUE(editor->IsBusy() && editor->TextView()->isReadOnly()) << "the view is still being built";
    for (const QChar letter : typed) QTest::keyClick(QGuiApplication::focusWindow(), char(letter.unicode()));
    if (closeAtOnce) {
      // The letters are not in the text yet, but the close must already treat them as an unsaved
      // change.
      EXPECT_FALSE(editor->RequestClose()) << "Cancel at the save question keeps the window";
      EXPECT_EQ(questions, QStringList(QStringLiteral("Do you want to save changes before closing?")));
    }
    // Both conditions are needed: the end of the build and the arrival of the held keys are
    // separate, and the second may come later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->IsBusy() && editor->GetEditorText().startsWith(typed); }, 30000));
    QTest::qWait(20);
    // The sum shows that no key was lost or entered twice; the next check shows that the file's
    // beginning follows the typed letters unchanged.
    EXPECT_EQ(editor->GetEditorText().size(), log.size() + typed.size());
    EXPECT_EQ(editor->GetEditorText().mid(typed.size(), 40), QString::fromLatin1(log.left(40)));
    EXPECT_TRUE(editor->IsChanged());
    EXPECT_FALSE(editor->TextView()->isReadOnly());
    // The view shows what the kept text holds.
    EXPECT_EQ(editor->TextView()->document()->firstBlock().text().left(typed.size() + 4),
              typed + QString::fromLatin1(log.left(4)));
    // The handler above refers to this round's list of questions, so it must be replaced before
    // the round ends.
    editor->Question = [](int, const QString&, const QString&, const QString&, const QString&, const QString&) { return -1; };
    editor->CloseBRV();
    QTest::qWait(10);
  }
}

// The Cleanup sheet's two groups both start with "Leave unchanged": a reader tells them apart.
TEST_F(TextEditorKeys, TheCleanupSheetsChoicesHaveNamesOfTheirOwn) {
  wndTextEditor* editor = Editor(QStringLiteral("cleanup.txt"), "a\tb\n");
  ASSERT_TRUE(editor);
  QPointer<wndTextEditorCleanup> cleanup(new wndTextEditorCleanup(editor));
  cleanup->Show(editor);
  QTest::qWait(5);
  QStringList radios;
  // A node reads like RadioButton "Leave whitespace unchanged". Cut at the quotes, section 0 is
  // the kind and section 1 the name, which is what gets collected.
  for (const QString& node : AccessibleWalk::VisibleNodes(cleanup))
    if (node.startsWith(QLatin1String("RadioButton "))) radios << node.section(QLatin1Char('"'), 1, 1);
  EXPECT_EQ(radios.size(), 7) << Lines(radios);
  EXPECT_TRUE(radios.contains(QStringLiteral("Leave whitespace unchanged"))) << Lines(radios);
  EXPECT_TRUE(radios.contains(QStringLiteral("Leave line breaks unchanged"))) << Lines(radios);
  // A set drops duplicates, so equal sizes mean that no two choices share a name.
  EXPECT_EQ(QSet<QString>(radios.begin(), radios.end()).size(), radios.size()) << Lines(radios);
  if (cleanup) cleanup->close();
}

// The find bar counts the field's text in the document as the tree windows' search counts its
// hits, beside the field and in the field's description for a screen reader; it follows both
// the field and the text.
TEST_F(TextEditorKeys, TheFindBarCountsTheMatchesForTheEyeAndTheReader) {
  wndTextEditor* editor = Editor(QStringLiteral("find.txt"), "Alpha beta ALPHA alphabet\nbeta\n");
  ASSERT_TRUE(editor);
  editor->TextView()->setFocus();
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F, Qt::ControlModifier);
  QLineEdit* field = editor->FindField();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000)) << "Ctrl+F gives the field the keyboard";
  // Waits until a visible label near the field and the field's description both show the expected
  // text. Polling allows for a count that arrives after the key, and hidden labels are passed over
  // so that an unseen one can't satisfy the check.
  const auto shown = [&](const QString& expected) {
    return QTest::qWaitFor(
        [&] {
          const QList<QLabel*> labels = field->parentWidget()->findChildren<QLabel*>();
          const bool beside = std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
            return label->isVisible() && label->text() == expected;
          });
          return beside && field->accessibleDescription() == expected;
        },
        2000);
  };
  // "alpha" is found in Alpha, ALPHA and alphabet: case is ignored and a match may lie inside a
  // longer word. One match takes the singular, none the plural.
  const struct {
    const char* typed;
    const char* count;
  } steps[] = {
      {"alpha", "3 matches"}, {"alphabet", "1 match"}, {"zz", "0 matches"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed);
    // The field is emptied and filled by keys, as a user would, because a text set from code
    // doesn't count as typing for the bar.
    field->selectAll();
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Backspace);
    for (const char* c = step.typed; *c; ++c) QTest::keyClick(QGuiApplication::focusWindow(), *c);
    EXPECT_TRUE(shown(QString::fromLatin1(step.count))) << field->accessibleDescription().toStdString();
    // The count belongs in the description; the name has to stay the same while it changes.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), QStringLiteral("Find"));
  }
  field->selectAll();
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Backspace);
  EXPECT_TRUE(shown(QString())) << "an empty field counts nothing";
  // Looping over a QByteArray leaves out the closing zero, which a loop over the bare literal
  // would send as a fifth key.
  for (const char c : QByteArray("beta")) QTest::keyClick(QGuiApplication::focusWindow(), c);
  EXPECT_TRUE(shown(QStringLiteral("2 matches")));
  // Its buttons are heard by what they do, not by the arrows they show.
  QStringList buttons;
  for (QPushButton* button : field->parentWidget()->findChildren<QPushButton*>())
    buttons << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
  EXPECT_EQ(buttons, (QStringList{"Previous", "Next", "Done"}));
  // An edit of the text counts again.
  editor->TextView()->setFocus();
  QTextCursor cursor = editor->TextView()->textCursor();
  cursor.setPosition(0);
  // textCursor() returns a copy, so the new position takes effect only when the cursor is set
  // back.
  editor->TextView()->setTextCursor(cursor);
  // The field still holds "beta", so one more "beta" in the text must raise the count from 2 to 3
  // with no key typed in the field.
  for (const char c : QByteArray("beta ")) QTest::keyClick(QGuiApplication::focusWindow(), c);
  ASSERT_TRUE(editor->GetEditorText().startsWith(QStringLiteral("beta Alpha")));
  EXPECT_TRUE(shown(QStringLiteral("3 matches")));
}
