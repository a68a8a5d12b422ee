// The service's pump, results, pause, notices, restores and the close interlock, among fakes.

#include "RecoveryServiceSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "windows/MessageBoxes.h"

using namespace RecoveryServiceTest;

// A second Startup while INIT runs adds no second request, and a failed INIT is tried again only
// after 30 s, whether Startup or Tick asks.
TEST(RecoveryStartup, OneInitRetryDelayAndShutdown) {
  Harness h;
  h.Service->Startup();
  h.Service->Startup();
  EXPECT_EQ(h.Worker.size(), 1u);
  EXPECT_TRUE(h.TimerOn);
  ASSERT_TRUE(h.Runs<Init>());
  const Init& init = h.Front<Init>();
  EXPECT_EQ(init.AppRoot, h.Support);
  EXPECT_EQ(init.Generation, h.Service->Generation());
  EXPECT_TRUE(init.Token);
  h.Finish(Failed<InitResult>("The application support folder is unavailable or unsafe."));
  EXPECT_FALSE(h.Service->Ready());
  EXPECT_EQ(h.Notices, QStringList({"The application support folder is unavailable or unsafe."}));

  h.Clock += 10;  // within the 30 s delay
  h.Service->Startup();
  EXPECT_TRUE(h.Worker.empty());
  h.Service->Tick();
  EXPECT_TRUE(h.Worker.empty());
  // The failure came at 1000 and the clock now reads 1000 + 10 + 21 = 1031, so the delay is over.
  // The locked answer starts it afresh, and the next INIT runs at 1062.
  h.Clock += 21;
  h.Service->Tick();
  EXPECT_TRUE(h.Runs<Init>());
  InitResult locked;
  locked.Locked = true;
  h.Finish(locked);
  h.Clock += 31;
  h.Service->Tick();
  h.Finish(locked);
  // The lock message is told once; the status stays.
  EXPECT_EQ(h.Notices.count(h.Service->Status()), 1);

  h.Service->Shutdown();
  // Far beyond the delay, so the empty worker shows that Shutdown refuses a new start, not that
  // Startup is still waiting.
  h.Clock += 100;
  h.Service->Startup();
  EXPECT_TRUE(h.Worker.empty());
  EXPECT_FALSE(h.TimerOn);
}

TEST(RecoveryStartup, NoSupportFolderSetsStatusAndTriesAgain) {
  Harness h;
  h.Support.clear();
  h.Service->Startup();
  EXPECT_TRUE(h.Worker.empty());
  EXPECT_EQ(h.Service->Status(), QStringLiteral("The application support folder could not be located."));
  EXPECT_TRUE(h.Log.contains(QStringLiteral("Text Recovery: The application support folder could not be located.")));
  h.Support = QStringLiteral("/s");
  // The clock has not moved since the first try, so a missing folder does not start the 30 s
  // delay.
  h.Service->Tick();
  EXPECT_TRUE(h.Runs<Init>());
}

// DELETE goes before READ, and READ before the rest; WRITE and SCAN have no rank between them and
// run in the order they were queued. The last two cases swap these two to show it.
TEST(RecoveryPump, DeletesThenReadsThenMapOrder) {
  struct Case {
    const char* what;
    std::vector<Request> queued;
    size_t first;  // the request that runs next, by its place in the queue
  };
  const Case cases[] = {
      {"write, scan, read, delete", {Write(), Scan(), Read(), Delete()}, 3},
      {"write, scan, read", {Write(), Scan(), Read()}, 2},
      {"write, scan", {Write(), Scan()}, 0},
      {"scan, write", {Scan(), Write()}, 0},
  };
  for (const Case& c : cases) {
    Harness h;
    h.MakeReady();
    h.Service->QueueScan();  // runs, so the rest waits
    ASSERT_TRUE(h.Runs<Scan>());
    int n = 0;
    for (const Request& request : c.queued) h.Service->QueueRequest(QStringLiteral("key") + QString::number(n++), request);
    h.Finish(Scanned({}));
    ASSERT_FALSE(h.Worker.empty()) << c.what;
    // Compares the kind of request only, which is enough because no kind occurs twice in a case.
    // In the first case DELETE was queued last, at place 3, and still runs first.
    EXPECT_EQ(h.Worker.front().Request.index(), c.queued.at(c.first).index()) << c.what;
  }
}

