#include "tree/edit/EditTestSupport.h"

#include "common/CaseName.h"
#include "common/TestEnvironment.h"
#include "files/ByteCheck.h"
#include "tree/edit/SourceFileSnapshots.h"
#include "files/KernelFileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using EditTestSupport::Failure;
using EditTestSupport::ReadFile;
using EditTestSupport::Sha256;
using EditTestSupport::WriteFile;

namespace {

QString Identity(const QString& file) { return Files::FileSnapshot::Of(file, true).Identity(); }

// A task that lets a test act at the steps of a save, as another program could.
class SteppedTask : public JSONSourceEditTask {
 public:
  std::function<void(const char*)> onStep;
  int written = 0;
  int verified = 0;

 protected:
  void SaveStep(const char* step) override {
    (std::string(step) == "written-chunk" ? written : verified)++;
    if (onStep) onStep(step);
  }
};

class SaveFixture : public ::testing::Test {
 protected:
  void SetUp() override { folder = TestEnvironment::NewScratchFolder(QStringLiteral("save")); }
  QString Path(const char* name) const { return folder + u'/' + QString::fromUtf8(name); }

  // Every entry of the folder, staging folders and files included.
  QStringList Entries() const {
    QStringList all;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) all.append(QDir(folder).relativeFilePath(it.next()));
    all.sort();
    return all;
  }

  // The staging file of a running save.
  QString StagingFile() const {
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      if (QFileInfo(file).fileName().startsWith(QLatin1String("output."))) return file;
    }
    return QString();
  }

  ContentWork::ExportPrepare Prepare(const QString& destination, const QByteArray& bytes, bool inPlace = false,
                                   const QString& source = QString()) {
    ContentWork::ExportPrepare r;
    r.destination = destination;
    r.source = source;
    r.bytes = bytes;
    r.inPlace = inPlace;
    if (!source.isEmpty() && QFileInfo::exists(source)) {
      r.sourceBaseline = Files::FileSnapshot::Of(source, true).WithHex(Sha256(ReadFile(source)));
    }
    return r;
  }

  // EXPORT_PREPARE then EXPORT, as the viewer runs them.
  ContentWork::ExportResult Save(SourceEditing& task, const ContentWork::ExportPrepare& r) {
    ContentWork::ExportPrepareResult prepared;
    prepared.error = Failure([&] { task.Writer().PrepareDestination(r, prepared); });
    ContentWork::ExportResult result;
    if (!prepared.error.isEmpty() || !prepared.snapshot) {
      result.error = prepared.error;
      return result;
    }
    task.Writer().WriteSource(ContentWork::Export{r, *prepared.snapshot}, result);
    return result;
  }

  QString folder;
};

TEST_F(SaveFixture, SignatureStreamsInChunks) {
  JSONSourceEditTask task;
  for (qsizetype size : {qsizetype(0), qsizetype(65536), qsizetype(65537)}) {
    QByteArray bytes(size, 'x');
    if (size) bytes[size - 1] = 'y';
    WriteFile(Path("f"), bytes);
    EXPECT_EQ(task.Writer().Signature(Path("f")), Sha256(bytes)) << size;
  }
  EXPECT_EQ(task.Writer().Signature(Path("f")), task.Writer().Signature(Path("f")).toUpper());
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600), 0);
  EXPECT_EQ(Failure([&] { task.Writer().Signature(Path("fifo")); }),
            QStringLiteral("The destination could not be verified completely. Choose another filename."));
  JSONSourceEditTask cancelled;
  cancelled.Cancel();
  EXPECT_EQ(cancelled.Writer().Signature(Path("f")), QString());
}

TEST_F(SaveFixture, SnapshotsAndMatches) {
  JSONSourceEditTask task;
  const DestinationSnapshotInfo missing = task.Writer().DestinationSnapshot(Path("new.json"));
  EXPECT_EQ(missing, DestinationSnapshotInfo{});
  EXPECT_TRUE(task.Writer().DestinationMatches(Path("new.json"), missing));
  WriteFile(Path("new.json"), "[]");
  EXPECT_FALSE(task.Writer().DestinationMatches(Path("new.json"), missing));

  const DestinationSnapshotInfo present = task.Writer().DestinationSnapshot(Path("new.json"));
  EXPECT_TRUE(present.Exists());
  EXPECT_EQ(present.File.Size(), 2);
  EXPECT_EQ(present.File.Hex(), Sha256("[]"));
  EXPECT_EQ(present.File.Identity(), Identity(Path("new.json")));
  EXPECT_TRUE(task.Writer().DestinationMatches(Path("new.json"), present));

  // Same length, same modification time, other bytes: only the signature tells.
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(Path("new.json")).constData(), &st), 0);
  QFile file(Path("new.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.write("{}");
  file.close();
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path("new.json")).constData(), times, 0), 0);
  EXPECT_FALSE(task.Writer().DestinationMatches(Path("new.json"), present));

  QDir(folder).mkdir(QStringLiteral("dir"));
  EXPECT_EQ(Failure([&] { task.Writer().DestinationSnapshot(Path("dir")); }),
            QStringLiteral("A folder already occupies this output location. Choose another filename."));
  QFile::remove(Path("new.json"));
  QDir(folder).mkdir(QStringLiteral("new.json"));
  EXPECT_FALSE(task.Writer().DestinationMatches(Path("new.json"), present));
}

