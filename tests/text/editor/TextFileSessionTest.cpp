// The text editor's file chain without a window: each question it asks on the way from a file to
// a shown text and from a text to written bytes, what each answer leads to, and how a refused
// write leaves the file and the baseline the next save is checked against.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <deque>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TestEnvironment.h"
#include "common/SaveSeamForTests.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"
#include "text/editor/TextEditorWork.h"
#include "text/editor/TextFileSession.h"

namespace {

using Outcome = TextFileSession::Outcome;

// These are compared whole with what a run asked, so a change of wording in the session has to be
// made here too.
const QString kEncodingQuestion = QStringLiteral("Choose this file's text encoding.");
const QString kLargeQuestion = QStringLiteral("Open this large file?");
const QString kBinaryQuestion = QStringLiteral("This file may contain binary data.");
const QString kChangedQuestion = QStringLiteral("The file changed outside Norvalk.");

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A fatal failure here leaves just this helper; the calling test goes on with whatever the file
  // then holds.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  // The marker keeps a file that cannot be opened apart from an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Plays the window's part around a real session and real workers. OpenFile and SaveText start a
// step, Drive carries it through questions and follow-up steps to its end, and the returned Run
// holds what a test compares. Each test gets a fresh fixture, so no baseline carries over from one
// to the next.
class FileSession : public ::testing::Test {
 protected:
  QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("session"));
  // Declared before the session, which is constructed with it; members are destroyed in reverse
  // order, so the work also outlives the session.
  TextEditorWork work;
  TextFileSession session{work};

  // What one run of the chain asked and where it ended.
  struct Run {
    QStringList questions;
    // The first outcome that is neither a question nor a next step: opened, saved, failed, or
    // monostate when the user declined.
    Outcome end;
  };

  QString Path(const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }

  // As the window's poll: the ended step's answer, once, through the session.
  std::optional<Outcome> Poll() {
    std::optional<TextIO::Reply> reply;
    // No outcome covers both a step that still runs and one whose answer was dropped. A step that
    // ended without a reply is different: it goes on to Finish as an empty optional.
    if (!work.TakeFileResult(reply)) return std::nullopt;
    return session.Finish(std::move(reply));
  }

  Outcome Wait() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
      if (std::optional<Outcome> outcome = Poll()) return *outcome;
      QThread::msleep(2);
    }
    ADD_FAILURE() << "the step did not end";
    // Drive takes this as an end, so a step that hangs fails the test after ten seconds instead of
    // blocking the run.
    return std::monostate{};
  }

  // Takes the running step's outcome and goes on as the window does: answers each question with
  // the next of answers (cancel once they run out) and starts each next step.
  Run Drive(std::deque<int> answers = {}) {
    Run run;
    Outcome outcome = Wait();
    for (;;) {
      if (const auto* question = std::get_if<TextFileSession::Question>(&outcome)) {
        run.questions.append(question->message);
        // 0 is the cancelling answer. A question the test did not expect is therefore declined,
        // and shows up in the list of questions instead of stalling the loop.
        int answer = 0;
        if (!answers.empty()) {
          answer = answers.front();
          answers.pop_front();
        }
        // The question points into outcome, which this assignment replaces; its message had to be
        // copied before.
        outcome = session.Answer(answer);
      } else if (std::holds_alternative<TextFileSession::Next>(outcome)) {
        // The session does not start a follow-up step by itself: it reports Next, and the caller
        // starts the step and waits for it like the first.
        EXPECT_TRUE(session.StartNext());
        outcome = Wait();
      } else {
        break;
      }
    }
    // However the chain ended, a cancel and a failure included, the session must be free for
    // another step.
    EXPECT_FALSE(session.Busy());
    run.end = outcome;
    return run;
  }

  Run OpenFile(const QString& path, std::deque<int> answers = {}) {
    EXPECT_TRUE(session.Open(path, 0));
    return Drive(std::move(answers));
  }

  // Opens path as it is, as UTF-8: the baseline becomes its bytes.
  void Opened(const QString& path) {
    const Run run = OpenFile(path);
    ASSERT_TRUE(std::holds_alternative<TextFileSession::Opened>(run.end));
    // After an open the caller sets the baseline, as here; after a successful save the session
    // moves it on itself.
    session.SetLoadedSignature(std::get<TextFileSession::Opened>(run.end).signature);
  }

  // path is the file to write and current the document's own file: the same for a save in place,
  // different for a save under another name. chosen marks a target picked in the save dialog.
  Run SaveText(const QString& path, const QString& text, std::deque<int> answers = {}, bool chosen = false,
               const QString& current = {}, qint64 code = TextEncodingRegistry::CodeOf(TextEncoding::UTF8)) {
    TextFileSession::SaveOrder order;
    order.file = path;
    order.currentFile = current;
    order.text = text;
    // The serial and the line ending are fixed values that the save tests expect to find again in
    // the outcome.
    order.serial = 4;
    order.lineEnding = QStringLiteral("\r\n");
    order.encodingCode = code;
    order.chosen = chosen;
    EXPECT_TRUE(session.Save(order));
    return Drive(std::move(answers));
  }
};