// One request waits per key: a later one under the same key (a document's newer snapshot, its
// removal) takes the place of the one there, and runs where that one would have.
TEST(RecoveryPump, ALaterRequestUnderAKeyTakesThePlaceOfTheWaitingOne) {
  Harness h;
  h.MakeReady();
  h.Service->QueueScan();  // runs, so the rest waits
  Write older;
  older.ID = kA;
  older.Revision = QStringLiteral("1:0A:134217984:0");
  h.Service->QueueRequest(kA, older);
  h.Service->QueueRequest(kB, Write());
  h.Service->QueueScan();
  Write newer = older;
  newer.Revision = QStringLiteral("2:0A:134217984:0");
  h.Service->QueueRequest(kA, newer);
  // In text order @ comes before A, so @SCAN in last place shows that the keys keep the order in
  // which they were queued. kA keeps its first place though its request was replaced.
  EXPECT_EQ(h.Service->Pending()->Keys(), QStringList({kA, kB, "@SCAN"}));
  h.Finish(Scanned({}));
  ASSERT_TRUE(h.Runs<Write>());
  EXPECT_EQ(h.Front<Write>().Revision, newer.Revision);
  h.Finish(Written(Entry(kA, "A")));
  ASSERT_TRUE(h.Runs<Write>());
  h.Finish(WriteResult());
  EXPECT_TRUE(h.Runs<Scan>());
  EXPECT_TRUE(h.Service->Pending()->IsEmpty());
}

// A request queued without Expected gets the catalog's entry for its ID before the worker sees it,
// so the worker can tell whether the record has changed since. One that brings its own keeps it:
// the READ arrives with the title own, not A.
TEST(RecoveryPump, ExpectedIsACopyOfTheCatalogEntry) {
  Harness h;
  h.MakeReady({Entry(kA, "A")});
  h.Service->QueueScan();
  Delete removal;
  removal.ID = kA;
  h.Service->QueueRequest(kA, removal);
  Read read;
  read.ID = kA;
  read.Expected = Entry(kA, "own");
  h.Service->QueueRequest("@RESTORE:" + kA, read);
  h.Finish(Scanned({Entry(kA, "A")}));
  ASSERT_TRUE(h.Runs<Delete>());
  ASSERT_TRUE(h.Front<Delete>().Expected);
  EXPECT_EQ(h.Front<Delete>().Expected->Value("Fingerprint").toString(), QStringLiteral("F1"));
  EXPECT_EQ(h.Front<Delete>().Root, QStringLiteral("/r"));
  h.Finish(Deleted());
  ASSERT_TRUE(h.Runs<Read>());
  ASSERT_TRUE(h.Front<Read>().Expected);
  EXPECT_EQ(h.Front<Read>().Expected->Value("Title").toString(), QStringLiteral("own"));
}

TEST(RecoveryPump, StaleResultIsNotApplied) {
  Harness h;
  h.MakeReady();
  h.Service->QueueScan();
  // Done is called directly because Finish would stamp the current generation on the result. The
  // request is copied and taken off first, as Finish does.
  Harness::Running running = h.Worker.front();
  h.Worker.pop_front();
  ScanResult stale = Scanned({Entry(kA, "A")});
  stale.Generation = h.Service->Generation() - 1;
  running.Done(stale);
  EXPECT_EQ(h.Service->Status(), QStringLiteral("Recovery returned no usable result. Existing records were preserved."));
  EXPECT_TRUE(h.Service->Records()->IsEmpty());
  EXPECT_TRUE(h.Notices.isEmpty());
  EXPECT_FALSE(h.Service->Busy());
  EXPECT_EQ(h.Service->ModalDepth(), 0);
}

TEST(RecoveryCapture, WritesOncePerRevisionAndDeletesAfterASave) {
  Harness h;
  h.MakeReady();
  FakeEditor editor;
  h.Service->Tick();
  ASSERT_TRUE(h.Runs<Write>());
  EXPECT_EQ(h.Front<Write>().ID, kA);
  EXPECT_EQ(h.Front<Write>().Text, QStringLiteral("text"));
  h.Finish(Written(Entry(kA, "Notes.txt")));
  h.Service->Tick();
  EXPECT_TRUE(h.Worker.empty()) << "an unchanged editor was written twice";
  // One snapshot over two ticks: the service compares the revision first and does not ask an
  // unchanged editor for its text.
  EXPECT_EQ(editor.Snapshots, 1);

  editor.Serial = 2;
  h.Service->DocumentSaved(editor);  // before the tick: the saved text is never written
  ASSERT_TRUE(h.Runs<Delete>());
  ASSERT_TRUE(h.Front<Delete>().Expected);
  // The entry came from the metadata of the finished WRITE, as the only scan so far found nothing.
  EXPECT_EQ(h.Front<Delete>().Expected->Value("ID").toString(), kA);
  // An edit while that DELETE runs cancels it and queues the new text at once.
  editor.Serial = 3;
  h.Service->RevisionChanged(editor);
  EXPECT_TRUE(h.IsCancelled());
  ASSERT_TRUE(h.Service->Pending()->HasKey(kA));
  EXPECT_TRUE(std::holds_alternative<Write>(*h.Service->Pending()->Value(kA)));

  h.Enabled = false;
  h.Service->SettingChanged();
  EXPECT_FALSE(h.Service->Pending()->HasKey(kA));
  EXPECT_TRUE(h.Service->LastQueued()->IsEmpty());
}

