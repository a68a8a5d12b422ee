#include <gtest/gtest.h>

#include <QSignalBlocker>

#include "controls/ComboBoxUndo.h"
#include "controls/TextAreaUndo.h"
#include "controls/TextFieldUndo.h"
#include "windows/ContainerBRV.h"
#include "windows/WindowBRV.h"

// The window base finds the real controls through its undo interface: a reset starts each
// history afresh, and a combo box announces a text the reset would otherwise hide.
TEST(WindowUndoReset, ReachesTheRealControlsOfTheWindowButNotThoseOfAPane) {
  auto* window = new WindowBRV;
  auto* central = new QWidget(window);
  window->setCentralWidget(central);

  auto* field = new TextFieldUndo(central);
  field->setText("one");
  field->setText("two");
  ASSERT_GT(field->Snapshots().size(), 1);

  auto* area = new TextAreaUndo(central, false, false);
  area->SetText("first");
  area->SetText("second");
  ASSERT_GT(area->SnapshotCount(), 1);

  auto* combo = new ComboBoxUndo(central);
  int announced = 0;
  QObject::connect(combo, &ComboBoxUndo::TextChanged, [&announced] { ++announced; });
  combo->SetText("shown");
  {
    // A text the combo box has not announced yet.
    const QSignalBlocker quiet(combo);
    combo->setEditText("typed");
  }
  const int before = announced;

  auto* pane = new ContainerBRV(central);
  auto* inner = new TextFieldUndo(pane);
  inner->setText("a");
  inner->setText("b");
  const QStringList innerHistory = inner->Snapshots();

  window->ResetUndo();
  EXPECT_EQ(field->Snapshots(), QStringList{"two"});
  EXPECT_EQ(area->Snapshots(), QStringList{"second"});
  // Reset first, then the check: the unannounced text is recorded on top of the fresh history.
  EXPECT_EQ(combo->History(), (QStringList{"typed", "typed"}));
  EXPECT_EQ(announced, before + 1);
  EXPECT_EQ(inner->Snapshots(), innerHistory);

  // A second reset has nothing left to announce.
  window->ResetUndo();
  EXPECT_EQ(combo->History(), QStringList{"typed"});
  EXPECT_EQ(announced, before + 1);

  pane->ResetUndo();
  EXPECT_EQ(inner->Snapshots(), QStringList{"b"});
  delete window;
}
