/*
 * Surrounds the recovery service with test-controlled parts, so that a test can step it by hand.
 * The service pushes requests to a worker queue here; a test looks at the front one and answers
 * it, and the service's callback runs inside that answer and may push the next request. Fake
 * editors join the set of open editors and keep the calls that come back to them. The clock, the
 * settings and the dialogs' answers are fields to set before the step that reads them. Snapshots
 * and removals need an opened store: startup, an INIT answer, then a first SCAN answer.
 */
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <variant>

#include "core/Dictionary.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"
#include "text/recovery/TextRecoveryIO.h"
#include "text/recovery/TextRecoveryWork.h"
#include "text/recovery/ui/TextRecovery.h"

// The service among fakes: a worker whose requests the test answers, an editor that records
// what text recovery asks of it, and dialogs that answer as told.
namespace RecoveryServiceTest {

using namespace TextRecoveryWork;

inline const QString kA = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
inline const QString kB = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");

class FakeEditor : public TextRecoveryEditor {
 public:
  explicit FakeEditor(QString id = QString()) : ID(std::move(id)) { MarkRecoveryEditorOpen(); }
  ~FakeEditor() override { MarkRecoveryEditorClosed(); }
  void Close() { MarkRecoveryEditorClosed(); }

  // Counts the call even when it refuses, so a test can tell that the service did not ask at all.
  // An unchanged or closing editor gives nothing, and an editor without an ID takes MadeID only
  // with its first real snapshot.
  std::optional<TextRecoverySnapshot> RecoverySnapshot() override {
    ++Snapshots;
    if (!Changed || CloseBusy) return std::nullopt;
    if (ID.isEmpty()) ID = MadeID;
    TextRecoverySnapshot s;
    s.ID = ID;
    s.Revision = RecoveryRevision();
    s.When = 1766793600;
    s.Title = Title;
    s.Text = Text;
    s.Encoding = TextEncodingRegistry::kCodeUTF8;
    s.LineEnding = QStringLiteral("LF");
    return s;
  }
  // Raising Serial from 1 to 2 turns 1:0A:134217984:0 into 2:0A:134217984:0, which the service
  // sees as an edit.
  QString RecoveryRevision() const override { return QString::number(Serial) + QStringLiteral(":0A:134217984:0"); }
  QString RecoveryID() const override { return ID; }
  qint64 RecoveryCloseGeneration() const override { return Generation; }
  // The raised generation marks this close, so its answer can be told from that of an earlier one.
  // CloseBusy holds back snapshots until the answer comes.
  void BeginRecoveryClose(bool quitting) override {
    ++Generation;
    CloseBusy = true;
    Quitting = quitting;
  }
  void RecoveryCloseFinished(qint64 generation, const QString& revision, bool deleted, const QString& message) override {
    Answers.append({generation, revision, deleted, message});
    CloseBusy = false;
  }
  void RecoveryResumeAfterQuit() override { ++Resumed; }
  void RestoreRecovery(const TextRecoveryRecord& record) override {
    Restored = record;
    ID = record.ID;
  }

  struct Answer {
    qint64 Generation;
    QString Revision;
    bool Deleted;
    QString Message;
  };
  QString ID;
  QString MadeID = kA;
  QString Title = QStringLiteral("Notes.txt");
  QString Text = QStringLiteral("text");
  qint64 Serial = 1;
  bool Changed = true;
  bool CloseBusy = false;
  bool Quitting = false;
  qint64 Generation = 0;
  int Snapshots = 0;
  int Resumed = 0;
  QList<Answer> Answers;
  std::optional<TextRecoveryRecord> Restored;
};

// One service with every outside call faked.
struct Harness {
  struct Running {
    TextRecoveryWork::Request Request;  // the worker's copy
    std::function<void(std::optional<Reply>)> Done;
  };
  std::deque<Running> Worker;
  bool QuitPending = false;
  bool Enabled = true;
  bool TimerOn = false;
  QString Support = QStringLiteral("/nonexistent/support");
  QStringList Notices;
  // Runs as each notice shows (a test may hold a real box open in it).
  std::function<void(const QString& message)> DuringNotice;
  QStringList Questions;
  int Answer = 1;
  QStringList Log;
  double Clock = 1000;
  int Presented = 0;
  QList<Dictionary> Chosen;
  // Declared last, so it is destroyed first, while the fields its callbacks use still exist.
  std::unique_ptr<TextRecovery> Service;