// What a failed WRITE leads to depends on its refusal. File means the stored record is no longer
// the one the service wrote, so it is left alone and the document goes on under a new ID. Content
// means this text cannot be stored, so the revision is not tried again until it changes.
TEST(RecoveryCapture, FileRefusalGivesAFreshIDAndSizeRefusalWaitsForAChange) {
  Harness h;
  h.MakeReady();
  FakeEditor editor;
  h.Service->Tick();
  h.Finish(NotWritten("A recovery record changed before updating. The previous record was preserved.", WriteRefusal::File));
  h.Service->Tick();
  ASSERT_TRUE(h.Runs<Write>());
  const QString fresh = h.Front<Write>().ID;
  EXPECT_NE(fresh, kA);
  EXPECT_TRUE(TextRecoveryIO::IsHex(fresh, 32));
  // The editor itself still reports kA, so the service keeps its own link from the editor to the
  // new ID; looking up kA finds no editor.
  EXPECT_EQ(h.Service->StoreIDOf(editor), fresh);
  EXPECT_EQ(h.Service->EditorForID(fresh), &editor);
  EXPECT_EQ(h.Service->EditorForID(kA), nullptr);

  h.Finish(NotWritten("This document exceeds the 64 MB recovery limit. Save it to keep a copy of your edits.",
                      WriteRefusal::Content));
  h.Service->Tick();
  EXPECT_TRUE(h.Worker.empty()) << "a revision that cannot be written came back";
  editor.Serial = 2;
  h.Service->Tick();
  EXPECT_TRUE(h.Runs<Write>());
  // A failure that is neither forgets the revision, so the next tick tries again.
  h.Finish(NotWritten("The recovery snapshot could not be completed. The previous recovery copy was preserved."));
  h.Service->Tick();
  ASSERT_TRUE(h.Runs<Write>());
  EXPECT_EQ(h.Front<Write>().ID, fresh);
}

TEST(RecoveryNotices, OncePerDocumentAndText) {
  Harness h;
  h.MakeReady();
  FakeEditor a;
  FakeEditor b;
  b.MadeID = kB;
  const QString x = QStringLiteral("X failed.");
  const QString y = QStringLiteral("Y failed.");
  auto failWrite = [&](FakeEditor& editor, const QString& error) {
    ++editor.Serial;
    // CaptureEditor is used in place of Tick so that the other editor adds no WRITE of its own.
    h.Service->CaptureEditor(editor);
    ASSERT_TRUE(h.Runs<Write>());
    h.Finish(NotWritten(error));
  };
  failWrite(a, x);
  failWrite(a, y);
  failWrite(a, x);
  failWrite(b, x);
  const QString prefix = QStringLiteral("Unsaved text recovery could not be updated. ");
  // Four failures, three notices: X is told again for a because Y came in between, while X for b
  // repeats the text shown last and is left out.
  EXPECT_EQ(h.Notices, QStringList({prefix + x, prefix + y, prefix + x}));

  // Suppressed while paused, not counted as shown.
  h.Service->RequestStop();
  h.Service->Notice(QStringLiteral("Later."));
  h.Service->Notice(QString());
  // Startup ends the pause; had the held-back notice counted as shown, the same text would be
  // dropped here.
  h.Service->Startup();
  h.Service->Notice(QStringLiteral("Later."));
  EXPECT_EQ(h.Notices.last(), QStringLiteral("Later."));
  EXPECT_EQ(h.Service->ModalDepth(), 0);
}

