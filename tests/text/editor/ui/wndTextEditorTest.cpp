// The text editor window offscreen, through its seams: exact bytes through open, typing, undo
// and save; the results of opening; saving, closing and quitting; strip, gutter and Go to Line;
// toolbar, sheets and the recovery hooks against a fake service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QButtonGroup>
#include <QTest>

#include <malloc.h>
#include <sys/stat.h>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QScrollBar>

#include <functional>

#include "app/App.h"
#include "windows/CoreFileTypes.h"
#include "common/TestEnvironment.h"
#include "common/WindowFitCheck.h"
#include "core/DocumentRegistry.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CorePreferences.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"
#include "text/editor/TextEditorFormat.h"
#include "text/editor/TextRecoveryService.h"
#include "text/editor/TextViewPieces.h"
#include "text/editor/ui/CommandOpenTextFile.h"
#include "app/TextEditorShell.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"
#include "text/editor/ui/wndTextEditorCleanup.h"
#include "text/editor/ui/wndTextEditorSettings.h"
#include "text/editor/ui/wndTextEditorStatistics.h"
#include "windows/AccessibleNotify.h"
#include "windows/MenuBarAccess.h"

namespace {

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a
// comparison with an empty array would also pass for a missing file. The tests compare with
// non-empty bytes where a file has to exist. No text mode is set, so CR and LF come back as
// stored.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Asks for a scratch folder at each call, so two fixtures of one test need not share a folder. The
// QFile goes out of scope on return, which flushes and closes it: the bytes are on disk before a
// caller hands the path to an editor.
QString WriteFixture(const QString& name, const QByteArray& bytes) {
  const QString path = QDir(TestEnvironment::NewScratchFolder()).filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

// Runs the event loop until the editor reports no step in progress, for at most 20 seconds. The
// loop has to run, because an open or save delivers its questions and result through it. A null
// editor counts as idle at once; false means the time ran out, which the tests assert on where the
// next step depends on the end.
bool WaitIdle(wndTextEditor* editor) {
  return QTest::qWaitFor([&] { return !editor || !editor->IsBusy(); }, 20000);
}

// A recovery service that records what the editor asks and keeps closes waiting.
class FakeRecovery : public TextRecoveryService {
 public:
  bool IsStoreReady() const override { return true; }
  void RevisionChanged(TextRecoveryEditor&) override { ++changes; }
  void CaptureEditor(TextRecoveryEditor&) override { ++captures; }
  // Returning true tells the editor that the store holds its close, false lets the close go on.
  // The generation and revision are read after BeginRecoveryClose, so that a test can later play
  // the store's answer to this very close by passing both to RecoveryCloseFinished.
  bool PrepareDocumentClose(TextRecoveryEditor& editor, bool quitting) override {
    if (editor.RecoveryID().isEmpty() && !holdEveryClose) return false;
    editor.BeginRecoveryClose(quitting);
    closeGeneration = editor.RecoveryCloseGeneration();
    closeRevision = editor.RecoveryRevision();
    ++prepared;
    return true;
  }
  void DocumentSaved(TextRecoveryEditor&) override { ++saved; }
  void SettingChanged() override { ++settings; }
  // While true, an editor that has no recovery identifier yet is held as well; with false,
  // PrepareDocumentClose holds just those that have one. The tests rely on true to make an
  // unchanged file's window wait.
  bool holdEveryClose = true;
  int changes = 0, captures = 0, prepared = 0, saved = 0, settings = 0;
  qint64 closeGeneration = 0;
  QString closeRevision;
};

// Gives each test an app of its own and replaces what would wait for a user by recorded lists: a
// test fills answers beforehand, acts, lets the loop run, and then compares questions, messages
// and exits. Editors created with new are not deleted by the tests; TearDown closes those still
// open.
class TextEditorWindow : public ::testing::Test {
 protected:
  // The preferences are reset and loaded before the app exists, so that no setting changed by an
  // earlier test, such as line wrap switched off, reaches this one's windows.
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    app = std::make_unique<App>();
    app->InstallMenus();
    TextEditorShell::Install();
    // Takes the place of ending the event loop, which would end the test run's own loop. It notes
    // the exit code and reads the watched files at that very moment, which is how the tests tell a
    // save finished before the quit from one that merely finished soon after.
    app->ExitEventLoop = [this](int code) {
      exits.append(code);
      for (const QString& path : watched) bytesAtExit.append(ReadAll(path));
    };
    app->AskStopTasks = [] { return 0; };
  }
  // The order matters. The recovery service goes first, so that a fake one cannot hold the closes
  // below; then questions are answered with -1, Don't Save, a running step is stopped and waited
  // for, and the window is closed. The short wait lets work queued by the closes run while the app
  // still exists.
  void TearDown() override {
    TextRecoveryService::Install(nullptr);
    for (wndTextEditor* editor : wndTextEditor::OpenEditors()) {
      editor->Question = [](int, const QString&, const QString&, const QString&, const QString&, const QString&) {
        return -1;
      };
      editor->RequestStop();
      WaitIdle(editor);
      editor->CloseBRV();
    }
    QTest::qWait(20);
    app.reset();
  }

  // Opens a file into a new or reused editor and waits for the open to finish.
  wndTextEditor* Open(const QString& path, int encodingAnswer = 0) {
    // Set before the open begins, as the encoding question may come as soon as the loop runs. 0
    // cancels it, 1 takes Windows (Latin 1) and -1 takes Mac Roman.
    pendingAnswer = encodingAnswer;
    if (!CommandOpenTextFile::OpenTextFile(path, true, nullptr)) return nullptr;
    wndTextEditor* editor = nullptr;
    // There is no break, so the last match wins. A file that is already loaded is found by its
    // path; an editor whose open is still running has no current file yet and is found by its
    // untitled name.
    for (wndTextEditor* e : wndTextEditor::OpenEditors())
      if (e->CurrentFile() == path || e->Title() == QStringLiteral("Untitled.txt")) editor = e;
    if (!editor) return nullptr;
    // The seams go in after OpenTextFile has returned and before the loop runs in WaitIdle.
    // Swapping these two calls would leave the open's questions and messages to the editor's own
    // handlers instead of the lists.
    Answer(editor);
    WaitIdle(editor);
    return editor;
  }

  // Every question of the editor is recorded and answered from the queue (1 action, -1 alternate).
  void Answer(wndTextEditor* editor) {
    // The encoding question is answered from pendingAnswer and takes nothing from the queue, so a
    // test can line up its other answers without counting it. An empty queue answers 0, the
    // cancelling choice, so an unexpected question cannot make the editor save, replace or discard
    // something. The text is recorded before the answer is chosen, so it shows in the list either
    // way.
    editor->Question = [this](int, const QString& message, const QString&, const QString&, const QString&,
                              const QString&) {
      questions.append(message);
      if (message == QStringLiteral("Choose this file's text encoding.")) return pendingAnswer;
      return answers.isEmpty() ? 0 : answers.takeFirst();
    };
    editor->MessageShower = [this](const QString& message) { messages.append(message); };
  }

  // Takes positions in the view's document, not in the kept text; the two differ once a long line
  // is split into pieces. A negative anchor places a bare caret. Otherwise the selection runs from
  // anchor to position: (4, 1) on "Xone two" selects "one" with the caret after it, and an anchor
  // beyond the position makes a backward selection.
  static void PlaceCaret(wndTextEditor* editor, int position, int anchor = -1) {
    QTextCursor cursor = editor->TextView()->textCursor();
    cursor.setPosition(anchor < 0 ? position : anchor);
    if (anchor >= 0) cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor->TextView()->setTextCursor(cursor);
  }

  // The labels are read through the editor after this. The wait lets queued work run, and the
  // direct UpdateUI then brings strip and gutter up to date without the test depending on the pace
  // of a timer.
  static void Refresh(wndTextEditor* editor) {
    QTest::qWait(30);
    editor->UpdateUI();
  }

  std::unique_ptr<App> app;
  // Paths whose contents are read when the app exits. A test sets them before it asks for the
  // quit.
  QStringList watched;
  QList<int> exits;
  // Holds one entry for each watched path at each exit, in the order of watched.
  QList<QByteArray> bytesAtExit;
  QStringList questions;
  QStringList messages;
  // Answers for the coming questions, taken from the front: 1 for the action button, 0 for cancel,
  // -1 for the alternate button. What a test leaves here would answer a later question, so most
  // tests assign the whole list anew before each step.
  QList<int> answers;
  int pendingAnswer = 0;
};

// ---- exact bytes -------------------------------------------------------------------------------

// A licence in CR LF with one stray LF and a lone CR: the strip says on open that its endings
// are mixed and which one a save writes; the save writes that one throughout, and the notice goes.
TEST_F(TextEditorWindow, MixedLineEndingsAreToldOnOpenAndGoOnceSaved) {
  const QString path = WriteFixture(QStringLiteral("licence.txt"), "one\r\ntwo\r\nthree\nfour\rfive\r\n");
  QPointer<wndTextEditor> editor = Open(path);
  ASSERT_TRUE(editor);
  Refresh(editor);
  // The text has 19 letters and 5 breaks. A break counts as one character whether it takes one
  // byte or two, which gives 24, and five breaks make six lines, the empty one at the end
  // included. The save writes CR LF here, the kind three of the five breaks have.
  EXPECT_EQ(editor->DocCountsText(),
            QStringLiteral("24 chars, 6 lines  \u2022  Mixed, saved as Windows (CRLF)  \u2022  UTF-8"));
  EXPECT_FALSE(editor->IsChanged());

  PlaceCaret(editor, 0);
  QTest::keyClicks(editor->TextView(), QStringLiteral("X"));
  editor->PromptSave(false);
  ASSERT_TRUE(WaitIdle(editor));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
  // The stray LF after "three" and the lone CR after "four" both became CR LF; the X is the one
  // other difference. With a single kind of break left, the strip below drops the word Mixed, and
  // the count rises from 24 to 25.
  EXPECT_EQ(ReadAll(path), QByteArray("Xone\r\ntwo\r\nthree\r\nfour\r\nfive\r\n"));
  Refresh(editor);
  EXPECT_EQ(editor->DocCountsText(), QStringLiteral("25 chars, 6 lines  \u2022  Windows (CRLF)  \u2022  UTF-8"));

  // A file of one kind of break never says so.
  const QString plain = WriteFixture(QStringLiteral("plain.txt"), "a\r\nb\r\n");
  QPointer<wndTextEditor> other = Open(plain);
  ASSERT_TRUE(other);
  Refresh(other);
  // Two letters and two breaks make 4 characters, and the break at the end opens a third, empty
  // line.
  EXPECT_EQ(other->DocCountsText(), QStringLiteral("4 chars, 3 lines  \u2022  Windows (CRLF)  \u2022  UTF-8"));
}

TEST_F(TextEditorWindow, RoundTripsKeepEveryByteThroughTypingUndoRedoAndSave) {
  // Each case is one file and the edit expected in it. The expected file is computed from the
  // original bytes rather than from the editor's text, so an error made alike in reading and in
  // writing would still show.
  struct Case {
    const char* name;
    QByteArray bytes;
    int encodingAnswer;   // the encoding question's answer, when asked
    qsizetype bomLength;  // bytes before the text
    QByteArray typedX;    // "X" in the file's encoding
    const char* encodingName;
    const char* lineEndingName;
  };
  // These characters do not survive a reading back through QTextDocument::toPlainText, which turns
  // U+2028, U+2029, U+FDD0 and U+FDD1 into line feeds and a no-break space into a space. The case
  // passes if the save takes its text from the editor's kept copy. The emoji adds a surrogate
  // pair.
  const QByteArray special = QString::fromUtf16(u"a\u00A0b\u2028c\u2029d\uFDD0e\uFDD1f\U0001F600\n").toUtf8();
  // The UTF-16 cases state their length, because a QByteArray made from a bare literal would end
  // at the first zero byte. The little-endian one is 2 bytes of BOM and 8 units, 18 bytes; the
  // big-endian one has no BOM and is 8 units, 16 bytes, so its encoding has to be found from the
  // content.
  const Case cases[] = {
      {"utf8-lf.txt", "one\ntwo\n", 0, 0, "X", "UTF-8", "Unix (LF)"},
      {"utf8-bom-crlf.txt", "\xEF\xBB\xBFone\r\ntwo\r\n", 0, 3, "X", "UTF-8", "Windows (CRLF)"},
      {"utf16le-bom-crlf.txt", QByteArray("\xFF\xFEo\0n\0e\0\r\0\n\0t\0w\0o\0", 18), 0, 2, QByteArray("X\0", 2),
       "UTF-16 LE", "Windows (CRLF)"},
      {"utf16be-cr.txt", QByteArray("\0o\0n\0e\0\r\0t\0w\0o\0\r", 16), 0, 0, QByteArray("\0X", 2), "UTF-16 BE",
       "Classic Mac (CR)"},
      {"cp1252.txt", "caf\xE9\n", 1, 0, "X", "Windows (Latin 1)", "Unix (LF)"},
      {"macroman.txt", "caf\x8E\n", -1, 0, "X", "Mac Roman", "Unix (LF)"},
      {"special.txt", special, 0, 0, "X", "UTF-8", "Unix (LF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = WriteFixture(QString::fromLatin1(c.name), c.bytes);
    QPointer<wndTextEditor> editor = Open(path, c.encodingAnswer);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->CurrentFile(), path);
    EXPECT_FALSE(editor->IsChanged());
    EXPECT_EQ(editor->TextEncodingName(), QString::fromLatin1(c.encodingName));
    EXPECT_EQ(editor->PreferredLineEndingName(), QString::fromLatin1(c.lineEndingName));
    // Kept as the reference for typing, undo and redo below, so those steps are checked apart from
    // the decoding.
    const QString opened = editor->GetEditorText();

    PlaceCaret(editor, 0);
    QTest::keyClicks(editor->TextView(), QStringLiteral("X"));
    EXPECT_EQ(editor->GetEditorText(), QStringLiteral("X") + opened);
    EXPECT_TRUE(editor->IsChanged());
    editor->Undo();
    EXPECT_EQ(editor->GetEditorText(), opened);
    editor->Redo();
    ASSERT_EQ(editor->GetEditorText(), QStringLiteral("X") + opened);

    editor->PromptSave(false);
    ASSERT_TRUE(WaitIdle(editor));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(editor->IsChanged());
    // The X goes after the BOM, not in front of it. For the UTF-8 file with a BOM that means 3
    // bytes of BOM, then X, then "one" and the rest unchanged; for UTF-16 LE it is 2 bytes of BOM
    // and the two bytes of X.
    const QByteArray expected = c.bytes.left(c.bomLength) + c.typedX + c.bytes.mid(c.bomLength);
    EXPECT_EQ(ReadAll(path), expected);
    editor->CloseBRV();
    QTest::qWait(5);
  }
}

// The Edit menu through the shell's refresh, as the menu bar and its shortcuts see it.
QStringList EnabledEditItems(App& app) {
  // The refresh comes first because the enabled states read below are those it has just set. The
  // result follows the order of the list of names, so callers compare with a list in that same
  // order; a name that finds no item is left out.
  app.RefreshMenuBar();
  QStringList enabled;
  for (const char* name : {"EditUndo", "EditRedo", "EditCut", "EditCopy", "EditClear", "EditSelectAll"})
    if (QAction* item = MenuBarAccess::FindItem(QString::fromLatin1(name)); item && item->isEnabled()) enabled << name;
  return enabled;
}

// Sends the command through the app, the way a menu does, rather than calling the editor's Undo or
// Redo, so the test also covers the way from menu item to window.
bool Choose(App& app, const char* name) { return app.DispatchMenuCommand(MenuBarAccess::FindItem(QString::fromLatin1(name))); }

TEST_F(TextEditorWindow, EditMenuUndoRedoAndDeleteActAsTheirKeysAndUndoBackToTheSavedTextIsUnchanged) {
  const QString path = WriteFixture("menu.txt", "one two\n");
  QPointer<wndTextEditor> editor = Open(path);
  ASSERT_TRUE(editor);
  // The menu commands are not addressed to an editor, so the window is made active and the view
  // focused first. Focus changes arrive through the event loop, hence the wait before the first
  // look at the menu.
  QApplication::setActiveWindow(editor);
  editor->TextView()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor->TextView(); }, 1000));
  EXPECT_EQ(EnabledEditItems(*app), QStringList{"EditSelectAll"});

  PlaceCaret(editor, 0);
  QTest::keyClicks(editor->TextView(), QStringLiteral("X"));
  EXPECT_EQ(EnabledEditItems(*app), (QStringList{"EditUndo", "EditSelectAll"}));
  ASSERT_TRUE(Choose(*app, "EditUndo"));
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("one two\n"));
  EXPECT_FALSE(editor->IsChanged()) << "back at the text of the file";
  EXPECT_EQ(EnabledEditItems(*app), (QStringList{"EditRedo", "EditSelectAll"}));
  ASSERT_TRUE(Choose(*app, "EditRedo"));
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("Xone two\n"));
  EXPECT_TRUE(editor->IsChanged());

  // Edit > Delete takes the selection, as the Delete key does, and is one step of the history.
  PlaceCaret(editor, 4, 1);
  EXPECT_TRUE(EnabledEditItems(*app).contains("EditClear"));
  ASSERT_TRUE(Choose(*app, "EditClear"));
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("X two\n"));
  // The history now holds the typed X and the deletion. The first Ctrl+Z brings "one" back, the
  // second takes the X away, and at that point the text equals the file's again, so the window
  // counts as unchanged.
  QTest::keyClick(editor->TextView(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("Xone two\n"));
  QTest::keyClick(editor->TextView(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("one two\n"));
  EXPECT_FALSE(editor->IsChanged());

  // After a save the saved text is the unchanged one; undoing past it is a change again.
  QTest::keyClicks(editor->TextView(), QStringLiteral("Y"));
  editor->PromptSave(false);
  ASSERT_TRUE(WaitIdle(editor));
  ASSERT_FALSE(editor->IsChanged());
  QTest::keyClicks(editor->TextView(), QStringLiteral("Z"));
  // Undoing the Z lands on the text of the last save, which is the unchanged one now. The next
  // undo removes the Y as well and reaches the text first opened, which no longer matches the
  // file.
  ASSERT_TRUE(Choose(*app, "EditUndo"));
  EXPECT_FALSE(editor->IsChanged());
  ASSERT_TRUE(Choose(*app, "EditUndo"));
  EXPECT_TRUE(editor->IsChanged());
  // A change beside the history (the save format) stays a change through undo and redo.
  ASSERT_TRUE(Choose(*app, "EditRedo"));
  EXPECT_FALSE(editor->IsChanged());
  // Marks the document changed while its text equals the saved one. The undo of the W returns to
  // that text, and the mark still has to stand: comparing with the saved text alone would wrongly
  // clear it.
  editor->SetChanged(true);
  QTest::keyClicks(editor->TextView(), QStringLiteral("W"));
  ASSERT_TRUE(Choose(*app, "EditUndo"));
  EXPECT_TRUE(editor->IsChanged());
}

TEST_F(TextEditorWindow, DeletingAParagraphSeparatorAndUndoingItRestoresTheExactText) {
  const QString kept = QString::fromUtf16(u"one\u2029two\uFDD0\n");
  const QString path = WriteFixture(QStringLiteral("sep.txt"), kept.toUtf8());
  wndTextEditor* editor = Open(path);
  ASSERT_TRUE(editor);
  ASSERT_EQ(editor->GetEditorText(), kept);
  // The view holds one unit per kept unit, so the kept text's lines are the view's blocks.
  EXPECT_EQ(editor->TextView()->document()->characterCount() - 1, kept.size());
  EXPECT_EQ(editor->TextView()->document()->blockCount(), 2);
  // Position 4 is right after the separator at position 3, so Backspace takes the separator. Undo
  // must bring back the real U+2029, not the character the view showed in its place.
  PlaceCaret(editor, 4);
  QTest::keyClick(editor->TextView(), Qt::Key_Backspace);
  EXPECT_EQ(editor->GetEditorText(), QString::fromUtf16(u"onetwo\uFDD0\n"));
  editor->Undo();
  EXPECT_EQ(editor->GetEditorText(), kept);
  editor->PromptSave(false);
  ASSERT_TRUE(WaitIdle(editor));
  EXPECT_EQ(ReadAll(path), kept.toUtf8());
  // Copy takes the kept text, not the stand-ins.
  PlaceCaret(editor, 5, 2);
  // Units 2 to 4 are selected: the "e", the separator and the "t".
  editor->TextView()->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf16(u"e\u2029t"));
}