// A destination that has settled since its last change is proved by its state, not hashed
// again; the state still tells every outside write, one that keeps size and time too.
TEST_F(SaveFixture, SettledSnapshotsMatchByTheirState) {
  JSONSourceEditTask task;
  WriteFile(Path("doc.json"), "[]");
  // Just written: the hash waits for the file to settle, so its look stands for the bytes.
  EXPECT_TRUE(task.Writer().DestinationSnapshot(Path("doc.json")).Settled);
  ::usleep(80 * 1000);
  const DestinationSnapshotInfo settled = task.Writer().DestinationSnapshot(Path("doc.json"));
  ASSERT_TRUE(settled.Settled);
  EXPECT_EQ(settled.File.Hex(), Sha256("[]"));
  EXPECT_TRUE(task.Writer().DestinationMatches(Path("doc.json"), settled));

  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(Path("doc.json")).constData(), &st), 0);
  WriteFile(Path("doc.json"), "{}");
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path("doc.json")).constData(), times, 0), 0);
  EXPECT_FALSE(task.Writer().DestinationMatches(Path("doc.json"), settled));
}

// A tree edit hashes its document's file beside its own work, and the save in place that follows
// takes that snapshot while the file keeps the state it had then; any outside write since, one
// that keeps size and time too, makes the save hash the file again and refuse it.
TEST_F(SaveFixture, ATreeEditsSnapshotOfItsFileServesTheSaveWhileTheFileStaysAsItWas) {
  auto edit = [&](SourceEditing& task, const QByteArray& bytes) {
    ContentWork::TreeEdit request;
    request.treeBytes = bytes;
    request.path = QStringLiteral("$");
    request.action = ContentWork::TreeEditAction::Add;
    request.nodeType = QStringLiteral("Number");
    request.value = QStringLiteral("2");
    request.source = Path("doc.json");
    ContentWork::TreeEditResult result;
    task.PrepareTreeEdit(request, result);
    return result.bytes.value_or(QByteArray());
  };
  WriteFile(Path("doc.json"), "[1]");
  // Just written: the hash waits for the file to settle, so its snapshot is kept.
  JSONSourceEditTask fresh;
  EXPECT_EQ(edit(fresh, "[1]"), QByteArray("[1, 2]"));
  EXPECT_TRUE(SourceFileSnapshots::Kept(Path("doc.json")));

  // Written again: the kept snapshot no longer stands for the file.
  WriteFile(Path("doc.json"), "[1]");
  EXPECT_FALSE(SourceFileSnapshots::Kept(Path("doc.json")));
  ::usleep(80 * 1000);
  JSONSourceEditTask cancelled;
  cancelled.Cancel();
  Failure([&] { edit(cancelled, "[1]"); });  // the edit itself may stop with a message or without
  EXPECT_FALSE(SourceFileSnapshots::Kept(Path("doc.json")));

  JSONSourceEditTask editor;
  const QByteArray edited = edit(editor, "[1]");
  const std::optional<DestinationSnapshotInfo> kept = SourceFileSnapshots::Kept(Path("doc.json"));
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->Settled);
  EXPECT_EQ(kept->File.Hex(), Sha256("[1]"));
  const ContentWork::ExportPrepare save = Prepare(Path("doc.json"), edited, true, Path("doc.json"));
  JSONSourceEditTask saver;
  ContentWork::ExportPrepareResult prepared;
  saver.Writer().PrepareDestination(save, prepared);
  ASSERT_TRUE(prepared.snapshot) << prepared.error.toStdString();
  EXPECT_EQ(*prepared.snapshot, *kept);

  // The same size and modification time, other bytes: only the state's change time tells.
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(Path("doc.json")).constData(), &st), 0);
  WriteFile(Path("doc.json"), "[9]");
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path("doc.json")).constData(), times, 0), 0);
  EXPECT_FALSE(SourceFileSnapshots::Kept(Path("doc.json")));
  ContentWork::ExportPrepareResult changed;
  saver.Writer().PrepareDestination(save, changed);
  EXPECT_EQ(changed.error, QStringLiteral("This file has changed on disk. Use Save As to keep your edits in a new file."));
  EXPECT_EQ(ReadFile(Path("doc.json")), QByteArray("[9]"));
}