// A notice waits for OK in a modal loop of its own. Every window's snapshots go on at each tick
// meanwhile, and a failure that comes back at every tick is logged once.
TEST(RecoveryNotices, SnapshotsGoOnWhileTheBoxWaitsForOK) {
  Harness h;
  h.MakeReady();
  FakeEditor a;
  FakeEditor b;
  b.MadeID = kB;
  QStringList written;  // "ID revision" of each snapshot committed while the box is open
  int ticks = 0;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // A finished WRITE can start the next one, so this goes on until none is left. The ID is
    // copied first because Finish removes the request it comes from.
    while (h.Runs<Write>()) {
      const QString id = h.Front<Write>().ID;
      written.append(id + QLatin1Char(' ') + h.Front<Write>().Revision);
      h.Finish(Written(Entry(id, QStringLiteral("Notes.txt"))));
    }
    // The first two firings raise both serials, from 1 to 3, and tick; the third only stores what
    // the second queued, then closes the box. The last revisions can therefore be in written only
    // if snapshots went on while the box was open.
    if (ticks < 2) {
      ++ticks;
      ++a.Serial;
      ++b.Serial;
      h.Service->Tick();
      return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isVisible() && widget->isModal()) widget->close();
  });
  h.DuringNotice = [&](const QString& message) {
    // The timer runs only while the box is open, so nothing in written was stored before or after
    // it.
    timer.start();
    CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr);
    timer.stop();
  };
  const QString error = QStringLiteral("The recovery snapshot could not be completed.");
  h.Service->Tick();
  ASSERT_TRUE(h.Runs<Write>());
  ASSERT_EQ(h.Front<Write>().ID, kA);
  h.Finish(NotWritten(error));  // shows the box and returns once it is closed

  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(h.Notices, QStringList({QStringLiteral("Unsaved text recovery could not be updated. ") + error}));
  EXPECT_TRUE(written.contains(kA + QLatin1Char(' ') + a.RecoveryRevision())) << written.join(", ").toStdString();
  EXPECT_TRUE(written.contains(kB + QLatin1Char(' ') + b.RecoveryRevision())) << written.join(", ").toStdString();

  h.DuringNotice = nullptr;
  // Raised serials give new WRITEs that fail with the same text. Together with the failure that
  // opened the box that makes three, yet there is one log line and one notice.
  for (int round = 0; round < 2; ++round) {
    ++a.Serial;
    h.Service->Tick();
    ASSERT_TRUE(h.Runs<Write>());
    h.Finish(NotWritten(error));
  }
  EXPECT_EQ(h.Log.count(QStringLiteral("Text Recovery: ") + error), 1);
  EXPECT_EQ(h.Notices.size(), 1);
  EXPECT_EQ(h.Service->ModalDepth(), 0);
}

// What the quit may stop without asking: snapshots, removals and scans are the service's own; a
// restore the user chose is not.
TEST(RecoveryQuit, OnlyARestoreCountsAsTheUsersWork) {
  Harness h;
  h.MakeReady();
  EXPECT_FALSE(h.Service->HasUserWork());
  FakeEditor editor;
  h.Service->Tick();
  ASSERT_TRUE(h.Runs<Write>());
  EXPECT_TRUE(h.Service->IsBusy());
  EXPECT_FALSE(h.Service->HasUserWork());
  h.Finish(Written(Entry(kA, "Notes.txt")));
  h.Service->DocumentSaved(editor);
  ASSERT_TRUE(h.Runs<Delete>());
  EXPECT_FALSE(h.Service->HasUserWork());
  h.Finish(Deleted());

  editor.Close();
  h.Chosen = {Entry(kB, "B")};
  // Scans first; the answer presents the window, which hands back Chosen, and the chosen row
  // becomes the READ.
  h.Service->ShowRecovery();
  h.Finish(Scanned({Entry(kB, "B")}));
  ASSERT_TRUE(h.Runs<Read>());
  EXPECT_TRUE(h.Service->HasUserWork());
}

TEST(RecoveryPause, StopKeepsDeletesAndCancelsTheRest) {
  Harness h;
  h.MakeReady();
  FakeEditor a;
  FakeEditor closing(kB);
  h.Service->Tick();  // a's WRITE runs
  ASSERT_TRUE(h.Runs<Write>());
  a.Serial = 2;
  h.Service->Tick();  // a newer WRITE waits
  h.Service->QueueScan();
  // The closing editor was captured by the first tick, so its WRITE under kB waits as well. The
  // close puts a DELETE in its place, leaving kB, kA and the scan waiting; RequestStop then drops
  // the last two, because only the removal answers an editor that is waiting to close.
  EXPECT_TRUE(h.Service->PrepareDocumentClose(closing, true));
  EXPECT_TRUE(closing.Quitting);
  h.Service->RequestStop();
  EXPECT_FALSE(h.TimerOn);
  EXPECT_TRUE(h.IsCancelled());
  EXPECT_EQ(h.Service->Pending()->Keys(), QStringList({kB}));
  EXPECT_FALSE(h.Service->LastQueued()->HasKey(kA));
  // The running WRITE was cancelled, which Finish copies into this empty result. The DELETE then
  // runs in spite of the pause.
  h.Finish(WriteResult());
  ASSERT_TRUE(h.Runs<Delete>());
  // The close the removal answers stays with the service.
  EXPECT_FALSE(h.Front<Delete>().Owner);
  EXPECT_TRUE(h.Front<Delete>().CloseRevision.isEmpty());
  ASSERT_TRUE(h.Service->ActiveRequest());
  ASSERT_TRUE(std::holds_alternative<Delete>(*h.Service->ActiveRequest()));
  EXPECT_TRUE(std::get<Delete>(*h.Service->ActiveRequest()).Owner);
  h.Finish(Deleted());
  ASSERT_EQ(closing.Answers.size(), 1);
  EXPECT_TRUE(closing.Answers[0].Deleted);
  EXPECT_EQ(closing.Answers[0].Generation, closing.Generation);
  EXPECT_TRUE(h.Notices.isEmpty());
  // The first editor still has an unstored change, but a paused service takes no snapshots.
  h.Service->Tick();
  EXPECT_TRUE(h.Worker.empty());
}