// ---- opening ---------------------------------------------------------------------------------

TEST_F(FileSession, EachOpenQuestionAndItsAnswerDecideWhatIsShown) {
  // 10485760 bytes are enough for the large-file question. The zeros are as long and also look
  // binary, which is how one file brings up both questions.
  const QByteArray large(10 * 1024 * 1024, 'a');
  const QByteArray zeros(10 * 1024 * 1024, '\0');
  struct Case {
    const char* name;
    QByteArray bytes;
    // 1 accepts and 0 cancels; the encoding question also takes -1 for its other choice, Mac
    // Roman.
    std::deque<int> answers;
    QStringList questions;
    std::optional<QString> text;  // none: nothing is shown
    TextEncoding encoding = TextEncoding::UTF8;
    QString lineEnding = QStringLiteral("\n");
    bool bom = false;
  };
  // Byte 8E cannot stand alone in UTF-8, so the encoding has to be asked: Windows-1252 reads it as
  // U+017D and Mac Roman as U+00E9. The UTF-16 bytes need an explicit length, because a literal
  // with zeros in it would otherwise end at the first one. When both questions are due, size comes
  // first, and declining it means the binary one is not asked.
  const Case cases[] = {
      {"UTF-8 with CR LF asks nothing", "one\r\ntwo\r\n", {}, {}, QStringLiteral("one\ntwo\n"), TextEncoding::UTF8,
       QStringLiteral("\r\n")},
      {"Latin 1 chosen", "caf\x8e\n", {1}, {kEncodingQuestion}, QStringLiteral("caf\u017D\n"), TextEncoding::Windows1252},
      {"Mac Roman chosen", "caf\x8e\n", {-1}, {kEncodingQuestion}, QStringLiteral("caf\u00E9\n"), TextEncoding::MacRoman},
      {"encoding cancelled", "caf\x8e\n", {0}, {kEncodingQuestion}, std::nullopt},
      {"UTF-16 with its mark asks nothing", QByteArray("\xFF\xFEh\0i\0\r\0", 8), {}, {}, QStringLiteral("hi\n"),
       TextEncoding::UTF16LE, QStringLiteral("\r"), true},
      {"large file opened", large, {1}, {kLargeQuestion}, QString::fromLatin1(large)},
      {"large file declined", large, {0}, {kLargeQuestion}, std::nullopt},
      {"binary opened anyway", "ab\x01\x02\x03\x04", {1}, {kBinaryQuestion}, QStringLiteral("ab\x01\x02\x03\x04")},
      {"binary declined", "ab\x01\x02\x03\x04", {0}, {kBinaryQuestion}, std::nullopt},
      {"large and binary: both asked", zeros, {1, 1}, {kLargeQuestion, kBinaryQuestion}, QString(zeros.size(), QChar(0))},
      {"large and binary: declined at the second", zeros, {1, 0}, {kLargeQuestion, kBinaryQuestion}, std::nullopt},
      {"large and binary: declined at the first", zeros, {0}, {kLargeQuestion}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Path("open.txt");
    WriteFile(path, c.bytes);
    const Run run = OpenFile(path, c.answers);
    EXPECT_EQ(run.questions, c.questions);
    const auto* opened = std::get_if<TextFileSession::Opened>(&run.end);
    ASSERT_EQ(opened != nullptr, c.text.has_value());
    // Declining is not a failure: the run ends in monostate, with no message to show.
    EXPECT_TRUE(c.text || std::holds_alternative<std::monostate>(run.end));
    if (!opened) continue;
    // A plain truth check, because EXPECT_EQ would print both texts on a mismatch, and some are 10
    // MiB long.
    EXPECT_TRUE(opened->text == *c.text);
    EXPECT_EQ(opened->file, path);
    EXPECT_EQ(TextEncodingRegistry::EncodingForCode(opened->encodingCode), c.encoding);
    EXPECT_EQ(opened->lineEnding, c.lineEnding);
    EXPECT_EQ(opened->bom, c.bom);
    // The baseline is the bytes read, whichever encoding they were decoded in.
    EXPECT_EQ(opened->signature, TextFileIO::SignatureOf(c.bytes));
  }
}

TEST_F(FileSession, AFileThatCannotOpenEndsInItsMessage) {
  const QString utf32 = Path("wide.txt");
  // The UTF-32 LE mark FF FE 00 00 begins with the UTF-16 LE mark FF FE. A check for the shorter
  // mark alone would take this file for UTF-16 with a zero character in front.
  WriteFile(utf32, QByteArray("\xFF\xFE\0\0h\0\0\0", 8));
  const struct {
    QString path;
    QString message;
  } cases[] = {
      {Path("missing.txt"), QStringLiteral("The file operation could not finish.\n\nThe file is unavailable.")},
      {folder, QStringLiteral("The file operation could not finish.\n\nChoose a text file.")},
      {utf32, QStringLiteral("The file operation could not finish.\n\nUTF-32 is not supported. Convert this file to "
                             "UTF-8 or UTF-16 before opening it.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const Run run = OpenFile(c.path);
    // The refusal comes before any question, so the user is not asked about a file that cannot be
    // opened anyway.
    EXPECT_TRUE(run.questions.isEmpty());
    ASSERT_TRUE(std::holds_alternative<TextFileSession::Failed>(run.end));
    EXPECT_EQ(std::get<TextFileSession::Failed>(run.end).message, c.message);
  }
}

TEST_F(FileSession, AResultOfAnotherStepOrNoneIsNotUsed) {
  const QString path = Path("stale.txt");
  WriteFile(path, "text\n");
  ASSERT_TRUE(session.Open(path, 0));
  EXPECT_FALSE(session.Open(path, 0)) << "one step at a time";
  TextIO::OpenResult stale;
  // One behind the running step, as an answer to an earlier start would be.
  stale.Generation = session.Generation() - 1;
  stale.Text = QStringLiteral("stale");
  // Handed straight to the session, past the worker, whose real answer may still be on its way.
  // The wrong generation fails the step instead of showing the stale text.
  const Outcome outcome = session.Finish(stale);
  ASSERT_TRUE(std::holds_alternative<TextFileSession::Failed>(outcome));
  EXPECT_EQ(std::get<TextFileSession::Failed>(outcome).message, TextFileSession::kNoUsableResult);
  EXPECT_FALSE(session.Busy()) << "the step is over for the session";
  EXPECT_FALSE(Poll()) << "its worker's answer is dropped";
  // Nothing runs at this point and there is no reply either; this too ends as a failure and not as
  // a silent cancel.
  const Outcome none = session.Finish(std::nullopt);
  EXPECT_TRUE(std::holds_alternative<TextFileSession::Failed>(none));

  // An answer of the current generation but of another step than the one that runs.
  ASSERT_TRUE(session.Open(path, 0));
  // A recognisable baseline: had the write result below been accepted, it would have moved the
  // baseline away from this value.
  session.SetLoadedSignature(QStringLiteral("kept"));
  TextIO::WriteResult written;
  written.Generation = session.Generation();
  // The generation matches and the result claims success, so the kind of the result is all that
  // gives it away: an open is running, not a write.
  written.Saved = true;
  const Outcome other = session.Finish(written);
  ASSERT_TRUE(std::holds_alternative<TextFileSession::Failed>(other));
  EXPECT_EQ(std::get<TextFileSession::Failed>(other).message, TextFileSession::kNoUsableResult);
  EXPECT_EQ(session.LoadedSignature(), QStringLiteral("kept"));
}

// ---- saving ----------------------------------------------------------------------------------

TEST_F(FileSession, EachSaveQuestionAndItsAnswerDecideWhetherTheFileIsWritten) {
  const QByteArray original("old\n");
  const QByteArray outside("changed outside\n");
  struct Case {
    const char* name;
    bool saveAs;           // onto another existing file, picked in the save dialog
    bool chosen;           // the document's own file picked again in the save dialog
    bool changeOutside;    // the document's file changes after it was opened
    std::deque<int> answers;
    QStringList questions;
    bool written;
  };
  // At most one question is asked per save. A target picked in the dialog brings the replace
  // question, even for the document's own file; a save in place asks only when the file no longer
  // matches the baseline.
  const Case cases[] = {
      {"in place, unchanged outside", false, false, false, {}, {}, true},
      {"in place, changed outside, replaced", false, false, true, {1}, {kChangedQuestion}, true},
      {"in place, changed outside, cancelled", false, false, true, {0}, {kChangedQuestion}, false},
      {"own file picked again", false, true, false, {1}, {QStringLiteral("Replace doc.txt?")}, true},
      {"another file replaced", true, true, false, {1}, {QStringLiteral("Replace other.txt?")}, true},
      {"another file kept", true, true, false, {0}, {QStringLiteral("Replace other.txt?")}, false},
      // The replace question covers an outside change of the file it names.
      {"another file, own file changed", true, true, true, {1}, {QStringLiteral("Replace other.txt?")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString own = Path("doc.txt");
    const QString other = Path("other.txt");
    WriteFile(own, original);
    WriteFile(other, original);
    // Sets the baseline to the original bytes. It has to come before the outside change, or that
    // change would become the baseline and go unnoticed.
    Opened(own);
    if (c.changeOutside) WriteFile(own, outside);
    // Read after the outside change: a cancelled save must leave the other program's version in
    // place, not the one that was opened.
    const QByteArray ownBefore = ReadFile(own);
    const QString target = c.saveAs ? other : own;
    const Run run = SaveText(target, QStringLiteral("new\nlines"), c.answers, c.chosen, own);
    EXPECT_EQ(run.questions, c.questions);
    const auto* saved = std::get_if<TextFileSession::Saved>(&run.end);
    ASSERT_EQ(saved != nullptr, c.written);
    // The order asks for CR LF, so the line feed in the text is written as two bytes. If the save
    // was declined, the target keeps what it held before, which differs between the two files.
    EXPECT_EQ(ReadFile(target), c.written ? QByteArray("new\r\nlines") : c.saveAs ? original : ownBefore);
    if (c.saveAs) {
      // A save under another name must not touch the document's own file, even one that changed
      // outside.
      EXPECT_EQ(ReadFile(own), ownBefore);
    }
    if (!saved) continue;
    EXPECT_EQ(saved->file, target);
    EXPECT_EQ(saved->serial, 4);
    EXPECT_EQ(saved->lineEnding, QStringLiteral("\r\n"));
    EXPECT_EQ(saved->encodingCode, TextEncodingRegistry::CodeOf(TextEncoding::UTF8));
    EXPECT_FALSE(saved->bom);
    EXPECT_EQ(session.LoadedSignature(), TextFileIO::SignatureOf("new\r\nlines")) << "the written bytes are the baseline";
  }
}

TEST_F(FileSession, AWrittenFileIsTheBaselineOfTheNextSave) {
  const QString path = Path("again.txt");
  WriteFile(path, "one\n");
  Opened(path);
  // No answers are supplied, so any question would have been cancelled and the run would not end
  // in Saved. This also shows that the first save had nothing to ask.
  ASSERT_TRUE(std::holds_alternative<TextFileSession::Saved>(SaveText(path, QStringLiteral("two"), {}, false, path).end));
  // Saved again over its own bytes: nothing changed outside, nothing to ask.
  Run run = SaveText(path, QStringLiteral("three"), {}, false, path);
  EXPECT_TRUE(run.questions.isEmpty());
  EXPECT_TRUE(std::holds_alternative<TextFileSession::Saved>(run.end));
  EXPECT_EQ(ReadFile(path), QByteArray("three"));
  // Changed outside since: the next save asks.
  WriteFile(path, "outside");
  // The baseline is now the signature of "three", so the new bytes are noticed; cancelling leaves
  // them in the file.
  run = SaveText(path, QStringLiteral("four"), {0}, false, path);
  EXPECT_EQ(run.questions, QStringList{kChangedQuestion});
  EXPECT_EQ(ReadFile(path), QByteArray("outside"));
}

TEST_F(FileSession, ARefusedSaveEndsInItsMessageAndKeepsFileAndBaseline) {
  struct Case {
    const char* name;
    mode_t fileMode;
    mode_t folderMode;
    bool fullDisk;  // the file has a second name and its new blocks cannot be reserved
    QString text;
    qint64 code;
    QString message;
  };
  const qint64 utf8 = TextEncodingRegistry::CodeOf(TextEncoding::UTF8);
  const QString cannot = QStringLiteral("The file operation could not finish.\n\n");
  // A read-only file gets the same message whatever the folder's mode, so the advice to use Save
  // As does not depend on the folder. U+6F22 has no place in Windows-1252, and the save is refused
  // instead of writing a substitute character.
  const Case cases[] = {
      {"read-only file", 0444, 0755, false, QStringLiteral("edit"), utf8,
       cannot + QStringLiteral("The file is read-only. Use Save As to keep your edits in another file.")},
      {"read-only file in a read-only folder", 0444, 0555, false, QStringLiteral("edit"), utf8,
       cannot + QStringLiteral("The file is read-only. Use Save As to keep your edits in another file.")},
      {"full disk", 0644, 0755, true, QStringLiteral("edit"), utf8,
       cannot + QStringLiteral("The completed output could not be saved.\n")},
      {"characters the encoding lacks", 0644, 0755, false, QStringLiteral("\u6F22"),
       TextEncodingRegistry::CodeOf(TextEncoding::Windows1252),
       cannot + QStringLiteral("Some characters cannot be saved in this encoding. Choose UTF-8 in Settings and save again.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder per case, because its mode is changed below and must not affect the next case.
    const QString place = TestEnvironment::NewScratchFolder(QStringLiteral("refused"));
    const QString path = place + QStringLiteral("/doc.txt");
    WriteFile(path, "kept\n");
    if (c.fullDisk) {
      // A hard link: both names lead to one file, and renaming a new file over the first name
      // would leave the second with the old bytes.
      ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(place + QStringLiteral("/second.txt")).constData()), 0);
    }
    // Opened while the modes are still ordinary, so that the refusal can come only from the save.
    Opened(path);
    const QString baseline = session.LoadedSignature();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.fileMode), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(place).constData(), c.folderMode), 0);
    SaveTestSeam::RefuseCall(QStringLiteral("fallocate"), c.fullDisk);
    const Run run = SaveText(path, c.text, {}, false, path, c.code);
    // Undone before the assertions, since a fatal one would leave the test with the refusal still
    // set for whatever runs next. The folder gets its write permission back for a similar reason:
    // without it, its entries cannot be removed.
    SaveTestSeam::RefuseCall(QStringLiteral("fallocate"), false);
    ::chmod(QFile::encodeName(place).constData(), 0755);
    EXPECT_TRUE(run.questions.isEmpty());
    ASSERT_TRUE(std::holds_alternative<TextFileSession::Failed>(run.end));
    const QString message = std::get<TextFileSession::Failed>(run.end).message;
    // Compares the beginning only: the full-disk message goes on after its line break with details
    // this test does not fix.
    EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
    EXPECT_EQ(ReadFile(path), QByteArray("kept\n"));
    // The baseline still matches the file's bytes, so trying the save again would not ask about an
    // outside change.
    EXPECT_EQ(session.LoadedSignature(), baseline) << "nothing was written";
  }
}

}  // namespace
