/*
 * Checks how recorded edits group into undo steps by replaying them on a plain string. The tests
 * record edits by hand and write out the text those edits would leave, so that string must match
 * the records or the replayed positions miss.
 */
#include "text/editor/TextEditHistory.h"

#include <gtest/gtest.h>

namespace {

// Replays the history's steps against a text the way the window does.
QString Undo(TextEditHistory& history, QString text) {
  // Swaps the inserted units for the removed ones: inserted "AB", removed "ab" at 0 turns "ABc"
  // back into "abc".
  const TextEditHistory::Step& step = history.TakeUndo();
  return text.replace(step.edit.position, step.edit.inserted.size(), step.edit.removed);
}
QString Redo(TextEditHistory& history, QString text) {
  const TextEditHistory::Step& step = history.TakeRedo();
  return text.replace(step.edit.position, step.edit.removed.size(), step.edit.inserted);
}

TEST(TextEditHistory, TypingCoalescesUntilBrokenAndNamedStepsStandAlone) {
  TextEditHistory history;
  // Each position counts in the text left by the edits before it, so "b" goes in at 1.
  history.RecordTyping({0, QString(), QStringLiteral("a")}, 0, 0);
  history.RecordTyping({1, QString(), QStringLiteral("b")}, 1, 0);
  history.RecordNamed({0, QStringLiteral("ab"), QStringLiteral("AB")}, QStringLiteral("Cleanup"), 2, 0);
  history.RecordTyping({2, QString(), QStringLiteral("c")}, 2, 0);
  // Without this break "d" at 3 would directly continue "c" at 2, and the first undo is expected
  // to take "d" alone.
  history.BreakCoalescing();
  history.RecordTyping({3, QString(), QStringLiteral("d")}, 3, 0);

  QString text = QStringLiteral("ABcd");
  text = Undo(history, text);
  EXPECT_EQ(text, QStringLiteral("ABc"));
  text = Undo(history, text);
  EXPECT_EQ(text, QStringLiteral("AB"));
  EXPECT_EQ(history.UndoName(), QStringLiteral("Cleanup"));
  text = Undo(history, text);
  EXPECT_EQ(text, QStringLiteral("ab"));
  text = Undo(history, text);
  EXPECT_EQ(text, QString());
  EXPECT_FALSE(history.CanUndo());
  // The inner call runs first: empty to "ab", then "ab" to "AB".
  text = Redo(history, Redo(history, text));
  EXPECT_EQ(text, QStringLiteral("AB"));
  // A new edit drops the steps that could have been redone.
  history.RecordTyping({2, QString(), QStringLiteral("!")}, 2, 0);
  EXPECT_FALSE(history.CanRedo());
}

TEST(TextEditHistory, BackspaceAndDeleteRunsUndoAsOneStep) {
  TextEditHistory history;
  // "abcdef": Backspace at 4 twice, then forward Delete at 2 twice.
  history.RecordTyping({3, QStringLiteral("d"), QString()}, 4, 0);
  // Backspace positions step down, so the joined step must put "cd" back at 2, in text order.
  history.RecordTyping({2, QStringLiteral("c"), QString()}, 3, 0);
  history.BreakCoalescing();
  history.RecordTyping({2, QStringLiteral("e"), QString()}, 2, 0);
  // Forward Delete stays at 2 while the text closes up, so "f" follows "e" in the joined step.
  history.RecordTyping({2, QStringLiteral("f"), QString()}, 2, 0);
  QString text = QStringLiteral("ab");
  text = Undo(history, text);
  EXPECT_EQ(text, QStringLiteral("abef"));
  text = Undo(history, text);
  EXPECT_EQ(text, QStringLiteral("abcdef"));
}

}  // namespace