  Harness() {
    TextRecovery::Environment env;
    env.RunWorker = [this](const TextRecoveryWork::Request& request, std::function<void(std::optional<Reply>)> done) {
      Worker.push_back({request, std::move(done)});
    };
    env.IsQuitPending = [this] { return QuitPending; };
    env.SetRecoveryTimer = [this](bool on) { TimerOn = on; };
    env.RecoveryEnabled = [this] { return Enabled; };
    env.SupportFolder = [this] { return Support; };
    env.ShowNotice = [this](const QString& message) {
      Notices.append(message);
      if (DuringNotice) DuringNotice(message);
    };
    env.Ask = [this](const QString& message, const QString&, const QString&, const QString&) {
      Questions.append(message);
      return Answer;
    };
    env.PresentWindow = [this](TextRecovery&) {
      ++Presented;
      return Chosen;
    };
    env.Now = [this] { return Clock; };
    env.Log = [this](const QString& line) { Log.append(line); };
    Service = std::make_unique<TextRecovery>(env);
  }

  // Whether the first request the worker holds is an Op.
  template <typename Op>
  bool Runs() const {
    return !Worker.empty() && std::holds_alternative<Op>(Worker.front().Request);
  }
  // The worker's copy of a request it holds, which must be an Op.
  template <typename Op>
  const Op& Front(size_t index = 0) const {
    return std::get<Op>(Worker.at(index).Request);
  }

  // Answers the running request with result, or with its empty result; the generation and
  // whether it was cancelled are the request's.
  void Finish(std::optional<Reply> result = std::nullopt) {
    ASSERT_FALSE(Worker.empty()) << "no request runs";
    // Taken off the queue before Done runs, since Done can push the next request or, while a
    // notice is open, lead to another Finish.
    Running running = std::move(Worker.front());
    Worker.pop_front();
    if (!result)
      result = std::visit([](const auto& step) -> Reply { return typename std::decay_t<decltype(step)>::Result(); },
                          running.Request);
    // The stated return type gives visit one type for every op, and refers to the request in
    // place, not to a copy.
    const Step& step = std::visit([](const auto& op) -> const Step& { return op; }, running.Request);
    std::visit(
        [&](Outcome& outcome) {
          // Overwrites what the test put there, so a result with a wrong generation has to go to
          // Done directly.
          outcome.Generation = step.Generation;
          outcome.Cancelled = TextFileIO::Cancelled(step.Token);
        },
        *result);
    running.Done(std::move(result));
  }

  // Startup, INIT answered with a handle, then the first SCAN answered with records.
  void MakeReady(const QList<Dictionary>& records = {}) {
    // Answering the first SCAN may already present the window, so Chosen has to be set before this
    // is called.
    Service->Startup();
    ASSERT_TRUE(Runs<Init>());
    InitResult opened;
    // No lock file is opened; the service still counts as ready with -1, as the shutdown test
    // shows.
    opened.FD = -1;
    opened.Root = QStringLiteral("/r");
    opened.RootIdentity = QStringLiteral("ri");
    opened.LockIdentity = QStringLiteral("li");
    Finish(opened);
    ASSERT_TRUE(Runs<Scan>());
    ScanResult scanned;
    scanned.Records = records;
    Finish(scanned);
  }

  bool IsCancelled(size_t index = 0) const {
    return std::visit([](const auto& step) { return TextFileIO::Cancelled(step.Token); }, Worker.at(index).Request);
  }
};

// The results the tests answer with.
inline ScanResult Scanned(const QList<Dictionary>& records, qint64 issues = 0) {
  ScanResult result;
  result.Records = records;
  result.Issues = issues;
  return result;
}

inline WriteResult Written(const Dictionary& metadata) {
  WriteResult result;
  result.Committed = true;
  result.Metadata = metadata;
  return result;
}

// With a refusal of None the service tries the same revision again at the next tick; File gives
// the document a fresh ID, and Content waits for an edit.
inline WriteResult NotWritten(const QString& error, WriteRefusal refusal = WriteRefusal::None) {
  WriteResult result;
  result.Error = error;
  result.Refusal = refusal;
  return result;
}

inline DeleteResult Deleted() {
  DeleteResult result;
  result.Deleted = true;
  return result;
}

inline ReadResult ReadBack(const Dictionary& record) {
  ReadResult result;
  result.Record = record;
  return result;
}

template <typename Result>
Result Failed(const QString& error) {
  Result result;
  result.Error = error;
  return result;
}

// Describes revision 1 of a four-byte text, as a new FakeEditor has it. The save-hold test, which
// answers for later revisions, overwrites Revision. A different fingerprint, such as F2, makes an
// entry count as changed.
inline Dictionary Entry(const QString& id, const QString& title, const QString& fingerprint = QStringLiteral("F1")) {
  return Dictionary{{"ID", id}, {"Revision", "1:0A:134217984:0"}, {"When", 1766793600.0}, {"Title", title},
                    {"SourcePath", QString()}, {"TextBytes", 4.0}, {"Fingerprint", fingerprint},
                    {"FileIdentity", QStringLiteral("I-") + id}};
}

inline void Drain() { QCoreApplication::processEvents(); }

}  // namespace RecoveryServiceTest