TEST_F(TextEditorWindow, ALongLineShowsInPiecesWhileBytesCaretAndLinesStayTheFiles) {
  QByteArray line;
  while (line.size() < 1100000) line += "lorem ipsum dolor ";
  // The phrase has 18 letters and spaces and is repeated until the line reaches 1,100,000, which
  // happens at 1,100,016. With the rest the file has 1,100,029 bytes of ASCII, so bytes and
  // characters agree in the count the strip is asked for below.
  const QByteArray bytes = line + "\nsecond line\n";
  const QString path = WriteFixture(QStringLiteral("long.txt"), bytes);
  wndTextEditor* editor = Open(path);
  ASSERT_TRUE(editor);
  ASSERT_EQ(editor->GetEditorText().toUtf8(), bytes);
  // No block of the view is one enormous layout.
  QTextDocument* document = editor->TextView()->document();
  int longest = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    longest = std::max(longest, block.length());
  // QTextBlock::length counts the block's closing separator, so a full piece measures one more
  // than kPieceLength.
  EXPECT_LE(longest, TextViewPieces::kPieceLength + 1);
  Refresh(editor);
  EXPECT_TRUE(editor->DocCountsText().startsWith(QString::number(bytes.size()) + QStringLiteral(" chars, 3 lines")))
      << editor->DocCountsText().toStdString();

  // Go to Line counts the file's lines; a key at the long line's end goes there.
  editor->LineNumberAsker = [](const QString&) { return std::make_pair(true, QStringLiteral("2")); };
  editor->GoToLine();
  // KeptSelection gives the start in the text itself. The view's own position is larger, since
  // each break between two pieces is a unit that exists in the view and not in the file.
  EXPECT_EQ(editor->KeptSelection().first, line.size() + 1);
  EXPECT_EQ(editor->CaretLabelText(), QStringLiteral("Caret: Ln 2, Col 1"));
  QTest::keyClick(editor->TextView(), Qt::Key_Left);
  QTest::keyClicks(editor->TextView(), QStringLiteral("X"));
  QString expected = QString::fromLatin1(line + "X\nsecond line\n");
  EXPECT_EQ(editor->GetEditorText(), expected);
  EXPECT_EQ(editor->CaretLabelText(), QStringLiteral("Caret: Ln 1, Col %1").arg(line.size() + 2));

  // Backspace at the start of a later piece takes the unit before it; copy across a piece's
  // edge takes the kept units only.
  const QTextBlock second = document->begin().next();
  const qint64 edge = editor->KeptPosition(second.position());
  ASSERT_GT(edge, 0);
  PlaceCaret(editor, second.position());
  QTest::keyClick(editor->TextView(), Qt::Key_Backspace);
  // In the view the unit before the caret is the break between two pieces, which is not part of
  // the text. Backspace has to take the kept unit before it, at edge - 1, or the key would seem to
  // do nothing.
  expected.remove(edge - 1, 1);
  EXPECT_EQ(editor->GetEditorText(), expected);
  const QTextBlock third = second.next();
  const qint64 edge2 = editor->KeptPosition(third.position());
  // Selects five units of the view: two kept ones, the piece break, and two more kept ones. The
  // clipboard therefore holds four units, starting two before the edge.
  PlaceCaret(editor, third.position() + 2, third.position() - 3);
  editor->TextView()->copy();
  EXPECT_EQ(QApplication::clipboard()->text(), expected.mid(edge2 - 2, 4));

  // A line break typed at a piece's end leaves no empty piece behind it.
  const QTextBlock first = document->begin();
  // This is the last place in the first block, before its closing separator. The position is read
  // in kept units before Return is pressed, because the key changes both the text and the way it
  // is divided into pieces.
  PlaceCaret(editor, first.position() + first.length() - 1);
  const qint64 at = editor->KeptSelection().first;
  QTest::keyClick(editor->TextView(), Qt::Key_Return);
  expected.insert(at, QLatin1Char('\n'));
  EXPECT_EQ(editor->GetEditorText(), expected);
  QCoreApplication::processEvents();
  // The last block is left out on purpose: the text ends in a line feed, so its final line is
  // empty and its block has length 1. Among the others a length of 1 would be an empty piece,
  // showing a blank row that the file does not have.
  for (QTextBlock block = document->begin(); block.isValid() && block.next().isValid(); block = block.next())
    EXPECT_GT(block.length(), 1) << "an empty block at " << block.position();
  EXPECT_EQ(editor->KeptSelection().first, at + 1);

  editor->PromptSave(false);
  ASSERT_TRUE(WaitIdle(editor));
  EXPECT_EQ(ReadAll(path), expected.toUtf8());
  // Three edits were made: the X, the Backspace and the Return. The loop ends as soon as the text
  // is the file's again, and its limit keeps a broken undo from running forever.
  for (int i = 0; i < 4 && editor->GetEditorText().toUtf8() != bytes; ++i) editor->Undo();
  EXPECT_EQ(editor->GetEditorText().toUtf8(), bytes);
}

// A long text's view lays out only the lines it shows: a layout object for each of its lines
// would cost far more than the line itself. Its lines still wrap at the view's width as the
// window narrows and widens, and each is one line again once the wrap is off, shown or not.
TEST_F(TextEditorWindow, ALongTextsViewLaysOutOnlyTheLinesShown) {
  constexpr int kLines = 200000;
  // Two lines of 300 letters, the first and the middle one, are wide enough to wrap; the others
  // have five letters. One long line is in view at the start and the other far out of it, so both
  // situations can be tested. Together they make 1,200,590 bytes, above the 1 MiB the assertion
  // asks for.
  constexpr int kMiddle = kLines / 2;
  QByteArray bytes;
  for (int i = 0; i < kLines; ++i) bytes += i == 0 || i == kMiddle ? QByteArray(300, 'w') + "\n" : "abcde\n";
  ASSERT_GE(bytes.size(), qsizetype(1) << 20) << "a text whose view is built on a worker";
  const QString path = WriteFixture(QStringLiteral("lines.txt"), bytes);
  // glibc's count of allocated bytes, taken before the open and again after the wait. At 150 bytes
  // a line the open may add 30 million bytes for the 200,000 lines.
  const size_t before = mallinfo2().uordblks;
  wndTextEditor* editor = Open(path);
  ASSERT_TRUE(editor);
  QTest::qWait(50);
  const size_t after = mallinfo2().uordblks;
  // The text, its line index and the view's blocks take well under 150 bytes a line; a layout
  // object alone takes over 300.
  EXPECT_LT(double(after - before) / kLines, 150.0);

  TextEditorView* view = editor->TextView();
  QTextDocument* document = view->document();
  // The text ends in a line feed, so one empty block follows the 200,000 lines. It also shows that
  // a text of this size keeps one block for each line, which the later use of block numbers as
  // line numbers depends on.
  ASSERT_EQ(document->blockCount(), kLines + 1);
  const qreal margin = 2 * document->documentMargin();
  // A line's layout as shown: its lines and the width it wraps at.
  const auto wrapped = [&](const QTextBlock& block) {
    (void)view->BlockGeometry(block);
    // The call to BlockGeometry makes the view lay the block out, and its result is not needed.
    // Without it the layout of a block not shown yet could be empty, for which the width is given
    // as -1.
    QTextLayout* layout = block.layout();
    return std::make_pair(layout->lineCount(), layout->lineCount() > 0 ? layout->lineAt(0).width() : -1.0);
  };
  const QTextBlock first = document->begin();
  const QTextBlock middle = document->findBlockByNumber(kMiddle);
  EXPECT_GT(wrapped(first).first, 1);
  EXPECT_EQ(wrapped(first).second, view->viewport()->width() - margin);

  // The middle line wrapped while shown, then the view back at the top: with the wrap off, it is
  // one line too.
  PlaceCaret(editor, middle.position());
  view->ensureCursorVisible();
  QCoreApplication::processEvents();
  // Read from the layout directly and not through the helper, which would lay the block out
  // itself. The lines must be there because the view showed the block.
  EXPECT_GT(middle.layout()->lineCount(), 1);
  PlaceCaret(editor, 0);
  view->ensureCursorVisible();
  QCoreApplication::processEvents();
  const int firstLines = wrapped(first).first;
  editor->SetLineWrap(false);
  // Compares totals for the whole document, so a long line that was wrapped earlier and is off
  // screen now would show up as extra lines. That is why the middle line was brought into view and
  // left again first.
  EXPECT_EQ(document->lineCount(), document->blockCount());
  EXPECT_EQ(wrapped(first).first, 1);
  editor->SetLineWrap(true);
  EXPECT_EQ(wrapped(first), std::make_pair(firstLines, view->viewport()->width() - margin));

  // Keeps the window's minimum width from stopping the steps below. A window 700 wide would go to
  // 550, then 790, then 670.
  editor->setMinimumSize(300, 300);
  for (const int change : {-150, 240, -120}) {
    SCOPED_TRACE(change);
    const int width = view->viewport()->width();
    editor->resize(editor->width() + change, editor->height());
    QTest::qWait(30);
    // If the viewport kept its width, the comparison below would hold without a new layout having
    // been made.
    ASSERT_NE(view->viewport()->width(), width);
    EXPECT_EQ(wrapped(first).second, view->viewport()->width() - margin);
  }

  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(view, QStringLiteral("Z"));
  // The view's blocks beyond the first screen were not laid out before; typing at the far end
  // shows that the position there still matches the kept text.
  EXPECT_EQ(editor->GetEditorText().toUtf8(), bytes + "Z");
}