// After a save, the edit that follows knows the file by the fast check of the bytes written and
// takes the signature the save worked out; a file with other bytes is hashed again and the save
// in place refuses it.
TEST_F(SaveFixture, AnEditAfterASaveKnowsTheFileByItsCheckAndStillSeesOtherBytes) {
  auto edit = [&](const QByteArray& bytes) {
    JSONSourceEditTask task;
    ContentWork::TreeEdit request;
    request.treeBytes = bytes;
    request.path = QStringLiteral("$");
    request.action = ContentWork::TreeEditAction::Add;
    request.nodeType = QStringLiteral("Number");
    request.value = QStringLiteral("3");
    request.source = Path("doc.json");
    ContentWork::TreeEditResult result;
    task.PrepareTreeEdit(request, result);
    return result.bytes.value_or(QByteArray());
  };
  WriteFile(Path("doc.json"), "[1]");
  JSONSourceEditTask saver;
  ContentWork::ExportPrepare r = Prepare(Path("doc.json"), "[1, 2]", true, Path("doc.json"));
  r.saveDocument = true;
  const ContentWork::ExportResult saved = Save(saver, r);
  ASSERT_EQ(saved.error, QString());
  ASSERT_TRUE(saved.file);
  EXPECT_EQ(saved.file->Hex(), Sha256("[1, 2]"));
  ::usleep(80 * 1000);
  const QByteArray next = edit("[1, 2]");
  EXPECT_EQ(next, QByteArray("[1, 2, 3]"));
  std::optional<DestinationSnapshotInfo> kept = SourceFileSnapshots::Kept(Path("doc.json"));
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->Settled);
  EXPECT_EQ(kept->File.Hex(), Sha256("[1, 2]"));
  ContentWork::ExportPrepare again = Prepare(Path("doc.json"), next, true, Path("doc.json"));
  again.sourceBaseline = *saved.file;
  again.saveDocument = true;
  JSONSourceEditTask resaver;
  const ContentWork::ExportResult resaved = Save(resaver, again);
  EXPECT_EQ(resaved.error, QString());
  EXPECT_EQ(ReadFile(Path("doc.json")), next);

  // Other bytes of the same size, written outside: not known, so hashed in full.
  ASSERT_TRUE(resaved.file);
  WriteFile(Path("doc.json"), "[7, 8, 9]");
  ::usleep(80 * 1000);
  edit("[1, 2, 3]");
  kept = SourceFileSnapshots::Kept(Path("doc.json"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->File.Hex(), Sha256("[7, 8, 9]"));
  ContentWork::ExportPrepare outside = Prepare(Path("doc.json"), "[1, 2, 3, 3]", true, Path("doc.json"));
  outside.sourceBaseline = *resaved.file;
  outside.saveDocument = true;
  JSONSourceEditTask refused;
  ContentWork::ExportPrepareResult refusal;
  refused.Writer().PrepareDestination(outside, refusal);
  EXPECT_EQ(refusal.error, QStringLiteral("This file has changed on disk. Use Save As to keep your edits in a new file."));
  EXPECT_EQ(ReadFile(Path("doc.json")), QByteArray("[7, 8, 9]"));

  // A known check stands for its signature: no second hash is taken.
  const QString standIn(64, u'A');
  Files::KnownSignatures::Remember(Files::ByteCheck::HexOf("[5]"), standIn);
  WriteFile(Path("doc.json"), "[5]");
  ::usleep(80 * 1000);
  edit("[5]");
  kept = SourceFileSnapshots::Kept(Path("doc.json"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->File.Hex(), standIn);
}

// The edit answers while the hash of its file beside it is still held back. A save of that file
// waits for that hash and takes none of its own; a save of another file, and a save cancelled
// while it waits, go on without it.
TEST_F(SaveFixture, AnEditAnswersBeforeItsFilesHashAndOnlyASaveOfThatFileWaitsForIt) {
  WriteFile(Path("doc.json"), "[1]");
  WriteFile(Path("other.json"), "[2]");
  ::usleep(80 * 1000);
  const QString doc = Path("doc.json");
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::mutex lock;
  std::vector<std::thread::id> hashers;  // the threads that hashed doc.json
  std::atomic<bool> ended{false};  // the held hash of doc.json went on
  SourceFileSnapshots::HashStep = [&](const QString& file) {
    if (file != doc) return;
    bool first = false;
    {
      std::lock_guard<std::mutex> guard(lock);
      first = hashers.empty();
      hashers.push_back(std::this_thread::get_id());
    }
    if (!first) return;
    released.wait_for(std::chrono::seconds(3));  // bounded: a wrong wait shows as a failure, not a hang
    ended = true;
  };
  bool given = false;
  auto give = [&] {
    if (!given) release.set_value();
    given = true;
  };
  struct Restore {
    std::function<void()> done;
    ~Restore() { done(); }
  } restore{[&] {
    give();
    SourceFileSnapshots::Kept(doc);  // the hash ends before its hook goes
    SourceFileSnapshots::HashStep = nullptr;
  }};

  JSONSourceEditTask editor;
  ContentWork::TreeEdit request;
  request.treeBytes = "[1]";
  request.path = QStringLiteral("$");
  request.action = ContentWork::TreeEditAction::Add;
  request.nodeType = QStringLiteral("Number");
  request.value = QStringLiteral("2");
  request.source = doc;
  ContentWork::TreeEditResult edited;
  editor.PrepareTreeEdit(request, edited);
  EXPECT_EQ(edited.bytes.value_or(QByteArray()), QByteArray("[1, 2]"));
  EXPECT_FALSE(ended) << "the edit waited for the hash beside it";

  JSONSourceEditTask other;
  ContentWork::ExportPrepareResult elsewhere;
  other.Writer().PrepareDestination(Prepare(Path("other.json"), "[1, 2]", true, Path("other.json")), elsewhere);
  ASSERT_TRUE(elsewhere.snapshot) << elsewhere.error.toStdString();
  EXPECT_EQ(elsewhere.snapshot->File.Hex(), Sha256("[2]"));
  EXPECT_FALSE(ended) << "a save of another file waited for the hash";

  const ContentWork::ExportPrepare save = Prepare(doc, "[1, 2]", true, doc);
  JSONSourceEditTask stopped;
  std::thread cancel([&] {
    ::usleep(50 * 1000);
    stopped.Cancel();
  });
  ContentWork::ExportPrepareResult none;
  stopped.Writer().PrepareDestination(save, none);
  cancel.join();
  EXPECT_FALSE(none.snapshot);
  EXPECT_EQ(none.error, QString());
  EXPECT_FALSE(ended) << "a cancelled save waited for the hash";

  std::thread later([&] {
    ::usleep(50 * 1000);
    give();
  });
  JSONSourceEditTask saver;
  ContentWork::ExportPrepareResult prepared;
  saver.Writer().PrepareDestination(save, prepared);
  later.join();
  ASSERT_TRUE(prepared.snapshot) << prepared.error.toStdString();
  EXPECT_TRUE(prepared.snapshot->Settled);
  EXPECT_EQ(prepared.snapshot->File.Hex(), Sha256("[1]"));
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_FALSE(hashers.empty());
  for (const std::thread::id hasher : hashers) EXPECT_NE(hasher, std::this_thread::get_id()) << "the save hashed again";
}

TEST_F(SaveFixture, DestinationsThatAreTheSourceAreRefused) {
  WriteFile(Path("doc.json"), "[1]");
  ASSERT_TRUE(QFile::link(Path("doc.json"), Path("link.json")));
  ASSERT_EQ(::link(QFile::encodeName(Path("doc.json")).constData(), QFile::encodeName(Path("hard.json")).constData()), 0);
  const QString refused = QStringLiteral("Choose another filename to keep the source document intact.");
  JSONSourceEditTask task;
  for (const char* destination : {"doc.json", "link.json", "hard.json"}) {
    ContentWork::ExportPrepareResult result;
    task.Writer().PrepareDestination(Prepare(Path(destination), "[2]", false, Path("doc.json")), result);
    EXPECT_EQ(result.error, refused) << destination;
    EXPECT_FALSE(result.snapshot);
  }
  // The loaded file moved elsewhere: the recorded identity still knows it.
  ContentWork::ExportPrepare moved = Prepare(Path("hard.json"), "[2]", false, Path("doc.json"));
  QFile::remove(Path("link.json"));
  QFile::remove(Path("hard.json"));
  ASSERT_TRUE(QFile::rename(Path("doc.json"), Path("moved.json")));
  moved.destination = Path("moved.json");
  ContentWork::ExportPrepareResult result;
  task.Writer().PrepareDestination(moved, result);
  EXPECT_EQ(result.error, refused);
  EXPECT_EQ(ReadFile(Path("moved.json")), QByteArray("[1]"));

  // A document without a file goes anywhere; an existing file is reported for the question.
  ContentWork::ExportPrepareResult fresh;
  task.Writer().PrepareDestination(Prepare(Path("moved.json"), "[2]"), fresh);
  ASSERT_TRUE(fresh.snapshot);
  EXPECT_TRUE(fresh.snapshot->Exists());
}

// An open leaves the digest of the bytes it read until a save needs it. Through the edit's
// snapshot (which knows the file by the open's check) or the save's own hash, it is the digest
// the bytes give; a file changed outside after the open, even to the same size and time, is
// still refused, and only the file as opened is written over.
TEST_F(SaveFixture, AnOpenedFileIsSavedInPlaceOnlyWhileItHoldsTheBytesOpened) {
  const QString doc = Path("doc.json");
  const QString changed = QStringLiteral("This file has changed on disk. Use Save As to keep your edits in a new file.");
  auto open = [&] {
    JSONSourceEditTask opener;
    ContentWork::Load load;
    load.source = doc;
    ContentWork::LoadResult loaded;
    opener.ReadSource(load, loaded);
    EXPECT_EQ(loaded.error, QString());
    return loaded.file.value_or(Files::FileSnapshot());
  };
  auto edit = [&](const QByteArray& bytes) {
    JSONSourceEditTask task;
    ContentWork::TreeEdit request;
    request.treeBytes = bytes;
    request.path = QStringLiteral("$");
    request.action = ContentWork::TreeEditAction::Add;
    request.nodeType = QStringLiteral("Number");
    request.value = QStringLiteral("2");
    request.source = doc;
    ContentWork::TreeEditResult result;
    task.PrepareTreeEdit(request, result);
    return result.bytes.value_or(QByteArray());
  };
  auto outside = [&](const QByteArray& bytes) {  // other bytes, the same size and modification time
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(doc).constData(), &st), 0);
    WriteFile(doc, bytes);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(doc).constData(), times, 0), 0);
    ::usleep(80 * 1000);
  };
  for (const bool edited : {true, false}) {
    SCOPED_TRACE(edited ? "after an edit" : "without an edit");
    WriteFile(doc, "[1]");
    ::usleep(80 * 1000);
    Files::FileSnapshot baseline = open();
    const QByteArray next = edited ? edit("[1]") : QByteArray("[1, 2]");
    ASSERT_EQ(next, QByteArray("[1, 2]"));
    if (edited) {
      const std::optional<DestinationSnapshotInfo> kept = SourceFileSnapshots::Kept(doc);
      ASSERT_TRUE(kept);
      EXPECT_EQ(kept->File.Hex(), Sha256("[1]"));
    }
    ContentWork::ExportPrepare save = Prepare(doc, next, true, doc);
    save.sourceBaseline = baseline;
    save.saveDocument = true;
    JSONSourceEditTask saver;
    const ContentWork::ExportResult saved = Save(saver, save);
    ASSERT_EQ(saved.error, QString());
    EXPECT_EQ(ReadFile(doc), next);
    EXPECT_EQ(baseline.Hex(), Sha256("[1]"));

    WriteFile(doc, "[1]");
    ::usleep(80 * 1000);
    baseline = open();
    outside("[9]");
    if (edited) edit("[1]");
    JSONSourceEditTask refused;
    ContentWork::ExportPrepareResult refusal;
    save.sourceBaseline = baseline;
    refused.Writer().PrepareDestination(save, refusal);
    EXPECT_EQ(refusal.error, changed);
    EXPECT_EQ(ReadFile(doc), QByteArray("[9]"));
  }
}