// When the store is lost, waiting requests cannot be carried out against it. They are dropped, but
// an editor waiting to close still gets an answer, Deleted false with a message, or it would stay
// busy closing.
TEST(RecoveryStoreLost, DropsRequestsAndAnswersClosingEditors) {
  Harness h;
  h.MakeReady();
  FakeEditor closing(kB);
  h.Service->QueueScan();
  EXPECT_TRUE(h.Service->PrepareDocumentClose(closing, false));
  ScanResult lost = Failed<ScanResult>("The recovery folder or its lock changed. Recovery has paused; existing files were preserved.");
  lost.StoreLost = true;
  h.Finish(lost);
  EXPECT_FALSE(h.Service->Ready());
  EXPECT_EQ(h.Service->LockFD(), -1);
  EXPECT_TRUE(h.Service->Pending()->IsEmpty());
  ASSERT_EQ(closing.Answers.size(), 1);
  EXPECT_FALSE(closing.Answers[0].Deleted);
  EXPECT_EQ(closing.Answers[0].Message, QStringLiteral("The recovery folder is unavailable. Existing records were preserved."));
  // The clock has not moved since the first INIT, so the loss of a store is followed by a new INIT
  // at the next tick, without the 30 s delay.
  h.Service->Tick();
  EXPECT_TRUE(h.Runs<Init>());
}

TEST(RecoveryClose, InterlockAnswersOnlyTheEditorThatWaits) {
  Harness h;
  FakeEditor never;  // never captured
  // False means the editor has nothing to wait for. This one has no ID, so the service has no
  // record to remove.
  EXPECT_FALSE(h.Service->PrepareDocumentClose(never, false));
  FakeEditor captured(kA);
  EXPECT_FALSE(h.Service->PrepareDocumentClose(captured, false)) << "a store that is not ready blocks a close";
  h.MakeReady();
  EXPECT_FALSE(h.Service->PrepareDocumentClose(never, false));
  h.Service->QueueScan();
  h.Service->Tick();  // captured's WRITE waits behind the scan
  EXPECT_TRUE(h.Service->PrepareDocumentClose(captured, false));
  ASSERT_TRUE(h.Service->Pending()->HasKey(kA));
  // One request waits per key, so the DELETE has replaced the WRITE, and the text cannot be stored
  // after its removal.
  EXPECT_TRUE(std::holds_alternative<Delete>(*h.Service->Pending()->Value(kA)));
  h.Finish(Scanned({}));
  h.Finish(Failed<DeleteResult>("The recovery record changed before discarding. It was preserved."));
  ASSERT_EQ(captured.Answers.size(), 1);
  EXPECT_FALSE(captured.Answers[0].Deleted);
  EXPECT_EQ(captured.Answers[0].Message, QStringLiteral("The recovery record changed before discarding. It was preserved."));
  EXPECT_TRUE(h.Notices.isEmpty()) << "a closing editor asks the user itself";

  // An editor gone before the answer is skipped.
  auto* gone = new FakeEditor(kB);
  h.Service->QueueScan();
  EXPECT_TRUE(h.Service->PrepareDocumentClose(*gone, false));
  delete gone;
  h.Finish(Scanned({}));
  h.Finish(Deleted());
  // A cancelled DELETE answers with an empty message.
  h.Service->QueueScan();
  EXPECT_TRUE(h.Service->PrepareDocumentClose(captured, false));
  h.Finish(Scanned({}));
  captured.Serial = 9;
  captured.CloseBusy = false;  // the editor voids its close before it reports the change
  h.Service->RevisionChanged(captured);
  // The token was cancelled by RevisionChanged, so this empty result counts as cancelled, not
  // failed. The editor gets an answer without a message, and the WRITE of revision 9 follows.
  h.Finish();
  ASSERT_EQ(captured.Answers.size(), 2);
  EXPECT_TRUE(captured.Answers[1].Message.isEmpty());
  EXPECT_TRUE(h.Runs<Write>());
}

// A restore is refused when the entry has changed since it was chosen, is no longer listed,
// belongs to a document that is open, or a quit is pending. Each case below changes one of these
// and leaves the rest valid.
TEST(RecoveryRestore, ChecksBeforeAnEditorOpens) {
  Harness h;
  h.MakeReady({Entry(kA, "A"), Entry(kB, "B")});
  Read read;
  read.ID = kA;
  read.Expected = Entry(kA, "A");
  EXPECT_TRUE(h.Service->CanRestoreRequest(read));
  Read changed = read;
  changed.Expected = Entry(kA, "A", "F2");
  EXPECT_FALSE(h.Service->CanRestoreRequest(changed));
  Read unknown;
  unknown.ID = QString(32, 'C');
  unknown.Expected = Entry(QString(32, 'C'), "C");
  EXPECT_FALSE(h.Service->CanRestoreRequest(unknown));
  {
    FakeEditor open(kA);
    EXPECT_FALSE(h.Service->CanRestoreRequest(read));
  }
  h.QuitPending = true;
  EXPECT_FALSE(h.Service->CanRestoreRequest(read));
  h.QuitPending = false;
  // An entry kept from before a scan with issues is listed but not restorable.
  h.Service->QueueScan();
  // kA is missing from this scan, but one record could not be read and it may be that one. So the
  // entry stays among the rows, two in all, while a restore of it is refused.
  h.Finish(Scanned({Entry(kB, "B")}, 1));
  EXPECT_EQ(h.Service->Status(), QStringLiteral("1 recovery records could not be read and were preserved."));
  EXPECT_EQ(h.Service->Rows().size(), 2);
  EXPECT_FALSE(h.Service->CanRestoreRequest(read));
}