// The caret's row as the view lays it out and paints it, in the viewport's coordinates.
QRectF CaretRow(TextEditorView* view) {
  const QTextCursor cursor = view->textCursor();
  const QTextBlock block = cursor.block();
  const QTextLine line = block.layout()->lineForTextPosition(cursor.positionInBlock());
  // A block without a layout has no line for the caret. The empty rectangle makes the callers'
  // check fail at once instead of comparing meaningless coordinates.
  if (!line.isValid()) return {};
  const QRectF box = view->BlockGeometry(block);
  return {box.left(), box.top() + line.y(), box.width(), line.height()};
}

// Wherever a key or Go to Line takes the caret, its whole row is inside the view with the
// document's margin to spare, and Page Down leaves no row cut at the top, whatever the font's
// line height and its rounding: in one block a line and in a view of very many lines joined.
TEST_F(TextEditorWindow, TheCaretsWholeRowStaysInViewWithAMarginForAnyLineHeight) {
  // One count stays below the number of lines at which the view starts to join lines into blocks,
  // the other lies 8,000 above it. The positions are worked out differently in the two views, so
  // each step runs in both.
  for (const int lines : {3000, int(TextViewPieces::kJoinLines) + 8000}) {
    SCOPED_TRACE(lines);
    QByteArray bytes;
    for (int i = 0; i < lines; ++i) bytes += "line " + QByteArray::number(i % 1000) + '\n';
    wndTextEditor* editor = Open(WriteFixture(QStringLiteral("lines.txt"), bytes));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(WaitIdle(editor));
    TextEditorView* view = editor->TextView();
    // Both sides are booleans and must agree. With 3,000 lines there are more than 750 blocks and
    // no joining is due; above kJoinLines there must be fewer blocks than a quarter of the lines.
    ASSERT_EQ(view->document()->blockCount() < lines / 4, lines > TextViewPieces::kJoinLines);
    // The window's layout settles once it is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    QTest::qWait(50);
    view->setFocus();
    const qreal margin = view->document()->documentMargin();
    // Events are processed first, so that scrolling queued by the key has happened before the row
    // is measured. The assertion on an empty row leaves just this helper, while the test goes on
    // with its next step.
    const auto caretInView = [&](const std::string& step) {
      SCOPED_TRACE(step);
      QCoreApplication::processEvents();
      const QRectF row = CaretRow(view);
      ASSERT_FALSE(row.isEmpty());
      EXPECT_GE(row.top(), margin) << "row " << row.top() << "-" << row.bottom();
      EXPECT_LE(row.bottom(), view->viewport()->height() - margin) << "row " << row.top() << "-" << row.bottom()
                                                                   << " in " << view->viewport()->height();
    };
    // The first row whose ink reaches into the view starts inside it, but for Qt's sub-pixel rest.
    const auto topRowWhole = [&](const std::string& step) {
      SCOPED_TRACE(step);
      for (QTextBlock block = view->FirstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = view->BlockGeometry(block);
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
          const QTextLine line = block.layout()->lineAt(i);
          // A row that ends at or above the first pixel counts as scrolled out, and the next one
          // is tried. The first row that reaches further decides, and it may begin at most one
          // pixel above the view. A row showing its lower half would begin well above that and
          // fail.
          if (box.top() + line.y() + line.naturalTextRect().height() <= 1) continue;
          EXPECT_GE(box.top() + line.y(), -1.0);
          return;
        }
      }
    };

    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    caretInView("Ctrl+End");
    // The jumps go down and up, far and near, and end close to both ends of the text. For 3,000
    // lines they are 1500, 40, 2997 and 2.
    for (const int line : {lines / 2, 40, lines - 3, 2}) {
      editor->LineNumberAsker = [&](const QString&) { return std::make_pair(true, QString::number(line)); };
      editor->GoToLine();
      // The prompt counts lines from 1 and the line index from 0, hence line - 1.
      ASSERT_EQ(editor->KeptSelection().first, editor->LineIndex().LineStart(line - 1));
      caretInView("Go to Line " + std::to_string(line));
    }
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(view, Qt::Key_PageDown);
      caretInView("Page Down " + std::to_string(i));
      topRowWhole("Page Down " + std::to_string(i));
    }
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(view, Qt::Key_PageUp);
      caretInView("Page Up " + std::to_string(i));
    }
    // Typing at the end: each new line scrolls the view on.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i) {
      QTest::keyClicks(view, QStringLiteral("typed"));
      QTest::keyClick(view, Qt::Key_Return);
      caretInView("typing line " + std::to_string(i));
    }
    EXPECT_TRUE(editor->GetEditorText().endsWith(QStringLiteral("typed\ntyped\n")));
  }
}

// The view reads as the kept text: each join a line feed, each block break one too.
bool ViewReadsAsKeptText(wndTextEditor* editor) {
  QString shown = editor->TextView()->document()->toRawText();
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (shown[i] == QChar::ParagraphSeparator) shown[i] = QLatin1Char('\n');
    else if (shown[i] == QChar::LineSeparator && editor->IsJoin(i)) shown[i] = QLatin1Char('\n');
  }
  return shown == editor->GetEditorText();
}

// A text of very many lines shows several short lines to a block, joined by line separators
// that stand for its line feeds. What the user sees and does is still by lines of the text: the
// scroll bar spans them all before they are laid out, the end of the text can be reached, a
// triple click takes one line, and every edit reaches the kept text as typed.
TEST_F(TextEditorWindow, AViewOfVeryManyLinesJoinsThemAndStillWorksByLines) {
  constexpr int kLines = 300000;
  constexpr int kWithSeparator = 150000;  // holds a line separator of the file's own
  QByteArray bytes;
  for (int i = 0; i < kLines; ++i) {
    if (i == kWithSeparator) bytes += QString::fromUtf16(u"own\u2028separator").toUtf8();
    else if (i >= kLines - 40) bytes += QByteArray(150, 'w').replace(7, 1, " ").replace(70, 1, " ");
    else bytes += "line " + QByteArray::number(i % 1000);
    bytes += '\n';
  }
  const QString path = WriteFixture(QStringLiteral("many.txt"), bytes);
  wndTextEditor* editor = Open(path);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(WaitIdle(editor));
  TextEditorView* view = editor->TextView();
  QTextDocument* document = view->document();
  // Fewer than 75,000 blocks for 300,000 lines means more than four lines to a block on average.
  // The rest of the test would prove nothing about joins without this.
  ASSERT_LT(document->blockCount(), kLines / 4) << "the lines are joined";
  const QString expected = QString::fromUtf8(bytes);
  ASSERT_EQ(editor->GetEditorText(), expected);

  const auto viewMatches = [&] { return ViewReadsAsKeptText(editor); };
  EXPECT_TRUE(viewMatches());

  // Ctrl+End shows the end of the text with the caret, wrapped lines before it.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(editor->KeptSelection().first, expected.size());
  EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect())) << "the caret is on screen";
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  QCoreApplication::processEvents();

  // Unwrapped, each line of the text is a line of the view before any is laid out, and the
  // file's own separator makes one more.
  editor->SetLineWrap(false);
  // The 300,000 lines, the empty one after the last line feed and the extra row made by the file's
  // own separator give 300,002. The scroll bar's maximum may fall short of that by the rows that
  // fit on a page, so it is asked for with 100 to spare.
  EXPECT_EQ(document->lineCount(), kLines + 2);
  EXPECT_GT(view->verticalScrollBar()->maximum(), kLines - 100);
  editor->SetLineWrap(true);

  // A triple click on a joined line selects that line with its line feed.
  const QTextBlock first = document->begin();
  ASSERT_GT(first.text().count(QChar::LineSeparator), 2);
  const int third = int(expected.indexOf(QLatin1Char('\n'), expected.indexOf(QLatin1Char('\n')) + 1)) + 1;
  PlaceCaret(editor, third + 2);
  const QPoint onThird = view->cursorRect().center();
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onThird);
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, onThird);
  const qint64 thirdLength = expected.indexOf(QLatin1Char('\n'), third) + 1 - third;
  EXPECT_EQ(editor->KeptSelection(), std::make_pair(qint64(third), thirdLength));
  // Dragged on to the fifth line, it takes whole lines.
  const int fifth = int(editor->LineIndex().LineStart(4));
  const qint64 sixth = editor->LineIndex().LineStart(5);
  // Two line spacings lower is the fifth line, which starts at 28 and ends before 35. The
  // selection grows from 14 to 35, whole lines, though the pointer stops in the middle of one.
  const QPoint onFifth = onThird + QPoint(0, 2 * view->fontMetrics().lineSpacing());
  QTest::mouseMove(view->viewport(), onFifth);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, onFifth);
  // Guards the check below: if the font's spacing did not carry the pointer to the fifth line, the
  // selection would be compared with the wrong line.
  ASSERT_GE(view->cursorForPosition(onFifth).position(), fifth) << "the drag ends on the fifth line";
  EXPECT_EQ(editor->KeptSelection(), std::make_pair(qint64(third), sixth - third));

  // Edits around the joins, against a copy of the text kept the same way.
  QString model = expected;
  // Asks the line index each time, as the edits move the lines. Its result also serves as a view
  // position here: a join or a block break stands for exactly one line feed, and no line is long
  // enough to be split into pieces.
  const auto at = [&](int line) { return int(editor->LineIndex().LineStart(line)); };
  const struct {
    const char* name;
    int line;     // where the caret goes: the start of this line of the text
    int offset;   // units after it
    int length;   // selected units
    std::function<void()> keys;
    std::function<void(QString&, int)> expect;
  } edits[] = {
      {"Backspace at a line's start takes the line feed before it", 5, 0, 0,
       [&] { QTest::keyClick(view, Qt::Key_Backspace); }, [](QString& m, int p) { m.remove(p - 1, 1); }},
      {"Delete at a line's end takes the line feed after it", 8, -1, 0,
       [&] { QTest::keyClick(view, Qt::Key_Delete); }, [](QString& m, int p) { m.remove(p, 1); }},
      {"Return inside a joined line", 12, 2, 0, [&] { QTest::keyClick(view, Qt::Key_Return); },
       [](QString& m, int p) { m.insert(p, QLatin1Char('\n')); }},
      {"typing over a selection across two joins", 20, 1, 12, [&] { QTest::keyClicks(view, QStringLiteral("ab")); },
       [](QString& m, int p) { m.replace(p, 12, QStringLiteral("ab")); }},
      {"typing after the file's own separator", kWithSeparator, 4, 0,
       [&] { QTest::keyClicks(view, QStringLiteral("Z")); }, [](QString& m, int p) { m.insert(p, QLatin1Char('Z')); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    const int position = at(e.line) + e.offset;
    PlaceCaret(editor, position + e.length, position);
    e.keys();
    // The model gets the position found before the keys were pressed, since the keys move the
    // caret and may change the index.
    e.expect(model, position);
    QCoreApplication::processEvents();
    ASSERT_EQ(editor->GetEditorText(), model);
    EXPECT_TRUE(viewMatches());
  }
  {
    SCOPED_TRACE("a line separator typed over a line and the join after it");
    const int start = at(30);
    const int end = at(31);
    PlaceCaret(editor, end, start);
    // Makes sure that the last selected unit is a join and not a break between blocks, which
    // depends on how the lines were grouped. A join and a typed separator are the same character
    // in the view, so the editor must stop treating this place as a line feed once the user's own
    // separator stands there.
    ASSERT_TRUE(editor->IsJoin(end - 1));
    QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
    model.replace(start, end - start, QString(QChar::LineSeparator));
    QCoreApplication::processEvents();
    ASSERT_EQ(editor->GetEditorText(), model);
    EXPECT_TRUE(viewMatches());
  }
  {
    SCOPED_TRACE("a line separator committed by an input method over a join and the line after it");
    const int start = at(33) - 1;
    const int end = at(34);
    PlaceCaret(editor, start, end);
    ASSERT_TRUE(editor->IsJoin(start));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("x") + QChar(QChar::LineSeparator));
    QCoreApplication::sendEvent(view, &commit);
    model.replace(start, end - start, QStringLiteral("x") + QChar(QChar::LineSeparator));
    QCoreApplication::processEvents();
    ASSERT_EQ(editor->GetEditorText(), model);
    EXPECT_TRUE(viewMatches());
  }
  // Nothing here fixes how many undo steps the edits made, so it goes back until the text is the
  // opened one, within a limit of 20.
  for (int i = 0; i < 20 && editor->GetEditorText() != expected; ++i) editor->Undo();
  EXPECT_EQ(editor->GetEditorText(), expected) << "every edit undone";
  EXPECT_TRUE(viewMatches());

  // Random edits, most of them at a join, keep the view and the kept text in step.
  QRandomGenerator random(20261230);
  for (int round = 0; round < 100; ++round) {
    const QList<qint64>& joins = editor->Document().Pieces().Joins();
    ASSERT_FALSE(joins.isEmpty());
    const int size = document->characterCount() - 1;
    // Picks among the first 200 joins, which keeps the edits close together, so that later rounds
    // hit places changed by earlier ones. Edits spread over 300,000 lines would rarely meet.
    const int near = int(joins[random.bounded(int(std::min<qsizetype>(joins.size(), 200)))]);
    // One round in four goes anywhere; the others land at most two units from the join, since
    // bounded excludes its upper limit. The clamp keeps the position inside the document near its
    // start and end.
    const int place = random.bounded(4) == 0 ? random.bounded(size + 1) : std::clamp(near + random.bounded(-2, 3), 0, size);
    // In one round out of three there is a selection of up to eight units in either direction.
    // Otherwise anchor and position are equal, which gives a bare caret.
    const int anchor = random.bounded(3) == 0 ? std::clamp(place + random.bounded(-8, 9), 0, size) : place;
    PlaceCaret(editor, place, anchor);
    const int action = random.bounded(9);
    switch (action) {
      case 0: QTest::keyClicks(view, QStringLiteral("k")); break;
      case 1: QTest::keyClick(view, Qt::Key_Return); break;
      case 2: QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier); break;
      case 3: QTest::keyClick(view, Qt::Key_Backspace); break;
      case 4: QTest::keyClick(view, Qt::Key_Delete); break;
      case 5:
        QApplication::clipboard()->setText(QStringLiteral("ab\ncd"));
        view->paste();
        break;
      case 6: editor->Undo(); break;
      case 7: editor->Redo(); break;
      default: QTest::keyClick(view, Qt::Key_Backspace, Qt::ControlModifier); break;
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(viewMatches()) << "round " << round << " action " << action;
  }
  // Laid out afresh after the edits, unwrapped, the document counts each line as it now stands.
  editor->SetLineWrap(false);
  // The line index counts the line feeds of the text and takes no account of U+2028, whereas the
  // view starts a new row at both. The separators typed by the random edits must therefore be
  // added.
  EXPECT_EQ(document->lineCount(),
            editor->LineIndex().LineCount() + editor->GetEditorText().count(QChar::LineSeparator));
  editor->SetLineWrap(true);

  // While a screen reader listens, the same text keeps a block for each line: the reader is
  // given the text's line feeds, not line separators.
  editor->Question = [](int, const QString&, const QString&, const QString&, const QString&, const QString&) { return -1; };
  // The changed window has to go before the file is opened again, or the opener would bring that
  // window forward instead of building a new view. The -1 above discards its changes.
  editor->CloseBRV();
  QTest::qWait(10);
  AccessibleNotify::SetObserver([](QAccessibleEvent&) {});
  // Removes the observer when the test is left, also through a failed assertion. The observer is
  // global, so it would otherwise make the views of later tests keep one block for each line.
  struct StopListening {
    ~StopListening() { AccessibleNotify::SetObserver({}); }
  } stop;
  wndTextEditor* read = Open(path);
  ASSERT_TRUE(read);
  ASSERT_TRUE(WaitIdle(read));
  EXPECT_EQ(read->TextView()->document()->blockCount(), kLines + 1);
  EXPECT_TRUE(read->Document().Pieces().Joins().isEmpty());
}