TEST_F(SaveFixture, InPlaceSaveRefusesAFileChangedOnDisk) {
  WriteFile(Path("doc.json"), "[1]");
  JSONSourceEditTask task;
  ContentWork::ExportPrepare r = Prepare(Path("doc.json"), "[1, 2]", true, Path("doc.json"));
  ContentWork::ExportPrepareResult unchanged;
  task.Writer().PrepareDestination(r, unchanged);
  ASSERT_TRUE(unchanged.snapshot);
  EXPECT_EQ(unchanged.snapshot->File.Hex(), r.sourceBaseline.Hex());
  EXPECT_EQ(unchanged.snapshot->File.Identity(), r.sourceBaseline.Identity());

  const QString changed = QStringLiteral("This file has changed on disk. Use Save As to keep your edits in a new file.");
  WriteFile(Path("doc.json"), "[9]");
  ContentWork::ExportPrepareResult edited;
  task.Writer().PrepareDestination(r, edited);
  EXPECT_EQ(edited.error, changed);
  QFile::remove(Path("doc.json"));
  ContentWork::ExportPrepareResult deleted;
  task.Writer().PrepareDestination(r, deleted);
  EXPECT_EQ(deleted.error, changed);
  EXPECT_FALSE(QFileInfo::exists(Path("doc.json")));
}