TEST(RecoveryRestore, ChosenRowsBecomeEditors) {
  Harness h;
  TextRecoveryEditor::SetCreator([] { return new FakeEditor(); });
  // Set before MakeReady, whose SCAN answer presents the window. The READs follow this order, B
  // then A, not that of the catalog.
  h.Chosen = {Entry(kB, "B"), Entry(kA, "A")};
  h.MakeReady({Entry(kA, "A"), Entry(kB, "B")});
  EXPECT_EQ(h.Presented, 1);
  EXPECT_TRUE(h.Service->StartupShown());
  ASSERT_TRUE(h.Runs<Read>());
  EXPECT_EQ(h.Front<Read>().ID, kB);
  EXPECT_TRUE(h.Service->IsRestoring());
  Dictionary record = Entry(kB, "B");
  record.SetValue("DecodedText", QStringLiteral("restored text"));
  // 10 times 1024 times 1024 = 10485760 bytes is enough for the user to be asked; the second
  // record is one byte less and opens without a question. Answer is still 0 then, so a question
  // would have kept that editor from opening.
  record.SetValue("TextBytes", 10485760.0);
  h.Answer = 0;  // the large document is declined
  h.Finish(ReadBack(record));
  EXPECT_EQ(h.Questions, QStringList({"Restore this large document?"}));
  EXPECT_EQ(h.Service->EditorForID(kB), nullptr);
  ASSERT_TRUE(h.Runs<Read>());
  record = Entry(kA, "A");
  record.SetValue("DecodedText", QStringLiteral("restored text"));
  record.SetValue("TextBytes", 10485759.0);
  h.Finish(ReadBack(record));
  auto* editor = static_cast<FakeEditor*>(h.Service->EditorForID(kA));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Restored->DecodedText, QStringLiteral("restored text"));
  EXPECT_FALSE(h.Service->IsRestoring());
  EXPECT_EQ(h.Service->Rows().size(), 1) << "an open document is not listed";
  delete editor;
  // The creator is static and would outlive this test, so it is cleared. The READ below ends
  // without an editor and needs none.
  TextRecoveryEditor::SetCreator(nullptr);

  // A read that brings back nothing is told.
  h.Chosen = {Entry(kB, "B")};
  h.Service->ShowRecovery();
  h.Finish(Scanned({Entry(kB, "B")}));
  ASSERT_TRUE(h.Runs<Read>());
  h.Finish();
  EXPECT_EQ(h.Notices.last(), QStringLiteral("Could not restore B. Its recovery copy may have moved or changed."));
}

TEST(RecoveryWindowSide, RowsStatusAndShowRecoveryRefusals) {
  Harness h;
  // A count of -1 makes the service use its own rows; another count is taken as given. Below, -1
  // gives 2 because one of three entries is open, while 1 gives the singular.
  EXPECT_EQ(h.Service->StatusText(-1, false), QStringLiteral("No unsaved text to recover."));
  h.Service->Startup();
  EXPECT_EQ(h.Service->StatusText(3, true), QStringLiteral("Working\u2026"));
  InitResult opened;
  opened.FD = -1;
  opened.Root = QStringLiteral("/r");
  opened.RootIdentity = QStringLiteral("ri");
  opened.LockIdentity = QStringLiteral("li");
  h.Finish(opened);
  h.Finish(Scanned({Entry(kA, "Report"), Entry(kB, "Budget"), Entry(QString(32, 'C'), "Notes")}));
  QStringList titles;
  for (const Dictionary& row : h.Service->Rows()) titles.append(row.Value("Title").toString());
  EXPECT_EQ(titles, QStringList({"Budget", "Notes", "Report"}));
  FakeEditor open(kA);
  EXPECT_EQ(h.Service->StatusText(-1, false), QStringLiteral("2 unsaved documents"));
  EXPECT_EQ(h.Service->StatusText(1, false), QStringLiteral("1 unsaved document"));
  EXPECT_EQ(h.Service->StatusText(12, true), QStringLiteral("Loading recovered documents\u2026"));

  const int presented = h.Presented;
  Read restore;
  restore.ID = kB;
  h.Service->QueueRequest("@RESTORE:" + kB, restore);
  h.Service->ShowRecovery();
  EXPECT_EQ(h.Presented, presented) << "shown while a restore waits";
}