// A view laid out afresh on the main thread joins very many lines as well: a short text of very
// many lines, a replacement of the whole text, and its undo and redo.
TEST_F(TextEditorWindow, AViewLaidOutHereJoinsVeryManyLinesToo) {
  constexpr int kLines = 300000;
  QByteArray bytes;
  // Every seventh line is "x" with two spaces, the others are empty. That makes 300,000 lines in
  // 428,574 bytes, many lines in a text below the 1 MiB bound.
  for (int i = 0; i < kLines; ++i) bytes += i % 7 == 0 ? "x  \n" : "\n";
  ASSERT_LT(bytes.size(), qsizetype(1) << 20) << "a text whose view is filled here, not on a worker";
  const QString path = WriteFixture(QStringLiteral("blank.txt"), bytes);
  wndTextEditor* editor = Open(path);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(WaitIdle(editor));
  TextEditorView* view = editor->TextView();
  const QString original = QString::fromUtf8(bytes);
  const QString trimmed = QString(original).replace(QStringLiteral("  \n"), QStringLiteral("\n"));
  // Checks one state of the text: the kept text, the joining, the match between view and text, and
  // the line count without wrap. It switches the wrap back on at its end, so each call starts from
  // the same setting.
  const auto joinedAsKept = [&](const QString& expected) {
    SCOPED_TRACE(expected.size());
    QTextDocument* document = view->document();
    EXPECT_EQ(editor->GetEditorText(), expected);
    EXPECT_LT(document->blockCount(), kLines / 4) << "the lines are joined";
    EXPECT_TRUE(ViewReadsAsKeptText(editor));
    // Unwrapped, each line of the text is a line of the view before any is laid out.
    editor->SetLineWrap(false);
    EXPECT_EQ(document->lineCount(), kLines + 1);
    EXPECT_GT(view->verticalScrollBar()->maximum(), kLines - 100);
    editor->SetLineWrap(true);
  };
  joinedAsKept(original);
  // The replacement is one step of the history, so a single undo restores the trailing spaces of
  // all lines. The view is filled anew in each direction, and each time the joins have to come out
  // right.
  editor->ReplaceEditorText(trimmed, QStringLiteral("Cleanup"));
  joinedAsKept(trimmed);
  editor->Undo();
  joinedAsKept(original);
  editor->Redo();
  joinedAsKept(trimmed);
  // Edits go on by lines of the text.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_Backspace);
  QTest::keyClicks(view, QStringLiteral("end"));
  // Ctrl+End stands after the last line feed, so Backspace takes that line feed and "end" is typed
  // on the line before it.
  EXPECT_EQ(editor->GetEditorText(), trimmed.chopped(1) + QStringLiteral("end"));
  EXPECT_TRUE(ViewReadsAsKeptText(editor));

  // While a screen reader listens, the view laid out here keeps a block for each line.
  AccessibleNotify::SetObserver([](QAccessibleEvent&) {});
  struct StopListening {
    ~StopListening() { AccessibleNotify::SetObserver({}); }
  } stop;
  // The view is already built with joins when the observer is set. Replacing the text fills it
  // again, and this time with a block for each of the 300,001 lines.
  editor->ReplaceEditorText(original, QStringLiteral("Cleanup"));
  EXPECT_EQ(view->document()->blockCount(), kLines + 1);
  EXPECT_TRUE(editor->Document().Pieces().Joins().isEmpty());
  EXPECT_TRUE(ViewReadsAsKeptText(editor));
}

TEST_F(TextEditorWindow, PastesUndoAndRedoKeepLongLinesInPieces) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  Answer(editor);
  editor->ReplaceEditorText(QStringLiteral("ab\ncd"), QStringLiteral("Test"));
  const auto longestBlock = [&] {
    // Takes one off the block's length for its separator, so the result is the number of units in
    // the longest piece.
    int longest = 0;
    for (QTextBlock block = editor->TextView()->document()->begin(); block.isValid(); block = block.next())
      longest = std::max(longest, block.length() - 1);
    return longest;
  };
  const auto viewMatches = [&] {
    // Line feeds of the text and breaks between pieces both read as line feeds here. IsPieceBreak
    // tells them apart by position, and what remains after leaving out the breaks must be the kept
    // text.
    QString shown = editor->TextView()->toPlainText();
    QString kept;
    for (qint64 i = 0; i < shown.size(); ++i)
      if (!editor->IsPieceBreak(i)) kept += shown[i];
    return kept == editor->GetEditorText();
  };
  const QString chunk = QStringLiteral("0123456789").repeated(300);  // shorter than a piece
  const struct {
    const char* name;
    QString pasted;
    // One paste of 20,000 units has to be divided on arrival. Four pastes of 3,000 units each fit
    // a piece, but together they make one line of 12,000 units in front of the rest of the first
    // line, so a piece that grows has to be divided as well.
    int times;
  } cases[] = {{"one long paste", QStringLiteral("xyz ").repeated(5000), 1}, {"short pastes into one line", chunk, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceCaret(editor, 1);
    QString expected = QStringLiteral("ab\ncd");
    for (int i = 0; i < c.times; ++i) {
      QApplication::clipboard()->setText(c.pasted);
      editor->TextView()->paste();
      // After a paste the caret stands behind it, so the next one goes there: at 1, 3001, 6001 and
      // 9001 for the short pastes.
      expected.insert(1 + i * c.pasted.size(), c.pasted);
    }
    EXPECT_EQ(editor->GetEditorText(), expected);
    // Twice the piece length is allowed, more than after an open, because a piece may grow through
    // editing. The limit still rules out a line kept as one enormous layout.
    EXPECT_LE(longestBlock(), 2 * TextViewPieces::kPieceLength);
    EXPECT_TRUE(viewMatches());
    // Deleting it all in the view and undoing brings it back in pieces.
    editor->TextView()->selectAll();
    QTest::keyClick(editor->TextView(), Qt::Key_Delete);
    EXPECT_EQ(editor->GetEditorText(), QString());
    editor->Undo();
    EXPECT_EQ(editor->GetEditorText(), expected);
    EXPECT_LE(longestBlock(), 2 * TextViewPieces::kPieceLength);
    EXPECT_TRUE(viewMatches());
    // Each paste is an undo step of its own, so as many undos as pastes lead back to the short
    // text. The one redo then brings back the first paste alone, and the last undo clears it for
    // the next case.
    for (int i = 0; i < c.times; ++i) editor->Undo();
    EXPECT_EQ(editor->GetEditorText(), QStringLiteral("ab\ncd"));
    editor->Redo();
    EXPECT_EQ(editor->GetEditorText(), QStringLiteral("ab\ncd").insert(1, c.pasted));
    EXPECT_TRUE(viewMatches());
    editor->Undo();
  }
}

TEST_F(TextEditorWindow, RandomEditsInPiecesKeepTheViewEqualToTheKeptText) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  Answer(editor);
  QString start;
  while (start.size() < 3 * TextViewPieces::kPieceLength) start += QStringLiteral("word ");
  editor->ReplaceEditorText(start + QStringLiteral("\nshort\n") + start, QStringLiteral("Test"));
  QTextDocument* document = editor->TextView()->document();
  QRandomGenerator random(20261228);
  // Three letters repeated for half the piece length make one and a half pieces, so this paste
  // cannot fit into a single piece.
  const QString longPaste = QStringLiteral("pq ").repeated(TextViewPieces::kPieceLength / 2);
  for (int round = 0; round < 200; ++round) {
    // Most edits go near the edge of a block, where the pieces meet.
    const int size = document->characterCount() - 1;
    const QTextBlock near = document->findBlockByNumber(random.bounded(document->blockCount()));
    // One round in three goes anywhere; the others land within three units of the start of a
    // random block, on either side of the break before it.
    const int at = random.bounded(3) == 0 ? random.bounded(size + 1)
                                          : std::clamp(near.position() + random.bounded(-3, 4), 0, size);
    const int anchor = random.bounded(3) == 0 ? std::clamp(at + random.bounded(-6, 7), 0, size) : at;
    PlaceCaret(editor, at, anchor);
    const int action = random.bounded(8);
    switch (action) {
      case 0: QTest::keyClicks(editor->TextView(), QStringLiteral("k")); break;
      case 1: QTest::keyClick(editor->TextView(), Qt::Key_Return); break;
      case 2: QTest::keyClick(editor->TextView(), Qt::Key_Backspace); break;
      case 3: QTest::keyClick(editor->TextView(), Qt::Key_Delete); break;
      case 4:
        QApplication::clipboard()->setText(random.bounded(2) ? longPaste : QStringLiteral("ab\ncd"));
        editor->TextView()->paste();
        break;
      case 5: editor->Undo(); break;
      case 6: editor->Redo(); break;
      default: QTest::keyClicks(editor->TextView(), QStringLiteral("xyz")); break;
    }
    QCoreApplication::processEvents();
    // The view is the kept text with the pieces' separators, and nothing else.
    const QString shown = editor->TextView()->toPlainText();
    QString kept;
    int longest = 0, run = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
      // Measures the longest stretch between line feeds as the view shows it, piece breaks
      // included. The limit below is three piece lengths, looser than after an open or a single
      // paste, since edits may let neighbouring pieces grow.
      run = shown[i] == QLatin1Char('\n') ? 0 : run + 1;
      longest = std::max(longest, run);
      if (editor->IsPieceBreak(i)) {
        ASSERT_EQ(shown[i], QLatin1Char('\n')) << "round " << round;
        continue;
      }
      kept += shown[i];
    }
    ASSERT_EQ(kept, editor->GetEditorText()) << "round " << round << " action " << action;
    ASSERT_LE(longest, 3 * TextViewPieces::kPieceLength) << "round " << round << " action " << action;
    // The start and the length are in kept units and must stay inside the kept text after each
    // edit. A selection converted with outdated piece breaks would reach past the end.
    const auto [keptStart, keptLength] = editor->KeptSelection();
    ASSERT_LE(keptStart + keptLength, editor->GetEditorText().size());
  }
}

// ---- results of opening --------------------------------------------------------------------