// Another program rewrites the destination while it is checked: the refusal asks to do again what
// the user did, a save or an export, for both kinds of document.
TEST_F(SaveFixture, ADestinationChangedWhileCheckedIsRefusedInTheWordsOfTheOutput) {
  const QString doc = Path("doc.json");
  const QString other = Path("other.json");
  struct Restore {
    ~Restore() { SourceFileSnapshots::HashStep = nullptr; }
  } restore;
  SourceFileSnapshots::HashStep = [](const QString& file) {
    // The same bytes, another modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
  };
  const QString save = QStringLiteral("The destination changed while it was being checked. Save again.");
  const QString exported = QStringLiteral("The destination changed while it was being checked. Export again.");
  const struct {
    const char* name;
    bool xml;
    bool saveDocument;
    bool inPlace;
    QString message;
  } cases[] = {
      {"a save in place", false, true, true, save},
      {"a save to another file", false, true, false, save},
      {"an export", false, false, false, exported},
      {"an XML save in place", true, true, true, save},
      {"an XML export", true, false, false, exported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(doc, "[1]");
    WriteFile(other, "[2]");
    ContentWork::ExportPrepare request = Prepare(c.inPlace ? doc : other, "[1, 2]", c.inPlace, doc);
    request.saveDocument = c.saveDocument;
    JSONSourceEditTask json;
    XMLSourceEditTask xml;
    SourceEditing& task = c.xml ? static_cast<SourceEditing&>(xml) : json;
    ContentWork::ExportPrepareResult prepared;
    prepared.error = Failure([&] { task.Writer().PrepareDestination(request, prepared); });
    EXPECT_EQ(prepared.error, c.message);
    EXPECT_FALSE(prepared.snapshot);
  }
  EXPECT_EQ(ReadFile(doc), QByteArray("[1]"));
  EXPECT_EQ(ReadFile(other), QByteArray("[2]"));
}

TEST_F(SaveFixture, SavesNewAndReplacedFilesAndReportsTheWrittenFile) {
  JSONSourceEditTask task;
  ContentWork::ExportPrepare r = Prepare(Path("out.json"), "[1]");
  r.saveDocument = true;
  ContentWork::ExportResult created = Save(task, r);
  EXPECT_EQ(created.error, QString());
  EXPECT_EQ(created.saved, true);
  EXPECT_EQ(ReadFile(Path("out.json")), QByteArray("[1]"));
  ASSERT_TRUE(created.file);
  EXPECT_EQ(created.file->Hex(), Sha256("[1]"));
  EXPECT_EQ(created.file->Identity(), Identity(Path("out.json")));
  EXPECT_EQ(Entries(), QStringList{"out.json"});

  ASSERT_EQ(::chmod(QFile::encodeName(Path("out.json")).constData(), 0640), 0);
  ContentWork::ExportPrepare replace = Prepare(Path("out.json"), "[1, 2]");
  ContentWork::ExportResult replaced = Save(task, replace);
  EXPECT_EQ(replaced.error, QString());
  EXPECT_EQ(ReadFile(Path("out.json")), QByteArray("[1, 2]"));
  EXPECT_FALSE(replaced.file);  // an export reports no file
  EXPECT_EQ(QFileInfo(Path("out.json")).permissions() & 0x7777,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
                QFileDevice::ReadGroup);
  EXPECT_EQ(Entries(), QStringList{"out.json"});
}

// A document with a second name is saved under both, and the identity and signature the save
// reports are those of the file as it now stands.
TEST_F(SaveFixture, SavingAHardLinkedDocumentReachesEveryName) {
  WriteFile(Path("doc.json"), "[1, 2, 3]");
  ASSERT_EQ(::link(QFile::encodeName(Path("doc.json")).constData(), QFile::encodeName(Path("other.json")).constData()),
            0);
  JSONSourceEditTask task;
  ContentWork::ExportPrepare r = Prepare(Path("doc.json"), "[1]", true, Path("doc.json"));
  r.saveDocument = true;
  const ContentWork::ExportResult saved = Save(task, r);
  EXPECT_EQ(saved.error, QString());
  EXPECT_EQ(saved.saved, true);
  EXPECT_EQ(ReadFile(Path("doc.json")), QByteArray("[1]"));
  EXPECT_EQ(ReadFile(Path("other.json")), QByteArray("[1]"));
  ASSERT_TRUE(saved.file);
  EXPECT_EQ(saved.file->Hex(), Sha256("[1]"));
  EXPECT_EQ(saved.file->Identity(), Identity(Path("other.json")));
  EXPECT_EQ(Entries(), QStringList({"doc.json", "other.json"}));
}

// A kernel file is never a save's destination: opened and saved in place, or chosen by Save As
// whether it is there or not, the shared refusal comes before anything is written or made.
TEST_F(SaveFixture, KernelFilesAreNeverSavedInto) {
  struct Case {
    bool json;
    const char* destination;
    bool inPlace;
    const char* fileSystem;
  };
  for (const Case& c : {Case{true, "/sys/kernel/address_bits", true, "sysfs"}, Case{false, "/proc/self/comm", true, "proc"},
                        Case{true, "/proc/self/comm", false, "proc"}, Case{false, "/proc/self/new.xml", false, "proc"},
                        Case{true, "/sys/kernel/new.json", false, "sysfs"}}) {
    SCOPED_TRACE(c.destination);
    const QString destination = QString::fromLatin1(c.destination);
    const bool existed = QFileInfo::exists(destination);
    if (c.inPlace && !existed) continue;
    const QByteArray before = existed ? ReadFile(destination) : QByteArray();
    JSONSourceEditTask json;
    XMLSourceEditTask xml;
    SourceEditing& task = c.json ? static_cast<SourceEditing&>(json) : xml;
    WriteFile(Path("doc"), c.json ? "[0]" : "<r/>");
    ContentWork::ExportPrepare r = Prepare(destination, c.json ? "[1]" : "<r a=\"1\"/>", c.inPlace,
                                           c.inPlace ? destination : Path("doc"));
    r.saveDocument = true;
    if (c.inPlace && c.json) {
      // The baseline of the window's own open, which reads the kernel file to its end.
      ContentWork::Load load;
      load.source = destination;
      ContentWork::LoadResult loaded;
      json.ReadSource(load, loaded);
      ASSERT_EQ(loaded.error, QString());
      r.sourceBaseline = *loaded.file;
    }
    const ContentWork::ExportResult saved = Save(task, r);
    EXPECT_EQ(saved.error, Files::KernelFileSystemSaveRefused(QString::fromLatin1(c.fileSystem)));
    EXPECT_NE(saved.saved, true);
    EXPECT_EQ(QFileInfo::exists(destination), existed);
    if (existed) {
      EXPECT_EQ(ReadFile(destination), before);
    }
  }
}

TEST_F(SaveFixture, WritesAndVerifiesChunkByChunk) {
  struct Case {
    qsizetype size;
    int chunks;
  };
  for (const Case c : {Case{0, 0}, Case{65536, 1}, Case{65537, 2}}) {
    SteppedTask task;
    QByteArray bytes(c.size, 'a');
    const ContentWork::ExportResult result = Save(task, Prepare(Path("sized.json"), bytes));
    EXPECT_EQ(result.error, QString()) << c.size;
    EXPECT_EQ(ReadFile(Path("sized.json")), bytes);
    EXPECT_EQ(task.written, c.chunks) << c.size;
    EXPECT_EQ(task.verified, c.chunks) << c.size;
    QFile::remove(Path("sized.json"));
  }
}

struct Interference {
  const char* label;
  const char* step;  // the step after which the disk changes
  std::function<void(const QString& folder, const QString& staging)> change;
  const char* message;
  bool plantsFile = false;  // the planted stand-in is not the save's own, so it stays
};

void PrintTo(const Interference& c, std::ostream* os) { *os << c.label; }

class SaveInterference : public SaveFixture, public ::testing::WithParamInterface<Interference> {};

// Whatever changes during a save, the destination keeps its bytes and no staging file stays.
TEST_P(SaveInterference, LeavesTheDestinationAsItWas) {
  const Interference& c = GetParam();
  WriteFile(Path("src.json"), "[\"source\"]");
  WriteFile(Path("dest.json"), "[\"old\"]");
  SteppedTask task;
  bool changed = false;
  task.onStep = [&](const char* step) {
    if (changed || std::string(step) != c.step) return;
    changed = true;
    c.change(folder, StagingFile());
  };
  ContentWork::ExportPrepare r = Prepare(Path("dest.json"), QByteArray(100000, 'n'), false, Path("src.json"));
  const ContentWork::ExportResult result = Save(task, r);
  EXPECT_TRUE(changed);
  EXPECT_EQ(result.error, QString::fromUtf8(c.message));
  EXPECT_EQ(result.saved, false);
  EXPECT_EQ(ReadFile(Path("src.json")), QByteArray("[\"source\"]"));
  if (QFileInfo(Path("dest.json")).isSymLink())
    EXPECT_EQ(QFileInfo(Path("dest.json")).symLinkTarget(), Path("src.json"));
  else
    EXPECT_EQ(ReadFile(Path("dest.json")), QByteArray(std::string(c.label) == "destination edited" ? "[\"new\"]" : "[\"old\"]"));
  if (!c.plantsFile) {
    EXPECT_EQ(Entries(), (QStringList{"dest.json", "src.json"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SaveInterference,
    ::testing::Values(
        Interference{"destination edited", "written-chunk",
                     [](const QString& folder, const QString&) { WriteFile(folder + "/dest.json", "[\"new\"]"); },
                     "The destination changed while preparing the file. Check the file and try again."},
        Interference{"destination now a link to the source", "written-chunk",
                     [](const QString& folder, const QString&) {
                       QFile::remove(folder + "/dest.json");
                       QFile::link(folder + "/src.json", folder + "/dest.json");
                     },
                     "The destination now points to the source document. Choose another filename."},
        Interference{"staging file replaced while written", "written-chunk",
                     [](const QString&, const QString& staging) {
                       QFile::remove(staging);
                       WriteFile(staging, "x");
                     },
                     "The temporary output changed before verification.", true},
        Interference{"staging file replaced after verification", "verified-chunk",
                     [](const QString&, const QString& staging) {
                       const QByteArray same = ReadFile(staging);
                       QFile::remove(staging);
                       WriteFile(staging, same);
                     },
                     "The temporary output changed before it could be saved.", true}),
    CaseName::By(&Interference::label));

// The source check is made at each step a race could slip in at: before the Replace question,
// after it (before a byte is staged) and before the publish, each with its own words. Here the
// destination becomes the source while the question is open.
TEST_F(SaveFixture, DestinationThatBecomesTheSourceDuringTheQuestionIsRefused) {
  WriteFile(Path("src.json"), "[\"source\"]");
  const ContentWork::ExportPrepare cases[] = {
      Prepare(Path("dest.json"), "[2]", false, Path("src.json")),
      Prepare(Path("new.json"), "[2]", false, Path("src.json")),
  };
  for (const ContentWork::ExportPrepare& r : cases) {
    WriteFile(Path("dest.json"), "[\"old\"]");
    JSONSourceEditTask task;
    ContentWork::ExportPrepareResult prepared;
    task.Writer().PrepareDestination(r, prepared);
    ASSERT_TRUE(prepared.snapshot) << r.destination.toStdString();
    QFile::remove(r.destination);
    ASSERT_TRUE(QFile::link(Path("src.json"), r.destination));
    ContentWork::ExportResult result;
    task.Writer().WriteSource(ContentWork::Export{r, *prepared.snapshot}, result);
    EXPECT_EQ(result.saved, false);
    EXPECT_EQ(result.error, QStringLiteral("Choose another filename to keep the source document intact."));
    EXPECT_EQ(ReadFile(Path("src.json")), QByteArray("[\"source\"]"));
    EXPECT_EQ(QFileInfo(r.destination).symLinkTarget(), Path("src.json"));
    QFile::remove(r.destination);
  }
}

TEST_F(SaveFixture, ChangedAfterTheSnapshotIsNotWritten) {
  WriteFile(Path("dest.json"), "[1]");
  JSONSourceEditTask task;
  ContentWork::ExportPrepare r = Prepare(Path("dest.json"), "[2]");
  ContentWork::ExportPrepareResult prepared;
  task.Writer().PrepareDestination(r, prepared);
  ASSERT_TRUE(prepared.snapshot);
  WriteFile(Path("dest.json"), "[3]");  // while the Replace question is open
  ContentWork::ExportResult result;
  task.Writer().WriteSource(ContentWork::Export{r, *prepared.snapshot}, result);
  EXPECT_EQ(result.error, QStringLiteral("The destination changed before writing. Check the file and try again."));
  EXPECT_EQ(ReadFile(Path("dest.json")), QByteArray("[3]"));
  EXPECT_EQ(Entries(), QStringList{"dest.json"});

  // A file that appears where none was must not be replaced either.
  ContentWork::ExportPrepare fresh = Prepare(Path("new.json"), "[2]");
  ContentWork::ExportPrepareResult none;
  task.Writer().PrepareDestination(fresh, none);
  ASSERT_TRUE(none.snapshot);
  WriteFile(Path("new.json"), "[other]");
  ContentWork::ExportResult refused;
  task.Writer().WriteSource(ContentWork::Export{fresh, *none.snapshot}, refused);
  EXPECT_EQ(refused.saved, false);
  EXPECT_EQ(ReadFile(Path("new.json")), QByteArray("[other]"));
}

TEST_F(SaveFixture, CancelledWriteEndsQuietly) {
  WriteFile(Path("dest.json"), "[1]");
  SteppedTask task;
  task.onStep = [&](const char*) { task.Cancel(); };
  const ContentWork::ExportResult result = Save(task, Prepare(Path("dest.json"), QByteArray(200000, ' ') + "[]"));
  EXPECT_EQ(result.saved, false);
  EXPECT_EQ(result.error, QString());
  EXPECT_EQ(task.written, 1);
  EXPECT_EQ(ReadFile(Path("dest.json")), QByteArray("[1]"));
  EXPECT_EQ(Entries(), QStringList{"dest.json"});
}

TEST_F(SaveFixture, DraftAndFormattingChooseTheBytesWritten) {
  JSONSourceEditTask task;
  ContentWork::ExportPrepare r = Prepare(Path("draft.json"), "[]");
  r.draft = ContentWork::Draft{QStringLiteral("[1,\n2]"), QStringLiteral("\r\n")};
  r.saveDocument = true;
  const ContentWork::ExportResult drafted = Save(task, r);
  ASSERT_EQ(drafted.error, QString());
  EXPECT_EQ(ReadFile(Path("draft.json")), QByteArray("[1,\r\n2]"));
  ASSERT_TRUE(drafted.file);
  EXPECT_EQ(drafted.file->Hex(), Sha256("[1,\r\n2]"));

  ContentWork::ExportPrepare broken = Prepare(Path("out.xml"), "<a><b></a>");
  broken.formatXML = true;
  XMLSourceEditTask xml;
  const ContentWork::ExportResult refused = Save(xml, broken);
  EXPECT_FALSE(refused.error.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Path("out.xml")));

  ContentWork::ExportPrepare format = Prepare(Path("out.xml"), "<a><b>t</b></a>");
  format.formatXML = true;
  const ContentWork::ExportResult formatted = Save(xml, format);
  ASSERT_EQ(formatted.error, QString());
  EXPECT_TRUE(ReadFile(Path("out.xml")).contains("\n  <b>t</b>\n"));
}

// A formatted export re-indents and changes nothing else: the document type stays as written,
// so its entities and defaults still apply, every node outside the document element has a line
// of its own, and the text ends with a line end.
TEST_F(SaveFixture, FormattedXMLKeepsTheDocument) {
  const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  struct Case {
    const char* source;
    const char* formatted;  // after the declaration
  };
  const Case cases[] = {
      {"<r><a x=\"1\"><b>t</b></a><!--c--></r>", "<r>\n  <a x=\"1\">\n    <b>t</b>\n  </a>\n  <!--c-->\n</r>\n"},
      {"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"ent\">]><r><a>&e;</a></r>",
       "<!DOCTYPE r [<!ENTITY e \"ent\">]>\n<r>\n  <a>&e;</a>\n</r>\n"},
      {"<!DOCTYPE r [\n  <!ATTLIST r d CDATA \"dv\">\n]>\n<r><a/></r>",
       "<!DOCTYPE r [\n  <!ATTLIST r d CDATA \"dv\">\n]>\n<r>\n  <a/>\n</r>\n"},
      {"<!-- ] > --><!DOCTYPE r [<!-- ] > \" --><?p ]>?><!ENTITY e 'a]>b'>]><r x=\"&e;\"/>",
       "<!-- ] > -->\n<!DOCTYPE r [<!-- ] > \" --><?p ]>?><!ENTITY e 'a]>b'>]>\n<r x=\"&e;\"/>\n"},
      {"<?pi x?><!-- c --><r><a/></r><!-- after -->", "<?pi x?>\n<!-- c -->\n<r>\n  <a/>\n</r>\n<!-- after -->\n"},
      {"<p:r xmlns:p=\"urn:p\"><p:a>\xC3\xA9 &amp; &lt;</p:a></p:r>",
       "<p:r xmlns:p=\"urn:p\">\n  <p:a>\xC3\xA9 &amp; &lt;</p:a>\n</p:r>\n"},
      {"<r>\n  <a>mixed <b>t</b> text</a>\n</r>", "<r>\n  <a>mixed <b>t</b> text</a>\n</r>\n"},
      {"<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" xml:lang=\"en\"><a><p:b p:x=\"1\"/></a></r>",
       "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" xml:lang=\"en\">\n  <a>\n    <p:b p:x=\"1\"/>\n  </a>\n</r>\n"},
      {"<!DOCTYPE r SYSTEM \"r.dtd\"><r><a>&ext;</a></r>", "<!DOCTYPE r SYSTEM \"r.dtd\">\n<r>\n  <a>&ext;</a>\n</r>\n"},
  };
  XMLSourceEditTask task;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    QFile::remove(Path("out.xml"));
    ContentWork::ExportPrepare r = Prepare(Path("out.xml"), c.source);
    r.formatXML = true;
    const ContentWork::ExportResult result = Save(task, r);
    ASSERT_EQ(result.error, QString());
    EXPECT_EQ(ReadFile(Path("out.xml")), declaration + c.formatted);
  }
}

// Indenting inside an element that keeps its white space would change its text: the export is
// refused and nothing is written.
TEST_F(SaveFixture, FormattedXMLThatWouldChangeTheTextIsRefused) {
  XMLSourceEditTask task;
  ContentWork::ExportPrepare r = Prepare(Path("out.xml"), "<r xml:space=\"preserve\"><a/><b/></r>");
  r.formatXML = true;
  const ContentWork::ExportResult result = Save(task, r);
  EXPECT_EQ(result.error, QStringLiteral("The formatted XML would not hold the same elements, attributes and text as "
                                         "the document, so nothing was written."));
  EXPECT_EQ(result.saved, false);
  EXPECT_FALSE(QFileInfo::exists(Path("out.xml")));
  EXPECT_EQ(Entries(), QStringList());
}

// The signature is taken while the chunks are written; it must be the digest of the whole
// document, over chunk and writeback-span boundaries alike.
TEST_F(SaveFixture, ReportedSignatureIsTheDigestOfTheWrittenFile) {
  JSONSourceEditTask task;
  for (qint64 size : {qint64(0), qint64(1), qint64(65535), qint64(65536), qint64(65537),
                      SourceWriter::kWritebackSpan + 3}) {
    QByteArray bytes(size, 'p');
    for (qint64 i = 0; i < size; i += 4093) bytes[i] = char('a' + i % 26);
    ContentWork::ExportPrepare r = Prepare(Path("signed.json"), bytes);
    r.saveDocument = true;
    const ContentWork::ExportResult result = Save(task, r);
    ASSERT_EQ(result.error, QString()) << size;
    EXPECT_EQ(ReadFile(Path("signed.json")), bytes);
    ASSERT_TRUE(result.file) << size;
    EXPECT_EQ(result.file->Hex(), Sha256(bytes)) << size;
    EXPECT_EQ(task.Writer().Signature(Path("signed.json")), Sha256(bytes)) << size;
  }
}

// Bytes that reach the staging file other than written, in the same file (so every identity
// check still passes), are caught by reading the file back; nothing is published.
// A file size limit below the bytes: the write is refused (not the process killed) and the save
// says what the system said, the document's save and an export alike, leaving the file as it was.
TEST_F(SaveFixture, ASaveThatCannotWriteItsStagingFileSaysWhatTheSystemSaid) {
  rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  for (const bool document : {true, false}) {
    WriteFile(Path("dest.json"), "[\"old\"]");
    JSONSourceEditTask task;
    ContentWork::ExportPrepare r = Prepare(Path("dest.json"), QByteArray(300000, 'n'));
    r.saveDocument = document;
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const ContentWork::ExportResult result = Save(task, r);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(result.error, QString::fromLocal8Bit(std::strerror(EFBIG))) << document;
    EXPECT_EQ(result.saved, false) << document;
    EXPECT_FALSE(result.file) << document;
    EXPECT_EQ(ReadFile(Path("dest.json")), QByteArray("[\"old\"]")) << document;
    EXPECT_EQ(Entries(), QStringList{"dest.json"}) << document;
  }
}

TEST_F(SaveFixture, ACorruptedStagingFileIsNeverPublished) {
  struct Corruption {
    const char* label;
    qint64 offset;  // where a byte is flipped; -1 cuts the file short instead
    const char* message;
  };
  const qsizetype size = 3 * 65536 + 100;
  for (const Corruption c : {Corruption{"first byte", 0, "The source export could not be verified."},
                             Corruption{"in the last chunk", size - 1, "The source export could not be verified."},
                             Corruption{"cut short", -1, "The source export was incomplete."}}) {
    WriteFile(Path("dest.json"), "[\"old\"]");
    SteppedTask task;
    bool corrupted = false;
    task.onStep = [&](const char* step) {
      if (std::string(step) != "written-chunk" || task.written != 4 || corrupted) return;
      corrupted = true;
      const QByteArray staging = QFile::encodeName(StagingFile());
      const int fd = ::open(staging.constData(), O_RDWR);
      ASSERT_GE(fd, 0);
      if (c.offset >= 0) {
        char byte = 0;
        ASSERT_EQ(::pread(fd, &byte, 1, c.offset), 1);
        byte ^= 0x20;
        ASSERT_EQ(::pwrite(fd, &byte, 1, c.offset), 1);
      } else {
        ASSERT_EQ(::ftruncate(fd, size - 1), 0);
      }
      ::close(fd);
    };
    ContentWork::ExportPrepare r = Prepare(Path("dest.json"), QByteArray(size, 'q'));
    r.saveDocument = true;
    const ContentWork::ExportResult result = Save(task, r);
    EXPECT_TRUE(corrupted) << c.label;
    EXPECT_EQ(result.error, QString::fromUtf8(c.message)) << c.label;
    EXPECT_EQ(result.saved, false) << c.label;
    EXPECT_FALSE(result.file) << c.label;
    EXPECT_EQ(ReadFile(Path("dest.json")), QByteArray("[\"old\"]")) << c.label;
    EXPECT_EQ(Entries(), QStringList{"dest.json"}) << c.label;
  }
}

}  // namespace
