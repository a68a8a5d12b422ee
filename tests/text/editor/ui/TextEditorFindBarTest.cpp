// The find bar's own keys and buttons, and what the window does with them: Return goes to the
// next match, Shift+Return to the previous one, Escape and Done close the bar, and only typing
// (not a text set by the window) searches as it goes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "text/editor/ui/TextEditorFindBar.h"

namespace {

TEST(TextEditorFindBar, KeysInTheFieldAndButtonsAskForTheirStep) {
  TextEditorFindBar bar(nullptr);
  bar.show();
  QSignalSpy edited(&bar, &TextEditorFindBar::Edited);
  QSignalSpy next(&bar, &TextEditorFindBar::NextWanted);
  QSignalSpy previous(&bar, &TextEditorFindBar::PreviousWanted);
  QSignalSpy done(&bar, &TextEditorFindBar::DoneWanted);
  const auto counts = [&] { return std::vector<qsizetype>{edited.count(), next.count(), previous.count(), done.count()}; };

  const struct {
    const char* name;
    std::function<void()> act;
    std::vector<qsizetype> after;  // edited, next, previous, done
  } steps[] = {
      {"typing", [&] { QTest::keyClicks(bar.Field(), QStringLiteral("ab")); }, {2, 0, 0, 0}},
      {"a text set by the window", [&] { bar.Field()->setText(QStringLiteral("set")); }, {2, 0, 0, 0}},
      {"Return", [&] { QTest::keyClick(bar.Field(), Qt::Key_Return); }, {2, 1, 0, 0}},
      {"Enter", [&] { QTest::keyClick(bar.Field(), Qt::Key_Enter); }, {2, 2, 0, 0}},
      {"Shift+Return", [&] { QTest::keyClick(bar.Field(), Qt::Key_Return, Qt::ShiftModifier); }, {2, 2, 1, 0}},
      {"Escape", [&] { QTest::keyClick(bar.Field(), Qt::Key_Escape); }, {2, 2, 1, 1}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(counts(), step.after);
  }
  EXPECT_EQ(bar.Field()->text(), QStringLiteral("set")) << "the keys change nothing in the field";

  const QList<QPushButton*> buttons = bar.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 3);
  for (QPushButton* button : buttons) {
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << "the keyboard stays in the field";
    button->click();
  }
  EXPECT_EQ(counts(), (std::vector<qsizetype>{2, 3, 2, 2}));
}

}  // namespace