TEST_F(TextEditorWindow, LargeBinaryAndEncodingQuestionsDecideWhetherTheTextIsApplied) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QList<int> answers;
    QStringList asked;
    bool applied;
  };
  const QString large = QStringLiteral("Open this large file?");
  const QString binary = QStringLiteral("This file may contain binary data.");
  const QString encoding = QStringLiteral("Choose this file's text encoding.");
  // Raw sizes around the threshold, in lines a view can lay out quickly.
  const auto lines = [](qsizetype size) {
    // Puts a line feed at each 64th byte, so the lines have 63 letters and do not need splitting
    // into pieces.
    QByteArray bytes(size, 'a');
    for (qsizetype i = 63; i < size; i += 64) bytes[i] = '\n';
    return bytes;
  };
  // The size question starts at exactly 10 MiB, 10,485,760 bytes: one byte less opens without it.
  // A cancelled question, whichever of the three it is, must leave the editor empty and without a
  // current file, and no message may follow.
  const Case cases[] = {
      {"below.txt", lines(10485759), {}, {}, true},
      {"at-cancel.txt", lines(10485760), {0}, {large}, false},
      {"at-open.txt", lines(10485760), {1}, {large}, true},
      {"binary-cancel.txt", QByteArray("ab\0\0\0\0cd", 8), {0}, {binary}, false},
      {"encoding-cancel.txt", "caf\xE9", {}, {encoding}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    questions.clear();
    answers = c.answers;
    const QString path = WriteFixture(QString::fromLatin1(c.name), c.bytes);
    auto* editor = new wndTextEditor();
    editor->setWindowTitle(QStringLiteral("Other.txt[*]"));
    editor->Show(QString(), false);
    editor->ConfigureControls();
    Answer(editor);
    pendingAnswer = 0;
    // True means that the open has started. Whether the text is applied shows after the wait, once
    // the questions have been answered.
    ASSERT_TRUE(editor->LoadFile(path, nullptr));
    ASSERT_TRUE(WaitIdle(editor));
    EXPECT_EQ(questions, c.asked);
    EXPECT_EQ(editor->CurrentFile(), c.applied ? path : QString());
    // Compares bytes with UTF-16 units, which agree because the files that get applied are plain
    // ASCII without a BOM.
    EXPECT_EQ(editor->GetEditorText().size(), c.applied ? c.bytes.size() : 0);
    EXPECT_TRUE(messages.isEmpty());
    editor->CloseBRV();
  }
}

TEST_F(TextEditorWindow, AStoppedOpenOrAStaleResultAppliesNothing) {
  // 8 MiB stays below the size question and is still large enough for the open to be running when
  // the next lines execute. The second LoadFile is refused for that reason, and the first one can
  // still be stopped.
  const QString path = WriteFixture(QStringLiteral("big.txt"), QByteArray(8 << 20, 'z'));
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  Answer(editor);
  ASSERT_TRUE(editor->LoadFile(path, nullptr));
  EXPECT_FALSE(editor->LoadFile(path, nullptr)) << "one step at a time";
  editor->RequestStop();
  ASSERT_TRUE(WaitIdle(editor));
  EXPECT_TRUE(editor->GetEditorText().isEmpty());
  EXPECT_TRUE(messages.isEmpty()) << "a stop is no failure";
  EXPECT_TRUE(editor->CurrentFile().isEmpty());

  // A stale answer is reported once the stop is over; the text stays.
  ASSERT_TRUE(editor->LoadFile(path, nullptr)) << "a new open clears the stop";
  const qint64 generation = editor->TextIOGeneration();
  TextIO::OpenResult stale;
  // Each step has a generation number and the editor waits for the present one. A result carrying
  // the number before it must not replace the text, even though it contains some.
  stale.Generation = generation - 1;
  stale.Text = QStringLiteral("stale");
  editor->TextIOFinished(stale);
  EXPECT_EQ(messages, QStringList{QStringLiteral("The file operation returned no usable result. Your text remains open.")});
  EXPECT_TRUE(editor->GetEditorText().isEmpty());
  WaitIdle(editor);
}

// ---- saving, closing and quitting ---------------------------------------------------------

TEST_F(TextEditorWindow, QuitAsksOnceAndEachAnswerIsHonoured) {
  struct Case {
    const char* name;
    int answer;
    bool quits;
    QByteArray atExit;
  };
  const Case cases[] = {{"cancel.txt", 0, false, {}}, {"dont-save.txt", -1, true, "base\n"}, {"save.txt", 1, true, "Xbase\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closes the windows and the app of the case before and builds a new app, as a quit that went
    // through cannot be repeated on the same one. The test framework's own SetUp and TearDown
    // still run around the whole test.
    TearDown();
    SetUp();
    exits.clear();
    bytesAtExit.clear();
    const QString path = WriteFixture(QString::fromLatin1(c.name), "base\n");
    watched = {path};
    QPointer<wndTextEditor> editor = Open(path);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(DocumentRegistry::Contains(editor.data()));
    PlaceCaret(editor, 0);
    QTest::keyClicks(editor->TextView(), QStringLiteral("X"));
    questions.clear();
    answers = {c.answer};
    // The result is not looked at, since with Save the quit finishes later, after the file is
    // written. The wait below is long where an exit is expected. For Cancel it is 200 ms, time
    // enough to notice an exit that should not come.
    app->RequestQuit();
    (void)QTest::qWaitFor([&] { return !exits.isEmpty(); }, c.quits ? 10000 : 200);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Do you want to save changes before closing?")});
    if (!c.quits) {
      EXPECT_TRUE(exits.isEmpty());
      ASSERT_TRUE(editor);
      EXPECT_TRUE(editor->isVisible());
      EXPECT_TRUE(editor->IsChanged());
      EXPECT_EQ(editor->GetEditorText(), QStringLiteral("Xbase\n"));
      EXPECT_EQ(ReadAll(path), QByteArray("base\n"));
      EXPECT_FALSE(app->IsQuitPending());
      continue;
    }
    ASSERT_EQ(exits, QList<int>{0});
    // The contents were read inside ExitEventLoop. For Save they already hold the X, and for Don't
    // Save they are the old ones.
    EXPECT_EQ(bytesAtExit, QList<QByteArray>{c.atExit}) << "written before the loop ends";
  }
}

TEST_F(TextEditorWindow, AQuitDuringARunningSaveWaitsForItAndThenQuits) {
  const QString path = WriteFixture(QStringLiteral("running.txt"), "base\n");
  watched = {path};
  wndTextEditor* editor = Open(path);
  ASSERT_TRUE(editor);
  PlaceCaret(editor, 0);
  QTest::keyClicks(editor->TextView(), QStringLiteral("S"));
  exits.clear();
  bytesAtExit.clear();
  questions.clear();
  editor->PromptSave(false);
  ASSERT_TRUE(editor->IsSaving());
  // The refusal is not final: the test makes no second request, and the exit comes by itself when
  // the save has ended. As the saved text then equals the window's, there is no question on the
  // way.
  EXPECT_FALSE(app->RequestQuit()) << "the running save holds the quit";
  (void)QTest::qWaitFor([&] { return !exits.isEmpty(); }, 10000);
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(bytesAtExit, QList<QByteArray>{"Sbase\n"});
  EXPECT_TRUE(questions.isEmpty()) << "nothing left to ask once saved";
}

TEST_F(TextEditorWindow, ClosingAsksOnlyForChangesAndAnUntitledSaveWithoutLocationKeepsTheWindow) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  editor->ConfigureNewDocument(QStringLiteral("txt"));
  Answer(editor);
  QPointer<wndTextEditor> guard(editor);
  QTest::keyClicks(editor->TextView(), QStringLiteral("typed"));
  int dialogs = 0;
  editor->SaveLocationChooser = [&](const QString& title, const QString& name) {
    ++dialogs;
    EXPECT_EQ(title, QStringLiteral("Save File"));
    EXPECT_EQ(name, QStringLiteral("Untitled.txt"));
    // An empty path means that the user chose no location. The save ends there and so does the
    // close that asked for it: the window stays open, still changed and not busy.
    return QString();
  };
  answers = {1};
  EXPECT_FALSE(editor->CloseBRV());
  EXPECT_EQ(dialogs, 1);
  ASSERT_TRUE(guard);
  EXPECT_TRUE(editor->IsChanged());
  EXPECT_FALSE(editor->IsBusy());

  // Saving to a chosen file from the question closes the window once written.
  const QString target = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("new.txt"));
  editor->SaveLocationChooser = [&](const QString&, const QString&) { return target; };
  answers = {1};
  // False again, though the window does close in the end. At this point the save is still running,
  // and the window goes once the file is written.
  EXPECT_FALSE(editor->CloseBRV());
  (void)QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 10000);
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
  EXPECT_EQ(ReadAll(target), QByteArray("typed"));
}

// A file that does not open (a FIFO, an encoding question declined) leaves only its message or
// question: no empty Untitled window shows behind it, and none stays hidden afterwards.
TEST_F(TextEditorWindow, AFileThatDoesNotOpenShowsNoWindow) {
  const QString folder = QFileInfo(WriteFixture(QStringLiteral("anchor.txt"), "x")).absolutePath();
  const QString fifo = folder + QStringLiteral("/pipe.txt");
  // Opening a FIFO for reading blocks until a writer appears, and there is none here. The open has
  // to turn the file down with a message instead of waiting for it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString latin = WriteFixture(QStringLiteral("latin.txt"), "caf\xe9\n");
  const QString plain = WriteFixture(QStringLiteral("fine.txt"), "fine\n");
  // The FIFO gives one message and no question, the undecodable file one question and no message
  // once that is cancelled, and the plain file neither. The last case makes sure that the window
  // of a good file does appear.
  const struct {
    QString file;
    bool opens;
    int messages, questions;
  } cases[] = {{fifo, false, 1, 0}, {latin, false, 0, 1}, {plain, true, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    messages.clear();
    questions.clear();
    const qsizetype before = wndTextEditor::OpenEditors().size();
    // True here says that an open was started, for the two files that will not open as well. Their
    // failure arrives later through the event loop, which is why the seams can still be set below.
    ASSERT_TRUE(CommandOpenTextFile::OpenTextFile(c.file, true, nullptr));
    QPointer<wndTextEditor> editor = wndTextEditor::OpenEditors().last();
    ASSERT_EQ(wndTextEditor::OpenEditors().size(), before + 1);
    EXPECT_FALSE(editor->isVisible()) << "nothing shows while the file is read";
    bool visibleBehind = false;
    Answer(editor);
    pendingAnswer = 0;  // Cancel at the encoding question
    // Replaces the handler set by Answer, so it has to come after that call. Running the loop
    // inside it gives a delayed show of the window its chance, and the visibility is looked at
    // while the message would still be on screen.
    editor->MessageShower = [&](const QString& text) {
      messages.append(text);
      QTest::qWait(700);  // a real box stays up a while, its loop running the window's timers
      visibleBehind = visibleBehind || (editor && editor->isVisible());
    };
    WaitIdle(editor);
    // The unseen window goes from a timer once its open has ended.
    if (!c.opens) (void)QTest::qWaitFor([&] { return wndTextEditor::OpenEditors().size() == before; }, 20000);
    QTest::qWait(20);
    EXPECT_FALSE(visibleBehind);
    EXPECT_EQ(messages.size(), c.messages);
    EXPECT_EQ(questions.size(), c.questions);
    if (c.opens) {
      ASSERT_TRUE(editor);
      EXPECT_TRUE(editor->isVisible());
      EXPECT_EQ(editor->CurrentFile(), c.file);
    } else {
      EXPECT_TRUE(editor.isNull() || editor->isHidden());
      EXPECT_EQ(wndTextEditor::OpenEditors().size(), before) << "the unseen window went";
    }
  }
}

TEST_F(TextEditorWindow, AnUnchangedWindowClosesWithoutAQuestion) {
  const QString path = WriteFixture(QStringLiteral("plain.txt"), "x\n");
  QPointer<wndTextEditor> editor = Open(path);
  ASSERT_TRUE(editor);
  questions.clear();
  EXPECT_TRUE(editor->CloseBRV());
  EXPECT_TRUE(questions.isEmpty());
  // An unchanged document closes within the call. The window may be deleted by now or merely
  // hidden, and in both cases the registry must no longer list it.
  EXPECT_TRUE(editor.isNull() || !DocumentRegistry::Contains(editor.data()));
}

TEST_F(TextEditorWindow, SaveQuestionsProtectOtherFilesAndOutsideChanges) {
  const QString path = WriteFixture(QStringLiteral("mine.txt"), "mine\n");
  const QString other = WriteFixture(QStringLiteral("other.txt"), "other\n");
  wndTextEditor* editor = Open(path);
  ASSERT_TRUE(editor);
  PlaceCaret(editor, 0);
  QTest::keyClicks(editor->TextView(), QStringLiteral("X"));

  // Save As onto another existing file asks before replacing it; Cancel writes nothing.
  editor->SaveLocationChooser = [&](const QString&, const QString& name) {
    // The dialog is offered the document's present name, whichever file is chosen in the end.
    EXPECT_EQ(name, QStringLiteral("mine.txt"));
    return other;
  };
  questions.clear();
  answers = {0};
  editor->PromptSave(true);
  ASSERT_TRUE(WaitIdle(editor));
  EXPECT_EQ(questions, QStringList{QStringLiteral("Replace other.txt?")});
  EXPECT_EQ(ReadAll(other), QByteArray("other\n"));
  EXPECT_TRUE(editor->IsChanged());

  // Save As onto the document's own file (Return on the proposed name) asks the same, once,
  // under either spelling of the path; Cancel writes nothing.
  for (const QString& own : {path, QFileInfo(path).absolutePath() + QStringLiteral("/./mine.txt")}) {
    editor->SaveLocationChooser = [&](const QString&, const QString&) { return own; };
    questions.clear();
    answers = {0};
    editor->PromptSave(true);
    ASSERT_TRUE(WaitIdle(editor));
    EXPECT_EQ(questions, QStringList{QStringLiteral("Replace mine.txt?")}) << own.toStdString();
    EXPECT_EQ(ReadAll(path), QByteArray("mine\n"));
    EXPECT_TRUE(editor->IsChanged());
  }

  // The document's own file changed outside: the conflict question, never the replace one.
  QFile outside(path);
  outside.open(QIODevice::WriteOnly | QIODevice::Truncate);
  outside.write("changed elsewhere\n");
  // Closing writes the buffered bytes out, so the file on disk has really changed before the
  // editor compares it at the save.
  outside.close();
  questions.clear();
  answers = {0};
  editor->PromptSave(false);
  ASSERT_TRUE(WaitIdle(editor));
  EXPECT_EQ(questions, QStringList{QStringLiteral("The file changed outside Norvalk.")});
  EXPECT_EQ(ReadAll(path), QByteArray("changed elsewhere\n"));
  // The second save meets the same conflict and is told to go on. It replaces the outside text
  // with the window's own, the X typed at the start included.
  answers = {1};
  editor->PromptSave(false);
  ASSERT_TRUE(WaitIdle(editor));
  EXPECT_EQ(ReadAll(path), QByteArray("Xmine\n"));
  EXPECT_FALSE(editor->IsChanged());
}

TEST_F(TextEditorWindow, TypingDuringASaveKeepsTheWindowChangedAndOpen) {
  const QString path = WriteFixture(QStringLiteral("during.txt"), "base\n");
  QPointer<wndTextEditor> editor = Open(path);
  ASSERT_TRUE(editor);
  PlaceCaret(editor, 0);
  QTest::keyClicks(editor->TextView(), QStringLiteral("A"));
  // The close's Save starts the save; a keystroke lands before its result is handled.
  answers = {1};
  // The close is refused for now and the Save answer has started the writing. The file gets the
  // text as it was at this moment, "Abase"; the B typed next exists in the window alone. Closing
  // after this save would lose it, so the pending close has to be given up.
  EXPECT_FALSE(editor->CloseBRV());
  ASSERT_TRUE(editor->IsBusy());
  QTest::keyClicks(editor->TextView(), QStringLiteral("B"));
  ASSERT_TRUE(WaitIdle(editor));
  QTest::qWait(20);
  ASSERT_TRUE(editor) << "a window changed during its save stays open";
  EXPECT_TRUE(editor->IsChanged());
  EXPECT_EQ(ReadAll(path), QByteArray("Abase\n"));
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("ABbase\n"));
  // The first edit after the saved result is its own undo step.
  PlaceCaret(editor, 2);
  QTest::keyClicks(editor->TextView(), QStringLiteral("C"));
  editor->Undo();
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("ABbase\n"));
}

