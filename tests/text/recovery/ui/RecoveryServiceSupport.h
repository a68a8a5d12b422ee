#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "core/Dictionary.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"
#include "text/recovery/TextRecoveryIO.h"
#include "text/recovery/ui/TextRecovery.h"

// The service among fakes: a worker whose requests the test answers, an editor that records
// what text recovery asks of it, and dialogs that answer as told.
namespace RecoveryServiceTest {

inline const QString kA = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
inline const QString kB = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");

class FakeEditor : public TextRecoveryEditor {
 public:
  explicit FakeEditor(QString id = QString()) : ID(std::move(id)) { MarkRecoveryEditorOpen(); }
  ~FakeEditor() override { MarkRecoveryEditorClosed(); }
  void Close() { MarkRecoveryEditorClosed(); }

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
  QString RecoveryRevision() const override { return QString::number(Serial) + QStringLiteral(":0A:134217984:0"); }
  QString RecoveryID() const override { return ID; }
  qint64 RecoveryCloseGeneration() const override { return Generation; }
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
    Dictionary Request;  // the worker's copy
    std::function<void(const QVariant&)> Done;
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
  std::unique_ptr<TextRecovery> Service;

  Harness() {
    TextRecovery::Environment env;
    env.RunWorker = [this](const QVariant& request, std::function<void(const QVariant&)> done) {
      Worker.push_back({request.value<Dictionary>(), std::move(done)});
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

  QString RunningKind() const { return Worker.empty() ? QString() : Worker.front().Request.Value("Kind").toString(); }

  // Answers the running request with result (Kind and Generation filled in).
  void Finish(Dictionary result = {}) {
    ASSERT_FALSE(Worker.empty()) << "no request runs";
    Running running = std::move(Worker.front());
    Worker.pop_front();
    if (!result.HasKey("Kind")) result.SetValue("Kind", running.Request.Value("Kind"));
    if (!result.HasKey("Generation")) result.SetValue("Generation", running.Request.Value("Generation"));
    if (!result.HasKey("Cancelled"))
      result.SetValue("Cancelled", TextFileIO::Cancelled(TextRecoveryIO::TokenOf(running.Request)));
    running.Done(result.ToVariant());
  }

  // Startup, INIT answered with a handle, then the first SCAN answered with records.
  void MakeReady(const QVariantList& records = {}) {
    Service->Startup();
    ASSERT_EQ(RunningKind(), QStringLiteral("INIT"));
    Finish({{"FD", -1}, {"Root", "/r"}, {"RootIdentity", "ri"}, {"LockIdentity", "li"}});
    ASSERT_EQ(RunningKind(), QStringLiteral("SCAN"));
    Finish({{"Records", records}, {"Issues", 0}});
  }

  bool IsCancelled(size_t index = 0) const {
    return TextFileIO::Cancelled(TextRecoveryIO::TokenOf(Worker.at(index).Request));
  }
};

inline Dictionary Entry(const QString& id, const QString& title, const QString& fingerprint = QStringLiteral("F1")) {
  return Dictionary{{"ID", id}, {"Revision", "1:0A:134217984:0"}, {"When", 1766793600.0}, {"Title", title},
                    {"SourcePath", QString()}, {"TextBytes", 4.0}, {"Fingerprint", fingerprint},
                    {"FileIdentity", QStringLiteral("I-") + id}};
}

inline void Drain() { QCoreApplication::processEvents(); }

}  // namespace RecoveryServiceTest