TEST(RecoveryShutdown, ReleasesWhenIdleAndRunsPendingDeletes) {
  Harness h;
  h.MakeReady();
  FakeEditor closing(kB);
  h.Service->QueueScan();
  EXPECT_TRUE(h.Service->PrepareDocumentClose(closing, true));
  h.Service->Shutdown();
  // The running scan and the waiting DELETE still need the store, so Shutdown keeps it until both
  // are done and releases it with the last answer.
  EXPECT_TRUE(h.Service->Ready());
  h.Finish();  // the cancelled scan
  ASSERT_TRUE(h.Runs<Delete>());
  h.Finish(Deleted());
  EXPECT_FALSE(h.Service->Ready());
  EXPECT_EQ(h.Service->LockFD(), -1);
}

// A save asks for its text to be stored before its first byte: typed since the last tick, it is
// captured at once, goes before the other waiting requests, and the save is held until the copy
// of that very revision is in the store.
TEST(RecoverySaveHold, TheSaveWaitsForTheCopyOfItsRevision) {
  Harness h;
  h.MakeReady();
  FakeEditor other(kB);
  FakeEditor editor;
  h.Service->Tick();
  ASSERT_TRUE(h.Runs<Write>());
  EXPECT_EQ(h.Front<Write>().ID, kB);
  h.Finish(Written(Entry(kB, "B.txt")));
  ASSERT_TRUE(h.Runs<Write>());
  h.Finish(Written(Entry(kA, "Notes.txt")));
  EXPECT_EQ(h.Service->HoldForSave(editor), nullptr) << "this revision is stored already";

  // Typed after the tick: B's newer copy and a scan were queued first; A's copy goes first.
  other.Serial = 2;
  h.Service->Tick();
  ASSERT_TRUE(h.Runs<Write>());
  h.Service->QueueScan();
  Dictionary b2 = Entry(kB, "B.txt");
  // Entry has revision 1, so the answer is changed to name the revision that this WRITE stored.
  b2.SetValue("Revision", QStringLiteral("2:0A:134217984:0"));
  other.Serial = 3;
  h.Service->Tick();
  editor.Serial = 2;
  editor.Text = QStringLiteral("typed just before the save");
  // Waiting now are the scan and B's revision 3. A was unchanged at the last tick, so HoldForSave
  // takes its snapshot itself and puts the WRITE ahead of both.
  const TextSaveHoldRef hold = h.Service->HoldForSave(editor);
  ASSERT_NE(hold, nullptr);
  EXPECT_FALSE(hold->IsReleased());
  h.Finish(Written(b2));
  ASSERT_TRUE(h.Runs<Write>());
  EXPECT_EQ(h.Front<Write>().ID, kA);
  EXPECT_EQ(h.Front<Write>().Text, editor.Text);
  EXPECT_FALSE(hold->IsReleased());
  Dictionary a2 = Entry(kA, "Notes.txt");
  a2.SetValue("Revision", QStringLiteral("2:0A:134217984:0"));
  h.Finish(Written(a2));
  EXPECT_TRUE(hold->IsReleased());

  // B's last copy and the scan.
  Dictionary b3 = Entry(kB, "B.txt");
  b3.SetValue("Revision", QStringLiteral("3:0A:134217984:0"));
  while (!h.Worker.empty()) h.Runs<Write>() ? h.Finish(Written(b3)) : h.Finish(Scanned({}));

  // Typed again while the copy of the revision before runs: that copy does not release the save.
  editor.Serial = 3;
  h.Service->Tick();
  ASSERT_TRUE(h.Runs<Write>());
  ASSERT_EQ(h.Front<Write>().ID, kA);
  editor.Serial = 4;
  // Revision 3 is already with the worker, so revision 4 has to wait its turn. The hold belongs to
  // revision 4, and the answer for 3 does not end it.
  const TextSaveHoldRef later = h.Service->HoldForSave(editor);
  ASSERT_NE(later, nullptr);
  Dictionary a3 = Entry(kA, "Notes.txt");
  a3.SetValue("Revision", QStringLiteral("3:0A:134217984:0"));
  h.Finish(Written(a3));
  EXPECT_FALSE(later->IsReleased());
  ASSERT_TRUE(h.Runs<Write>());
  EXPECT_EQ(h.Front<Write>().Revision, QStringLiteral("4:0A:134217984:0"));
  Dictionary a4 = Entry(kA, "Notes.txt");
  a4.SetValue("Revision", QStringLiteral("4:0A:134217984:0"));
  h.Finish(Written(a4));
  EXPECT_TRUE(later->IsReleased());
}