// A close while a save runs stops the save before it writes, and the unsaved edit is asked about
// again: never closed away without a word.
TEST_F(TextEditorWindow, ClosingDuringARunningSaveStopsItAndAsksAboutTheChangesAgain) {
  // The file stays "base" unless the user chooses Save in the question. With Save, the S arrives
  // through a second save, since the first was stopped before writing.
  const struct {
    const char* name;
    int answer;
    bool closes;
    QByteArray bytes;
  } cases[] = {{"cancel.txt", 0, false, "base\n"}, {"dont-save.txt", -1, true, "base\n"}, {"save.txt", 1, true, "Sbase\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = WriteFixture(QString::fromLatin1(c.name), "base\n");
    QPointer<wndTextEditor> editor = Open(path);
    ASSERT_TRUE(editor);
    PlaceCaret(editor, 0);
    QTest::keyClicks(editor->TextView(), QStringLiteral("S"));
    questions.clear();
    answers = {c.answer};
    editor->PromptSave(false);
    ASSERT_TRUE(editor->IsSaving());
    EXPECT_FALSE(editor->CloseBRV()) << "the running save holds the window";
    (void)QTest::qWaitFor([&] { return !questions.isEmpty() && (editor.isNull() || !editor->IsBusy()); }, 10000);
    // The extra time lets a close that is still queued finish, and would also bring out a second
    // question, which the comparison below does not allow.
    QTest::qWait(50);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Do you want to save changes before closing?")});
    EXPECT_EQ(editor.isNull() || !editor->isVisible(), c.closes);
    EXPECT_EQ(ReadAll(path), c.bytes);
    if (!c.closes) {
      ASSERT_TRUE(editor);
      EXPECT_TRUE(editor->IsChanged());
      EXPECT_EQ(editor->GetEditorText(), QStringLiteral("Sbase\n"));
    }
  }
}

TEST_F(TextEditorWindow, ClosingDuringAnOpenStopsItAndClosesOnceItEnded) {
  const QString path = WriteFixture(QStringLiteral("slow.txt"), QByteArray(8 << 20, 'q'));
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  Answer(editor);
  QPointer<wndTextEditor> guard(editor);
  ASSERT_TRUE(editor->LoadFile(path, nullptr));
  // The refused close is remembered. It stops the open, and the window goes by itself when that
  // has ended, without another call and without a message about the open.
  EXPECT_FALSE(editor->CloseBRV()) << "refused while the step runs";
  (void)QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 10000);
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
  EXPECT_TRUE(messages.isEmpty());
}

// ---- strip, gutter and Go to Line ------------------------------------------------------------

TEST_F(TextEditorWindow, StripCountsCaretAndGutterFollowTheText) {
  struct Case {
    const char16_t* text;
    int anchor;
    int position;
    const char* doc;
    const char* sel;
    const char* caret;
  };
  const Case cases[] = {
      {u"", 0, 0, "0 chars, 1 lines", "0 chars, 0 lines", "Caret: Ln 1, Col 1"},
      {u"ab\ncd", 4, 4, "5 chars, 2 lines", "0 chars, 0 lines", "Caret: Ln 2, Col 2"},
      {u"a\n", 0, 0, "2 chars, 2 lines", "0 chars, 0 lines", "Caret: Ln 1, Col 1"},
      {u"a\nb", 0, 2, "3 chars, 2 lines", "2 chars, 1 lines", "Caret: Ln 1, Col 1"},
      {u"a\nb", 0, 3, "3 chars, 2 lines", "3 chars, 2 lines", "Caret: Ln 1, Col 1"},
      // Characters are code points, as the Statistics sheet counts them; columns stay UTF-16 units.
      {u"\U0001F600x", 2, 2, "2 chars, 1 lines", "0 chars, 0 lines", "Caret: Ln 1, Col 3"},
      {u"\U0001F600\n", 0, 3, "2 chars, 2 lines", "2 chars, 1 lines", "Caret: Ln 1, Col 1"},
  };
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    // One editor serves all the cases, so each also tests that the labels of the case before are
    // replaced. The anchor and position are valid for the new text, which is why the replacement
    // comes first.
    editor->ReplaceEditorText(text, QStringLiteral("Test"));
    PlaceCaret(editor, c.position, c.anchor);
    Refresh(editor);
    EXPECT_EQ(editor->DocCountsText(), QString::fromLatin1(c.doc) + QStringLiteral("  \u2022  Unix (LF)  \u2022  UTF-8"));
    EXPECT_EQ(editor->SelCountsText(), QString::fromLatin1(c.sel));
    EXPECT_EQ(editor->CaretLabelText(), QString::fromLatin1(c.caret));
  }
  // The gutter widens with the line count, not the length.
  editor->ReplaceEditorText(QString(200000, QLatin1Char('x')), QStringLiteral("Test"));
  Refresh(editor);
  // The 200,000 letters are a single line, split into pieces in the view. A gutter sized by the
  // number of characters or of blocks would come out wider.
  EXPECT_EQ(editor->Gutter()->width(), 56);
  editor->ReplaceEditorText(QString(99999, QLatin1Char('\n')), QStringLiteral("Test"));  // 100,000 lines
  Refresh(editor);
  EXPECT_GE(editor->Gutter()->width(), 62);
  EXPECT_EQ(editor->TextView()->x(), editor->Gutter()->width());
}

// Every invisible mark and every stand-in is drawn with a glyph the editor's font has, and a
// no-break space stays told apart from a space.
TEST_F(TextEditorWindow, InvisibleMarksAndStandInsUseGlyphsTheFontHas) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  TextEditorView* view = editor->TextView();
  const QFontMetrics metrics(view->font());
  // The marked characters include the two no-break spaces U+00A0 and U+202F, the ideographic space
  // U+3000 and the next-line character U+0085. Each must have a mark, while an ordinary letter
  // gives a null one.
  for (char16_t unit : {u' ', u'\t', char16_t(0x85), char16_t(0xA0), char16_t(0x202F), char16_t(0x3000), u'\n'}) {
    const QChar mark = view->DrawnMark(QChar(unit));
    ASSERT_FALSE(mark.isNull()) << int(unit);
    EXPECT_TRUE(metrics.inFont(mark)) << int(unit) << " drawn as " << int(mark.unicode());
  }
  EXPECT_NE(view->DrawnMark(QChar(0xA0)), view->DrawnMark(QChar(u' ')));
  EXPECT_TRUE(view->DrawnMark(QChar(u'x')).isNull());
  editor->ReplaceEditorText(QString::fromUtf16(u"b\u2029c"), QStringLiteral("Test"));
  Refresh(editor);
  const QString shown = view->document()->toPlainText();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_NE(shown[1], QChar(0x2029));
  EXPECT_TRUE(metrics.inFont(shown[1])) << int(shown[1].unicode());
  EXPECT_EQ(editor->GetEditorText(), QString::fromUtf16(u"b\u2029c")) << "the kept text keeps the real character";
  const QString carriageReturn = TextEditorFormat::ForView(u"\r");
  EXPECT_NE(carriageReturn, QStringLiteral("\r"));
  EXPECT_TRUE(metrics.inFont(carriageReturn[0])) << int(carriageReturn[0].unicode());
}

// At the default size every strip label shows its whole text, a six-digit caret position and the
// captions included, and the gutter holds six-digit numbers drawn bold.
TEST_F(TextEditorWindow, StripAndGutterShowWholeTextsAtTheDefaultSize) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  const QString text = QString(418727, QLatin1Char('\n')) + QString(20000, QLatin1Char('x'));
  editor->ReplaceEditorText(text, QStringLiteral("Test"));
  // The end of the text is converted to a view position first, because a long last line is split
  // and the breaks between its pieces make the view's positions larger than the text's.
  PlaceCaret(editor, int(editor->ViewPosition(text.size())));
  Refresh(editor);
  EXPECT_EQ(editor->width(), 700);
  // 418,727 line feeds put the last line at number 418,728, and the caret after its 20,000 letters
  // is in column 20,001. These are wide values for the label to hold at the default width.
  EXPECT_EQ(editor->CaretLabelText(), QStringLiteral("Caret: Ln 418728, Col 20001"));
  for (QLabel* label : editor->findChildren<QLabel*>()) {
    if (label->isVisibleTo(editor)) {
      EXPECT_TRUE(WindowFitCheck::ShowsWholeText(label)) << label->text().toStdString();
    }
  }
  EXPECT_EQ(WindowFitCheck::ControlsCutOff(editor), "");
  QFont bold = editor->Gutter()->font();
  bold.setPointSize(11);
  bold.setBold(true);
  for (const char* number : {"418728", "888888", "000000"})
    EXPECT_LE(QFontMetrics(bold).horizontalAdvance(QLatin1String(number)) + 6, editor->Gutter()->width()) << number;
}

TEST_F(TextEditorWindow, GoToLineMovesTheCaretOrNamesTheRange) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  Answer(editor);
  editor->ReplaceEditorText(QStringLiteral("one\ntwo\nthree"), QStringLiteral("Test"));
  const struct {
    const char* answer;
    bool accepted;
    int caret;  // -1: unchanged, with the message
  } cases[] = {{"2", true, 4}, {" 3 ", true, 8}, {"0", true, -1}, {"4", true, -1}, {"2.0", true, -1},
               {"18446744073709551618", true, -1}, {"", true, -2}, {"2", false, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    messages.clear();
    PlaceCaret(editor, 1);
    QStringList offered;
    // A refused number brings the prompt back with it; the second prompt is cancelled.
    editor->LineNumberAsker = [&](const QString& defaultValue) {
      offered << defaultValue;
      // The second prompt is cancelled, otherwise the refused number would bring the prompt back
      // without end.
      if (offered.size() > 1) return std::make_pair(false, QString());
      return std::make_pair(c.accepted, QString::fromLatin1(c.answer));
    };
    editor->GoToLine();
    // The first prompt offers the present line, which is 1 as the caret is at position 1. After a
    // refusal the second one offers the refused text as it was typed.
    const QStringList asked = c.caret == -1 ? QStringList{QStringLiteral("1"), QString::fromLatin1(c.answer)}
                                            : QStringList{QStringLiteral("1")};
    EXPECT_EQ(offered, asked);
    EXPECT_FALSE(editor->IsBusy());
    if (c.caret >= 0) {
      EXPECT_EQ(editor->TextView()->textCursor().position(), c.caret);
      EXPECT_TRUE(messages.isEmpty());
    } else {
      EXPECT_EQ(editor->TextView()->textCursor().position(), 1);
      EXPECT_EQ(messages, c.caret == -1 ? QStringList{QStringLiteral("Enter a line number from 1 to 3.")} : QStringList{});
    }
  }
}

// ---- toolbar ---------------------------------------------------------------------------------

