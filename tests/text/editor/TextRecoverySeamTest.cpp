#include "text/editor/TextRecoveryEditor.h"
#include "text/editor/TextRecoveryService.h"

#include <gtest/gtest.h>

namespace {

class StubEditor : public TextRecoveryEditor {
 public:
  std::optional<TextRecoverySnapshot> RecoverySnapshot() override { return std::nullopt; }
  QString RecoveryRevision() const override { return QStringLiteral("1:0A:134217984:0"); }
  QString RecoveryID() const override { return QString(); }
  qint64 RecoveryCloseGeneration() const override { return 0; }
  void BeginRecoveryClose(bool) override {}
  void RecoveryCloseFinished(qint64, const QString&, bool, const QString&) override {}
  void RecoveryResumeAfterQuit() override {}
  void RestoreRecovery(const TextRecoveryRecord&) override {}
  void Open() { MarkRecoveryEditorOpen(); }
  void Close() { MarkRecoveryEditorClosed(); }
};

// Answers yes to both questions, so a true result can only come from this service; with none
// installed the same calls give false.
class CountingService : public TextRecoveryService {
 public:
  bool IsStoreReady() const override { return true; }
  bool PrepareDocumentClose(TextRecoveryEditor&, bool) override { return true; }
};

TEST(TextRecoveryService, AnswersStoreNotReadyUntilInstalledAndAfterANullInstall) {
  StubEditor editor;
  EXPECT_FALSE(TextRecoveryService::Current().IsStoreReady());
  EXPECT_FALSE(TextRecoveryService::Current().PrepareDocumentClose(editor, true));
  TextRecoveryService::Install(std::make_shared<CountingService>());
  EXPECT_TRUE(TextRecoveryService::Current().PrepareDocumentClose(editor, false));
  TextRecoveryService::Install(nullptr);
  EXPECT_FALSE(TextRecoveryService::Current().IsStoreReady());
  EXPECT_FALSE(TextRecoveryService::Current().PrepareDocumentClose(editor, false));
}

TEST(TextRecoveryEditor, AnEditorIsFoundOnlyWhileOpenAndIdentifiersAreNeverReused) {
  auto first = std::make_unique<StubEditor>();
  StubEditor second;
  EXPECT_NE(first->RecoveryEditorID(), second.RecoveryEditorID());
  EXPECT_EQ(TextRecoveryEditor::Find(first->RecoveryEditorID()), nullptr);  // not shown yet
  first->Open();
  second.Open();
  first->Open();  // twice counts once
  // The order is that of opening, and the second Open() of the first editor neither adds an entry
  // nor moves it.
  EXPECT_EQ(TextRecoveryEditor::OpenEditors(), (QList<TextRecoveryEditor*>{first.get(), &second}));
  EXPECT_EQ(TextRecoveryEditor::Find(second.RecoveryEditorID()), &second);

  second.Close();
  EXPECT_EQ(TextRecoveryEditor::Find(second.RecoveryEditorID()), nullptr);
  // A destroyed editor that never marked itself closed leaves no dangling entry.
  const quint64 firstID = first->RecoveryEditorID();
  // The identifier is copied out before this, since the editor is gone afterwards and only its
  // number can still be looked up.
  first.reset();
  EXPECT_EQ(TextRecoveryEditor::Find(firstID), nullptr);
  EXPECT_TRUE(TextRecoveryEditor::OpenEditors().isEmpty());
  StubEditor later;
  EXPECT_GT(later.RecoveryEditorID(), firstID);
}

TEST(TextRecoveryEditor, CreatesEditorsThroughTheInstalledCreatorOnly) {
  EXPECT_EQ(TextRecoveryEditor::CreateEditor(), nullptr);
  StubEditor made;
  TextRecoveryEditor::SetCreator([&made]() -> TextRecoveryEditor* { return &made; });
  EXPECT_EQ(TextRecoveryEditor::CreateEditor(), &made);
  // The creator holds a reference to a local editor, so it must be taken out before the test
  // returns.
  TextRecoveryEditor::SetCreator({});
  EXPECT_EQ(TextRecoveryEditor::CreateEditor(), nullptr);
}

}  // namespace