// Recovery must not keep a save waiting for a copy that will not come. Each way of losing the copy
// below therefore has to release the hold.
TEST(RecoverySaveHold, ReleasedWhenTheCopyCannotBeMade) {
  struct Case {
    const char* what;
    std::function<void(Harness&, FakeEditor&)> then;
  };
  const Case cases[] = {
      {"the write failed", [](Harness& h, FakeEditor&) { h.Finish(NotWritten("The recovery snapshot could not be completed.")); }},
      {"the text is too large",
       [](Harness& h, FakeEditor&) { h.Finish(NotWritten("This document exceeds the 64 MB recovery limit.", WriteRefusal::Content)); }},
      {"the worker gave nothing", [](Harness& h, FakeEditor&) { h.Worker.front().Done(std::nullopt); h.Worker.pop_front(); }},
      {"the store was lost",
       [](Harness& h, FakeEditor&) {
         WriteResult lost;
         lost.StoreLost = true;
         h.Finish(lost);
       }},
      {"recovery stops for a quit", [](Harness& h, FakeEditor&) { h.Service->RequestStop(); }},
      {"recovery is turned off",
       [](Harness& h, FakeEditor&) {
         h.Enabled = false;
         h.Service->SettingChanged();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    h.MakeReady();
    h.Service->QueueScan();  // runs, so the copy waits
    FakeEditor editor;
    const TextSaveHoldRef hold = h.Service->HoldForSave(editor);
    ASSERT_NE(hold, nullptr);
    h.Finish(Scanned({}));
    ASSERT_TRUE(h.Runs<Write>());
    EXPECT_FALSE(hold->IsReleased());
    // In the last two cases nothing answers the WRITE, so the hold is released by the stop or the
    // setting itself.
    c.then(h, editor);
    EXPECT_TRUE(hold->IsReleased());
  }
}

// A null hold lets the save go ahead at once. The empty worker at the end shows that none of the
// three calls queued a WRITE.
TEST(RecoverySaveHold, NothingToWaitFor) {
  Harness h;
  FakeEditor editor;
  EXPECT_EQ(h.Service->HoldForSave(editor), nullptr) << "store not ready";
  h.MakeReady();
  editor.Changed = false;
  EXPECT_EQ(h.Service->HoldForSave(editor), nullptr) << "an unchanged document has nothing to lose";
  editor.Changed = true;
  h.Enabled = false;
  EXPECT_EQ(h.Service->HoldForSave(editor), nullptr) << "recovery turned off";
  EXPECT_TRUE(h.Worker.empty());
}

// A record whose file already holds its text (a crash after the save's rename) is not offered;
// it is removed, in the state the scan read it in. An open editor's own record stays its own.
TEST(RecoveryScanSaved, ARecordOfSavedTextIsRemovedNotOffered) {
  InitResult opened;
  opened.FD = -1;
  {
    Harness h;
    h.Service->Startup();
    h.Finish(opened);
    ASSERT_TRUE(h.Runs<Scan>());
    ScanResult scanned = Scanned({});
    // Saved lists these records apart from Records. kA stays out of the catalog, so the DELETE
    // takes Expected from the scan's own entry, with the fingerprint F-A.
    scanned.Saved = {Entry(kA, "Saved.txt", "F-A")};
    h.Finish(scanned);
    EXPECT_EQ(h.Presented, 0) << "saved text offered as unsaved";
    EXPECT_FALSE(h.Service->Records()->HasKey(kA));
    ASSERT_TRUE(h.Runs<Delete>());
    EXPECT_EQ(h.Front<Delete>().ID, kA);
    ASSERT_TRUE(h.Front<Delete>().Expected);
    EXPECT_EQ(h.Front<Delete>().Expected->Value("Fingerprint").toString(), QStringLiteral("F-A"));
    h.Finish(Deleted());
    EXPECT_TRUE(h.Worker.empty());
  }
  {
    // Beside an unsaved record, only that one is offered.
    Harness h;
    h.Service->Startup();
    h.Finish(opened);
    ScanResult both = Scanned({Entry(kB, "Unsaved.txt")});
    both.Saved = {Entry(kA, "Saved.txt")};
    h.Finish(both);
    EXPECT_EQ(h.Presented, 1);
    ASSERT_EQ(h.Service->Rows().size(), 1);
    EXPECT_EQ(h.Service->Rows()[0].Value("ID").toString(), kB);
  }
  {
    Harness h;
    FakeEditor open(kA);
    h.Service->Startup();
    h.Finish(opened);
    ScanResult scanned = Scanned({});
    // An open editor still uses this record, so it enters the catalog and no DELETE is queued.
    scanned.Saved = {Entry(kA, "Open.txt")};
    h.Finish(scanned);
    EXPECT_TRUE(h.Service->Records()->HasKey(kA));
    EXPECT_FALSE(h.Runs<Delete>());
  }
}