TEST_F(TextEditorWindow, ToolbarEnablingAndDeferredClicks) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  Answer(editor);
  EXPECT_TRUE(editor->ButtonEnabled(QStringLiteral("btnSave"))) << "an untitled document can always be saved";
  const QString path = WriteFixture(QStringLiteral("tool.txt"), "a\nb\n");
  ASSERT_TRUE(editor->LoadFile(path, nullptr));
  for (const char* id : {"btnOpen", "btnSave", "btnFind", "btnGoToLine", "btnCleanup"})
    EXPECT_FALSE(editor->ButtonEnabled(QString::fromLatin1(id))) << id << " while opening";
  ASSERT_TRUE(WaitIdle(editor));
  EXPECT_FALSE(editor->ButtonEnabled(QStringLiteral("btnSave"))) << "opened and unchanged";
  EXPECT_TRUE(editor->ButtonEnabled(QStringLiteral("btnSaveAs")));

  int asked = 0;
  editor->LineNumberAsker = [&](const QString&) {
    ++asked;
    return std::make_pair(false, QString());
  };
  // Carried out from the queue, once; a second click while one waits is dropped.
  editor->QueueToolbarAction(QStringLiteral("BTNGOTOLINE"));
  editor->QueueToolbarAction(QStringLiteral("btnGoToLine"));
  EXPECT_EQ(asked, 0);
  (void)QTest::qWaitFor([&] { return asked > 0; }, 1000);
  QTest::qWait(20);
  EXPECT_EQ(asked, 1);

  // A file step started after the click drops it.
  editor->QueueToolbarAction(QStringLiteral("btnGoToLine"));
  // The click is still in the queue when the open starts. Carried out afterwards, it would act on
  // another text than the one the user had in front of them.
  ASSERT_TRUE(editor->LoadFile(path, nullptr));
  WaitIdle(editor);
  QTest::qWait(20);
  EXPECT_EQ(asked, 1);

  editor->QueueToolbarAction(QStringLiteral("btnFind"));
  (void)QTest::qWaitFor([&] { return editor->FindBarVisible(); }, 1000);
  EXPECT_TRUE(editor->FindBarVisible());
  // The toolbar button toggles the bar.
  editor->QueueToolbarAction(QStringLiteral("btnFind"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->FindBarVisible(); }, 1000));
}

// The Find command (Ctrl+F) shows the bar and gives its field the keyboard every time: a second
// one after a click in the text must not hide the bar and leave the typing in the document.
TEST_F(TextEditorWindow, FindCommandShowsTheBarAndFocusesItsFieldEveryTime) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  editor->ReplaceEditorText(QStringLiteral("some text"), QStringLiteral("Test"));
  QLineEdit* field = editor->FindField();
  ASSERT_NE(field, nullptr);
  for (int round = 0; round < 2; ++round) {
    // The focus goes back to the text at the start of each round. The second round thus begins
    // with the bar shown and the keyboard in the document, the state in which a toggle would hide
    // the bar.
    editor->TextView()->setFocus();
    editor->HandleMenuCommand(QStringLiteral("EditFind"));
    EXPECT_TRUE(editor->FindBarVisible()) << round;
    // Asks the window for its focus child, which holds even if the window is not the active one.
    // The real application focus is needed later, for the Escape key, and the window is activated
    // for that.
    EXPECT_EQ(editor->focusWidget(), field) << round;
  }
  field->setText(QStringLiteral("text"));
  editor->HandleMenuCommand(QStringLiteral("EditFind"));
  EXPECT_EQ(field->selectedText(), QStringLiteral("text")) << "the query is selected to type over";
  // Escape in the field still hides it, and the focus goes straight back to the text: a control
  // it passed through on the way would be announced by a screen reader.
  editor->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
  ASSERT_EQ(QApplication::focusWidget(), field);
  QList<QWidget*> focused;
  // Notes each widget that gets the focus while Escape is handled. The list must have one entry,
  // the text view. The connection is cut again before the list goes out of scope.
  const QMetaObject::Connection watch =
      QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) { focused << now; });
  QTest::keyClick(field, Qt::Key_Escape);
  QObject::disconnect(watch);
  EXPECT_FALSE(editor->FindBarVisible());
  EXPECT_EQ(focused, QList<QWidget*>{editor->TextView()});
}

TEST_F(TextEditorWindow, FindIsCaseInsensitiveAndWraps) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  editor->ReplaceEditorText(QStringLiteral("Alpha beta ALPHA"), QStringLiteral("Test"));
  PlaceCaret(editor, 5, 0);  // "Alpha" selected: it becomes the search string
  // "Alpha" stands at 0 and "ALPHA" at 11. The search goes on behind the selection to 11, then
  // from the last match around to 0, and backwards from 0 around the other way to 11.
  editor->FindNext();
  EXPECT_EQ(editor->TextView()->textCursor().selectionStart(), 11);
  editor->FindNext();
  EXPECT_EQ(editor->TextView()->textCursor().selectionStart(), 0) << "wraps to the start";
  editor->FindPrevious();
  EXPECT_EQ(editor->TextView()->textCursor().selectionStart(), 11);
}

// Typing in the find bar searches from the match it extends; Return and Shift+Return go on.
TEST_F(TextEditorWindow, TheFindBarsFieldAndKeysMoveTheSelection) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  editor->ReplaceEditorText(QStringLiteral("Alpha beta ALPHA alp"), QStringLiteral("Test"));
  PlaceCaret(editor, 0);
  editor->ShowFindBar();
  QLineEdit* field = editor->FindField();
  const auto selection = [&] {
    const QTextCursor cursor = editor->TextView()->textCursor();
    return std::pair<int, int>(cursor.selectionStart(), cursor.selectionEnd());
  };
  QTest::keyClicks(field, QStringLiteral("alp"));
  EXPECT_EQ(selection(), std::make_pair(0, 3));
  // The longer query is searched for from the start of the present match, so "alp" at 0 to 3 grows
  // to "alpha" at 0 to 5. A search from the end of the match would jump to the one at 11. The
  // final "alp" at 17 no longer matches.
  QTest::keyClicks(field, QStringLiteral("ha"));
  EXPECT_EQ(selection(), std::make_pair(0, 5)) << "the match grows in place";
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(selection(), std::make_pair(11, 16));
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(selection(), std::make_pair(0, 5));
  EXPECT_EQ(editor->focusWidget(), field) << "the keyboard stays in the field";
}

TEST_F(TextEditorWindow, SmartQuotesTypeTypographicQuotesIntoTheKeptText) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  Answer(editor);
  EXPECT_FALSE(editor->SmartQuotes()) << "off unless the user turned them on";
  editor->SetSmartQuotes(true);
  QTest::keyClicks(editor->TextView(), QStringLiteral("say \"it's\" 'x'"));
  // A quote after a space opens and one after a letter or a mark closes; the apostrophe in "it's"
  // takes the closing form. The typographic characters are in the kept text itself, not just in
  // the view.
  EXPECT_EQ(editor->GetEditorText(), QString::fromUtf16(u"say \u201Cit\u2019s\u201D \u2018x\u2019"));
}

// ---- sheets ----------------------------------------------------------------------------------

TEST_F(TextEditorWindow, CleanupIsOneUndoableStepAndALineEndingChoiceOnlyMarksChanged) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  editor->ReplaceEditorText(QStringLiteral("abc  \n\n\n\tx"), QStringLiteral("Setup"));
  // The replacement marked the document as changed. Clearing that makes the later check tell
  // something about the cleanup.
  editor->SetChanged(false);

  auto* sheet = new wndTextEditorCleanup(editor);
  sheet->chkTrimTrailingWhitespace->setChecked(true);
  sheet->chkNormalizeBlankLines->setChecked(true);
  sheet->chkEnsureFinalNewline->setChecked(true);
  sheet->radIndentation->button(1)->setChecked(true);
  sheet->txtTabWidth->setText(QStringLiteral("999"));  // clamped to 32
  sheet->btnApply_Pressed();
  // The spaces after "abc" go, the two blank lines become one, the tab turns into 32 spaces as the
  // width of 999 is limited to that, and a line feed is added at the end.
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("abc\n\n") + QString(32, QLatin1Char(' ')) + QStringLiteral("x\n"));
  EXPECT_EQ(editor->UndoName(), QStringLiteral("Cleanup"));
  EXPECT_TRUE(editor->IsChanged());
  editor->Undo();
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("abc  \n\n\n\tx"));

  editor->SetChanged(false);
  // The serial rises when the text is replaced. Staying the same, it shows that a new line ending
  // alone marks the document as changed and leaves text and history as they were.
  const qint64 serial = editor->TextSerial();
  auto* endings = new wndTextEditorCleanup(editor);
  endings->radLineBreaks->button(2)->setChecked(true);
  endings->btnApply_Pressed();
  EXPECT_EQ(editor->mPreferredLineEnding, QStringLiteral("\r\n"));
  EXPECT_TRUE(editor->IsChanged());
  EXPECT_EQ(editor->TextSerial(), serial) << "the text itself is not replaced";
}

TEST_F(TextEditorWindow, ReturnPressesCleanupAndEscapeCancelsTheSheet) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  editor->ReplaceEditorText(QStringLiteral("a  \nb"), QStringLiteral("Setup"));
  // The sheet may delete itself when it closes, so it is watched through a QPointer, and a null
  // pointer counts as closed just like a hidden window.
  QPointer<wndTextEditorCleanup> cancelled = new wndTextEditorCleanup(editor);
  cancelled->Show(editor);
  cancelled->chkTrimTrailingWhitespace->setChecked(true);
  QTest::keyClick(cancelled->txtTabWidth, Qt::Key_Escape);
  QTest::qWait(10);
  EXPECT_TRUE(cancelled.isNull() || !cancelled->isVisible());
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("a  \nb"));

  QPointer<wndTextEditorCleanup> applied = new wndTextEditorCleanup(editor);
  applied->Show(editor);
  applied->chkTrimTrailingWhitespace->setChecked(true);
  // The key goes to a check box and not to the button, so this tests that Return presses Cleanup
  // from elsewhere in the sheet and does not toggle the box.
  QTest::keyClick(applied->chkTrimTrailingWhitespace, Qt::Key_Return);
  QTest::qWait(10);
  EXPECT_TRUE(applied.isNull() || !applied->isVisible());
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("a\nb"));
}

TEST_F(TextEditorWindow, UndoAndRedoOfTypingPutTheCaretWhereTheEditBegan) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  editor->ReplaceEditorText(QStringLiteral("one alpha"), QStringLiteral("Setup"));
  PlaceCaret(editor, 4);
  QTest::keyClicks(editor->TextView(), QStringLiteral("HELLO "));
  ASSERT_EQ(editor->GetEditorText(), QStringLiteral("one HELLO alpha"));
  // The six typed characters are one step. Undoing them leaves the caret at 4, where the typing
  // began, and without a selection; redo puts it behind the restored text, at 10.
  QTest::keyClick(editor->TextView(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("one alpha"));
  EXPECT_EQ(editor->TextView()->textCursor().position(), 4);
  EXPECT_FALSE(editor->TextView()->textCursor().hasSelection());
  editor->Redo();
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("one HELLO alpha"));
  EXPECT_EQ(editor->TextView()->textCursor().position(), 10);
  // Backspaces undone: the caret stands where the deleted run began.
  PlaceCaret(editor, 9);
  for (int i = 0; i < 3; ++i) QTest::keyClick(editor->TextView(), Qt::Key_Backspace);
  ASSERT_EQ(editor->GetEditorText(), QStringLiteral("one HE alpha"));
  editor->Undo();
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("one HELLO alpha"));
  EXPECT_EQ(editor->TextView()->textCursor().position(), 6);
}

TEST_F(TextEditorWindow, SettingsApplyTheSaveFormatAndViewOptions) {
  auto recovery = std::make_shared<FakeRecovery>();
  // Installed before the editor exists, so that the counters also see what the editor reports
  // while it is set up. That is one reason why they are compared with a lower bound at the end.
  TextRecoveryService::Install(recovery);
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  auto* sheet = new wndTextEditorSettings(editor);
  sheet->ConfigureControls(editor);
  EXPECT_EQ(sheet->popLineEndings->currentText(), QStringLiteral("Unix (LF)"));
  EXPECT_EQ(sheet->popEncoding->currentText(), QStringLiteral("UTF-8"));
  EXPECT_TRUE(sheet->chkShowLineNumbers->isChecked());
  // Filling the sheet's controls from the editor must not count as a choice made by the user.
  EXPECT_FALSE(editor->IsChanged());

  sheet->chkWrapLines->setChecked(false);  // a view option alone
  EXPECT_FALSE(editor->IsChanged());
  EXPECT_FALSE(editor->WrapWanted());
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorWrapLines")));

  sheet->chkWriteBOM->setChecked(true);
  EXPECT_TRUE(editor->mWriteBOM);
  EXPECT_TRUE(editor->IsChanged());
  // This encoding has no byte order mark. The box is disabled but keeps its check, while the
  // editor's own flag goes off; returning to a Unicode encoding puts the flag on again from the
  // kept check.
  sheet->popEncoding->setCurrentIndex(sheet->popEncoding->findText(QStringLiteral("Windows (Latin 1)")));
  EXPECT_FALSE(sheet->chkWriteBOM->isEnabled());
  EXPECT_TRUE(sheet->chkWriteBOM->isChecked()) << "the check mark is kept";
  EXPECT_FALSE(editor->mWriteBOM);
  EXPECT_EQ(editor->mTextEncoding, TextEncoding::Windows1252);
  sheet->popEncoding->setCurrentIndex(sheet->popEncoding->findText(QStringLiteral("UTF-16 LE")));
  EXPECT_TRUE(editor->mWriteBOM) << "the kept mark applies again";
  // Four choices were made: wrap, BOM and two encodings. The wrap concerns the view alone, so just
  // three of them are changes to the document that the recovery service has to hear of.
  EXPECT_GE(recovery->settings, 4);
  EXPECT_GE(recovery->changes, 3);
}

