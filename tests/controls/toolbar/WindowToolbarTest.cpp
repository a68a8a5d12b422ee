/*
 * Checks two links between a window and its toolbar parts: the window's commands change the
 * toolbar control created on it, and the search field reads the window's closing flag.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/NativeSearchFieldBRV.h"
#include "ToolbarTestSupport.h"
#include "windows/WindowBRV.h"

using namespace ToolbarTestSupport;

// The window base's toolbar commands reach the toolbar control placed on it.
TEST(WindowToolbar, WindowCommandsReachTheToolbarControl) {
  WindowBRV window;
  auto* control = new CrossToolbarBRV(&window);
  control->CreateToolbar(nullptr, QStringLiteral("TestToolbar"), false, false, 1, 1, true, {Item("one")});
  // Ends the test here if the window doesn't know its toolbar, as the commands below would have
  // nothing to reach.
  ASSERT_TRUE(window.HasToolbar());
  window._ToolbarViewIcons_Action();
  EXPECT_EQ(control->ViewMode(), 2);
  EXPECT_EQ(window.ToolbarViewSize(), control->ViewSize());
  // The starting visibility isn't assumed; the command only has to flip it.
  const bool shown = control->Visible();
  window._ViewHideShowToolbar_Action();
  EXPECT_NE(control->Visible(), shown);
}

TEST(WindowToolbar, SearchFieldSeesAWindowThatBeganClosing) {
  WindowBRV window;
  EXPECT_FALSE(NativeSearchFieldBRV::WindowClosedForSure(&window));
  window.ClosedForSureBRV = true;
  EXPECT_TRUE(NativeSearchFieldBRV::WindowClosedForSure(&window));
  // A null window counts as not closed.
  EXPECT_FALSE(NativeSearchFieldBRV::WindowClosedForSure(nullptr));
}