// Escape answers the Statistics and Settings sheets as Done does, wherever the focus is in them.
TEST_F(TextEditorWindow, EscapeAnswersTheStatisticsAndSettingsSheets) {
  auto recovery = std::make_shared<FakeRecovery>();
  TextRecoveryService::Install(recovery);
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  Answer(editor);
  auto* statistics = new wndTextEditorStatistics(editor);
  statistics->ConfigureControls(editor);
  auto* settings = new wndTextEditorSettings(editor);
  settings->ConfigureControls(editor);
  const bool wrapBefore = CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorWrapLines"));
  // Set to the opposite of the stored value, so the last check can tell Escape that keeps the
  // choice from Escape that restores the old one.
  settings->chkWrapLines->setChecked(!wrapBefore);
  for (WindowBRV* sheet : std::initializer_list<WindowBRV*>{statistics, settings}) {
    QPointer<WindowBRV> shown(sheet);
    sheet->Show(editor);
    sheet->activateWindow();
    // The Statistics sheet gets the key itself, the Settings sheet through a focused check box, so
    // the key is tested from the window and from a control inside it.
    QWidget* target = sheet;
    if (sheet == settings) {
      settings->chkWrapLines->setFocus();
      target = settings->chkWrapLines;
    }
    QTest::keyClick(target, Qt::Key_Escape);
    QTest::qWait(5);
    EXPECT_TRUE(shown.isNull() || !shown->isVisible()) << sheet->windowTitle().toStdString();
  }
  EXPECT_EQ(CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorWrapLines")), !wrapBefore)
      << "Escape is Done: the settings are kept";
}

TEST_F(TextEditorWindow, StatisticsCountTheDocumentAndTheSelection) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  Answer(editor);
  editor->ReplaceEditorText(QString::fromUtf16(u"one two\n\U0001F600"), QStringLiteral("Test"));
  // The text is 10 units long, with the emoji at 8 and 9, and this selects just the emoji. Start
  // and length are given in units, 8 and 2, while the character counts are in code points: 9 for
  // the document and 1 for the selection.
  PlaceCaret(editor, 10, 8);
  auto* sheet = new wndTextEditorStatistics(editor);
  sheet->ConfigureControls(editor);
  EXPECT_EQ(sheet->lblDocChars->text(), QStringLiteral("9"));
  EXPECT_EQ(sheet->lblDocLines->text(), QStringLiteral("2"));
  EXPECT_EQ(sheet->lblDocFileSize->text(), QStringLiteral("Unsaved"));
  EXPECT_EQ(sheet->lblDocLineEndings->text(), QStringLiteral("Unix (LF)"));
  EXPECT_EQ(sheet->lblSelStart->text(), QStringLiteral("8"));
  EXPECT_EQ(sheet->lblSelLength->text(), QStringLiteral("2"));
  EXPECT_EQ(sheet->lblSelChars->text(), QStringLiteral("1"));
  Refresh(editor);
  EXPECT_TRUE(editor->DocCountsText().startsWith(QStringLiteral("9 chars, ")));  // the strip agrees
  EXPECT_TRUE(editor->SelCountsText().startsWith(QStringLiteral("1 chars, ")));
  // The editor's close takes its sheets along.
  QPointer<wndTextEditorStatistics> shown(sheet);
  sheet->Show(editor);
  answers = {-1};  // Don't Save
  EXPECT_TRUE(editor->CloseBRV());
  QTest::qWait(10);
  EXPECT_TRUE(shown.isNull() || !shown->isVisible());
}

// ---- recovery hooks --------------------------------------------------------------------------

TEST_F(TextEditorWindow, RecoveryStampSnapshotAndCloseStates) {
  auto recovery = std::make_shared<FakeRecovery>();
  TextRecoveryService::Install(recovery);
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  editor->ConfigureNewDocument(QStringLiteral("txt"));
  Answer(editor);
  QPointer<wndTextEditor> guard(editor);
  EXPECT_FALSE(editor->RecoverySnapshot()) << "an unchanged window gives none";
  EXPECT_TRUE(editor->RecoveryRevision().startsWith(QStringLiteral("-2:0A:")));

  QTest::keyClicks(editor->TextView(), QStringLiteral("hi"));
  // Typing is what makes the snapshot available. Its revision equals the editor's present one,
  // which lets the store tell later whether the text has moved on since.
  const std::optional<TextRecoverySnapshot> snapshot = editor->RecoverySnapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(snapshot->ID).hasMatch());
  EXPECT_EQ(snapshot->Revision, editor->RecoveryRevision());
  EXPECT_EQ(snapshot->Title, QStringLiteral("Untitled.txt"));
  EXPECT_EQ(snapshot->Text, QStringLiteral("hi"));
  EXPECT_EQ(snapshot->LineEnding, QStringLiteral("LF"));
  EXPECT_EQ(editor->RecoverySnapshot()->ID, snapshot->ID) << "the identifier stays";
  EXPECT_GT(recovery->changes, 0);

  // Typing while the close waits abandons it; the late answer is ignored.
  answers = {-1};  // Don't Save
  // The user has answered Don't Save, but the fake holds the close, so the window waits for
  // RecoveryCloseFinished. Until then generation and revision are those noted in the fake.
  EXPECT_FALSE(editor->CloseBRV());
  ASSERT_EQ(recovery->prepared, 1);
  EXPECT_TRUE(editor->IsBusy()) << "a pending recovery close keeps the editor busy";
  QTest::keyClicks(editor->TextView(), QStringLiteral("!"));
  EXPECT_FALSE(editor->IsBusy());
  // The answer belongs to the close that the typing gave up. Acting on it would throw away the "!"
  // typed in the meantime.
  editor->RecoveryCloseFinished(recovery->closeGeneration, recovery->closeRevision, true, QString());
  QTest::qWait(20);
  ASSERT_TRUE(guard);
  EXPECT_TRUE(editor->isVisible());

  // A failed deletion with a message asks; Keep Open keeps the window.
  answers = {-1, 0};
  questions.clear();
  EXPECT_FALSE(editor->CloseBRV());
  editor->RecoveryCloseFinished(recovery->closeGeneration, recovery->closeRevision, false,
                                QStringLiteral("The recovery record could not be discarded."));
  EXPECT_EQ(questions.last(), QStringLiteral("Keep the recovery copy and close Untitled.txt?"));
  QTest::qWait(20);
  ASSERT_TRUE(guard);

  // The record is gone and nothing changed: the window closes shortly after, asking nothing more.
  answers = {-1};
  questions.clear();
  EXPECT_FALSE(editor->CloseBRV());
  editor->RecoveryCloseFinished(recovery->closeGeneration, recovery->closeRevision, true, QString());
  (void)QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 1000);
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
  EXPECT_EQ(questions.size(), 1) << "only the save question of the first close";
}

TEST_F(TextEditorWindow, AnApprovedRecoveryCloseDuringAQuitAsksForTheQuitAgain) {
  auto recovery = std::make_shared<FakeRecovery>();
  TextRecoveryService::Install(recovery);
  const QString path = WriteFixture(QStringLiteral("held.txt"), "held\n");
  QPointer<wndTextEditor> editor = Open(path);
  ASSERT_TRUE(editor);
  exits.clear();
  // The file is unchanged, so there is no question, and it is the held recovery close alone that
  // makes the quit wait.
  EXPECT_FALSE(app->RequestQuit()) << "the window waits for the store";
  ASSERT_EQ(recovery->prepared, 1);
  EXPECT_TRUE(exits.isEmpty());
  ASSERT_TRUE(editor);
  // Stands for the store's approval. The window closes and the quit goes on by itself, as the test
  // does not request it again.
  editor->RecoveryCloseFinished(recovery->closeGeneration, recovery->closeRevision, true, QString());
  (void)QTest::qWaitFor([&] { return !exits.isEmpty(); }, 2000);
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(recovery->prepared, 1) << "the approved window closes without asking the store again";
}

TEST_F(TextEditorWindow, RestoreFillsAFreshEditorAsAChangedDocument) {
  auto recovery = std::make_shared<FakeRecovery>();
  TextRecoveryService::Install(recovery);
  TextRecoveryEditor* created = TextRecoveryEditor::CreateEditor();
  // The factory returns the recovery interface. The cast fails the test if the editor registered
  // there is not this window.
  auto* editor = dynamic_cast<wndTextEditor*>(created);
  ASSERT_TRUE(editor);
  TextRecoveryRecord record;
  record.ID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
  record.Title = QStringLiteral("Notes.txt");
  record.Encoding = TextEncodingRegistry::kCodeUTF16LE;
  record.LineEnding = QStringLiteral("CRLF");
  record.BOM = true;
  record.LoadedSignature = QString(64, QLatin1Char('A'));
  record.DecodedText = QStringLiteral("kept\n");
  editor->RestoreRecovery(record);
  EXPECT_TRUE(editor->IsChanged());
  EXPECT_EQ(editor->GetEditorText(), QStringLiteral("kept\n"));
  EXPECT_EQ(editor->Title(), QStringLiteral("Notes.txt"));
  EXPECT_EQ(editor->RecoveryID(), record.ID);
  EXPECT_EQ(editor->PreferredLineEndingName(), QStringLiteral("Windows (CRLF)"));
  EXPECT_EQ(editor->UndoName(), QString()) << "a restored text cannot be undone";
  // The restored text is handed to the recovery service at once, without waiting for an edit, so
  // it stays covered from the start.
  EXPECT_EQ(recovery->captures, 1);
  // The record carried a signature of the file it was loaded from. The restored window has no
  // file, so its next snapshot must not name one.
  EXPECT_EQ(editor->RecoverySnapshot()->LoadedSignature, QString()) << "no file, no signature";
}

// ---- the opener ------------------------------------------------------------------------------

TEST_F(TextEditorWindow, TheOpenerReusesAnIdleUntitledEditorAndBringsAnOpenFileForward) {
  ASSERT_TRUE(CommandOpenTextFile::OpenTextFile(QString(), false, nullptr));
  ASSERT_EQ(wndTextEditor::OpenEditors().size(), 1);
  wndTextEditor* untitled = wndTextEditor::OpenEditors().first();
  EXPECT_EQ(untitled->Title(), QStringLiteral("Untitled.txt"));
  const QString path = WriteFixture(QStringLiteral("reuse.txt"), "r\n");
  wndTextEditor* opened = Open(path);
  // The same window was used, so opening a first file does not leave an empty untitled one behind.
  EXPECT_EQ(opened, untitled);
  EXPECT_TRUE(CommandOpenTextFile::OpenTextFile(path, true, nullptr));
  EXPECT_EQ(wndTextEditor::OpenEditors().size(), 1) << "already shown: no second window";
  // A changed untitled editor is not reused.
  auto* typed = new wndTextEditor();
  typed->setWindowTitle(QStringLiteral("untitled.TXT[*]"));
  typed->Show(QString(), false);
  typed->ConfigureControls();
  QTest::keyClicks(typed->TextView(), QStringLiteral("t"));
  const QString other = WriteFixture(QStringLiteral("other.txt"), "o\n");
  wndTextEditor* third = Open(other);
  ASSERT_TRUE(third);
  EXPECT_NE(third, typed);
  // The three are the reused editor, the changed untitled one and the new one for the second file.
  EXPECT_EQ(wndTextEditor::OpenEditors().size(), 3);

  // A file whose open is still running comes forward in its editor; no second open starts.
  QByteArray lines(8 << 20, 's');
  for (qsizetype i = 63; i < lines.size(); i += 64) lines[i] = '\n';
  const QString slow = WriteFixture(QStringLiteral("slow.txt"), lines);
  auto* loading = new wndTextEditor();
  loading->Show(QString(), false);
  loading->ConfigureControls();
  ASSERT_TRUE(loading->LoadFile(slow, nullptr));
  const qint64 generation = loading->TextIOGeneration();
  EXPECT_TRUE(CommandOpenTextFile::OpenTextFile(slow, true, nullptr));
  // A second open would have started a new step with a new generation. The unchanged number shows
  // that the running one was left alone, and the count of four that no other window was made for
  // it.
  EXPECT_EQ(loading->TextIOGeneration(), generation);
  EXPECT_EQ(wndTextEditor::OpenEditors().size(), 4);
  WaitIdle(loading);
}

}  // namespace

// Save As proposes the document's own folder, and the replace question comes from the window
// alone, once: the dialog leaves it to the save's preparation.
TEST_F(TextEditorWindow, SaveAsProposesTheDocumentsFolderAndAsksToReplaceOnce) {
  CoreFileTypes::_Initialize();
  const QString path = WriteFixture(QStringLiteral("mine.txt"), "mine\n");
  const QString other = WriteFixture(QStringLiteral("other.txt"), "other\n");
  wndTextEditor* editor = Open(path);
  ASSERT_TRUE(editor);
  QString proposed;
  // Starts as true, so the check below fails too if the dialog was never run.
  bool dialogAsks = true;
  // Stands in for showing the real dialog, which is set up as usual; this is why the test leaves
  // SaveLocationChooser alone. The runner is shared by the whole program and refers to local
  // variables here, so it is cleared right after the save.
  FolderItemExtension::SetDialogRunner([&](QFileDialog& dialog) {
    proposed = dialog.directory().absolutePath();
    dialogAsks = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(other);
    return int(QDialog::Accepted);
  });
  questions.clear();
  answers = {1};
  editor->PromptSave(true);
  ASSERT_TRUE(WaitIdle(editor));
  FolderItemExtension::SetDialogRunner({});
  EXPECT_EQ(proposed, QFileInfo(path).absolutePath());
  EXPECT_FALSE(dialogAsks);
  EXPECT_EQ(questions, QStringList{QStringLiteral("Replace other.txt?")});
  // The window has no unsaved change, yet Save As writes its text to the chosen file. The answer 1
  // allowed the replacement.
  EXPECT_EQ(ReadAll(other), QByteArray("mine\n"));
}

// The editor's sheets show every control inside, below the menu bar they get as windows here.
TEST_F(TextEditorWindow, SheetsKeepEveryControlInside) {
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  auto* settings = new wndTextEditorSettings(editor);
  settings->ConfigureControls(editor);
  auto* statistics = new wndTextEditorStatistics(editor);
  statistics->ConfigureControls(editor);
  for (wndTextEditorSheet* sheet : std::initializer_list<wndTextEditorSheet*>{
           new wndTextEditorCleanup(editor), settings, statistics}) {
    SCOPED_TRACE(sheet->metaObject()->className());
    sheet->Show(editor);
    QCoreApplication::processEvents();
    // An empty result means that no control is cut off; otherwise it tells which, and the trace
    // adds the sheet's class. The events before it let the layout settle after the show.
    EXPECT_EQ(WindowFitCheck::ControlsCutOff(sheet), "");
    sheet->close();
  }
}
