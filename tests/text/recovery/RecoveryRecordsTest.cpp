// Reading, scanning, writing and deleting record files through the worker.

#include "RecoveryTestSupport.h"
#include "core/RuntimeException.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sys/file.h>

using namespace RecoveryTest;

namespace {

// Reported when the record on disk does not match the request's Expected at the start of a write.
// The next message is for a change found later, at the recheck made once the write is under way.
const QString kChangedBefore = QStringLiteral("A recovery record changed before updating. The previous record was preserved.");
const QString kChangedDuring = QStringLiteral("A recovery record changed during the snapshot. The previous record was preserved.");
const QString kDiscardChanged = QStringLiteral("The recovery record changed before discarding. It was preserved.");

// Makes a valid record file without the worker. QJsonObject sorts its keys, so the bytes differ in
// order from what the worker writes; use it where the content matters and not the exact bytes.
QByteArray RecordJSON(const QByteArray& utf8, const QString& id = kID) {
  const Dictionary r = ValidRecordFor(utf8, id);
  QJsonObject object;
  for (qsizetype i = 0; i < r.Count(); ++i) object.insert(r.Key(i), QJsonValue::fromVariant(r.ValueAt(i)));
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Reads through the worker. Leaving out expected means the caller knows of no record, and one
// found on disk is then refused as changed.
ReadResult ReadBack(const Store& store, const QString& id, const std::optional<Dictionary>& expected = std::nullopt) {
  Read read;
  read.ID = id;
  read.Expected = expected;
  return RunStep(store.Request(read));
}

// Without expected the request says that no record should be there, so an existing file is kept
// and reported as changed.
Delete Removal(const QString& id, const std::optional<Dictionary>& expected = std::nullopt) {
  Delete removal;
  removal.ID = id;
  removal.Expected = expected;
  return removal;
}

}  // namespace

// Follows one record through its states: created without Expected, replaced with the matching
// entry, then refused for an outdated entry, a missing entry and an entry whose file is gone.
TEST(RecoveryWrite, NewReplaceAndStaleExpected) {
  Store store;
  const Dictionary first = WriteThrough(store, Snapshot(QStringLiteral("first")));
  // A write returns the catalog entry and not the whole record. Later requests pass this entry
  // back as Expected.
  ASSERT_EQ(first.Count(), 8);
  // Fingerprint is the hash of the whole file, not of the document's text. FileIdentity tells a
  // file from a copy with equal bytes, so a match needs both.
  EXPECT_EQ(first.Value("Fingerprint").toString(), PlatformSHA256::HexOf(ReadBytes(store.RecordPath())));
  EXPECT_EQ(first.Value("FileIdentity").toString(), TextRecoveryIO::SafeIdentity(store.RecordPath(), false, false));

  // The file is compact UTF-8 JSON of the fourteen keys.
  const QByteArray bytes = ReadBytes(store.RecordPath());
  // Line breaks of a document are hidden inside its Base64, so a raw newline here could only come
  // from indented JSON.
  EXPECT_FALSE(bytes.contains('\n'));
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  const QJsonObject object = QJsonDocument::fromJson(bytes).object();
  EXPECT_EQ(object.size(), 14);
  EXPECT_EQ(object.value("Version").toInt(), 1);
  EXPECT_EQ(QByteArray::fromBase64(object.value("Text").toString().toLatin1()), QByteArray("first"));

  // The entry from the first write matches the disk, so the replacement goes through. From here
  // on, first is outdated.
  const Dictionary second = WriteThrough(store, Snapshot(QStringLiteral("second"), kID, "4:0A:134217984:0"), first);
  EXPECT_NE(second.Value("Fingerprint"), first.Value("Fingerprint"));

  Write stale = Snapshot(QStringLiteral("third"));
  stale.Expected = first;
  const WriteResult refused = RunStep(store.Request(stale));
  EXPECT_EQ(ErrorOf(refused), kChangedBefore);
  // File means the record on disk stood in the way. Content, tested further down, means the
  // snapshot itself cannot be kept.
  EXPECT_EQ(refused.Refusal, WriteRefusal::File);
  EXPECT_FALSE(refused.Committed);
  // The refused write must leave the second record's bytes in place, not merely some readable
  // record.
  EXPECT_EQ(PlatformSHA256::HexOf(ReadBytes(store.RecordPath())), second.Value("Fingerprint").toString());

  // No Expected says the record is new. Finding one already there is a conflict, so it is not
  // overwritten.
  const WriteResult unexpected = RunStep(store.Request(Snapshot(QStringLiteral("x"))));
  EXPECT_EQ(ErrorOf(unexpected), kChangedBefore);

  // The reverse conflict: an entry is given but no file stands under that ID. The worker reports
  // it and does not create the record again.
  Write vanished = Snapshot(QStringLiteral("x"), kOtherID);
  vanished.Expected = first;
  EXPECT_EQ(ErrorOf(RunStep(store.Request(vanished))),
            QStringLiteral("A recovery record was moved or removed. Recovery has preserved your open text."));
  EXPECT_FALSE(Exists(store.RecordPath(kOtherID)));

  // The ID becomes the file name, and a lower-case one is refused before it can name a second file
  // for the same record.
  EXPECT_EQ(ErrorOf(RunStep(store.Request(Snapshot("x", kID.toLower())))),
            QStringLiteral("The recovery snapshot's path could not be verified."));
}

TEST(RecoveryWrite, ModeIs0600UnderUmaskAndOverAWiderFile) {
  Store store;
  // The umask belongs to the whole process, so it is put back below. With 022 a file created as
  // 0666 would come out as 0644, and the check for 0600 would fail.
  const mode_t old = ::umask(022);
  const Dictionary first = WriteThrough(store, Snapshot(QStringLiteral("a")));
  EXPECT_EQ(ModeOf(store.RecordPath()), mode_t(0600));
  ::chmod(Native(store.RecordPath()).constData(), 0644);
  // chmod changes no identity or bytes, so the catalog's entry still matches.
  WriteThrough(store, Snapshot(QStringLiteral("b"), kID, "5:0A:134217984:0"), first);
  ::umask(old);
  // The replacement has mode 0600 although the file it replaced had been widened to 0644, so the
  // old mode is not carried over.
  EXPECT_EQ(ModeOf(store.RecordPath()), mode_t(0600));
  // One name containing qrtext means that replacing the record left no second file of that kind
  // behind, hidden ones included.
  EXPECT_TRUE(QDir(store.Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .filter(QStringLiteral("qrtext")).size() == 1);
}

// Content that cannot be kept must be refused before the existing record is touched, so the user
// still has the last good copy.
TEST(RecoveryWrite, SizeAndContentRefusalsKeepTheOldRecord) {
  Store store;
  const Dictionary first = WriteThrough(store, Snapshot(QStringLiteral("kept")));
  const QByteArray before = ReadBytes(store.RecordPath());
  struct Case {
    const char* what;
    std::function<void(Write&)> change;
    QString error;
  };
  // The first two rows are one past a limit: kTextLimit + 1 characters of text and a title of 4097
  // bytes against 4096. The others break rules that the reader also applies, so the writer
  // produces nothing that could not be read back.
  const Case cases[] = {
      {"text over 64 MiB", [](Write& s) { s.Text = QString(int(TextRecoveryIO::kTextLimit) + 1, 'a'); },
       QStringLiteral("This document exceeds the 64 MB recovery limit. Save it to keep a copy of your edits.")},
      {"title the reader refuses", [](Write& s) { s.Title = QString(4097, 't'); },
       QStringLiteral("This document's settings cannot be kept in a recovery record. The previous recovery copy was preserved.")},
      {"relative source path", [](Write& s) { s.SourcePath = QStringLiteral("a.txt"); },
       QStringLiteral("This document's settings cannot be kept in a recovery record. The previous recovery copy was preserved.")},
      {"BOM with Mac Roman", [](Write& s) { s.Encoding = 0; s.BOM = true; },
       QStringLiteral("This document's settings cannot be kept in a recovery record. The previous recovery copy was preserved.")},
  };
  for (const Case& c : cases) {
    Write snapshot = Snapshot(QStringLiteral("new"), kID, "9:0A:134217984:0");
    c.change(snapshot);
    // Expected matches the disk, so the refusal must come from the content and not from an
    // outdated entry.
    snapshot.Expected = first;
    const WriteResult result = RunStep(store.Request(snapshot));
    EXPECT_EQ(ErrorOf(result), c.error) << c.what;
    // Content tells the caller that trying again with a refreshed entry will not help.
    EXPECT_EQ(result.Refusal, WriteRefusal::Content) << c.what;
    EXPECT_EQ(ReadBytes(store.RecordPath()), before) << c.what;
  }
  // The record stays readable.
  EXPECT_TRUE(ReadBack(store, kID, first).Record.has_value());
}

// The limit is inclusive. Each 'a' is one byte, so the character count equals the byte count. 64
// MiB of text grows to about 85.3 MiB in Base64, which still fits the 96 MiB record limit.
TEST(RecoveryWrite, TextAtTheLimitIsWritten) {
  Store store;
  const Dictionary written = WriteThrough(store, Snapshot(QString(int(TextRecoveryIO::kTextLimit), 'a')));
  EXPECT_EQ(written.Value("TextBytes").toLongLong(), TextRecoveryIO::kTextLimit);
}

TEST(RecoveryWrite, ChangesBetweenStepsAreCaught) {
  // A row names the worker step at which change runs, as another process might act there. With
  // hasOld a record is written first and passed as Expected.
  struct Case {
    const char* what;
    const char* step;
    std::function<void(const Store&)> change;
    bool hasOld;
    QString error;
  };
  const Case cases[] = {
      {"old record edited", "recovery.write.before-recheck",
       [](const Store& s) { WriteBytes(s.RecordPath(), RecordJSON("edited")); }, true, kChangedDuring},
      {"old record replaced by a copy", "recovery.write.before-recheck",
       [](const Store& s) {
         // The bytes are read before the unlink and written to a new file. The hash stays the
         // same, so the change shows in the file's identity alone.
         const QByteArray b = ReadBytes(s.RecordPath());
         ::unlink(Native(s.RecordPath()).constData());
         WriteBytes(s.RecordPath(), b);
       },
       true, kChangedDuring},
      {"old record removed", "recovery.write.before-recheck",
       [](const Store& s) { ::unlink(Native(s.RecordPath()).constData()); }, true,
       QStringLiteral("A recovery record is missing, inaccessible, or not a safe regular file.")},
      {"old record made a link", "recovery.write.before-recheck",
       [](const Store& s) {
         ::rename(Native(s.RecordPath()).constData(), Native(s.Root() + "/elsewhere").constData());
         ::symlink("elsewhere", Native(s.RecordPath()).constData());
       },
       true, QStringLiteral("A recovery record is missing, inaccessible, or not a safe regular file.")},
      {"record appeared", "recovery.write.before-recheck",
       [](const Store& s) { WriteBytes(s.RecordPath(), "other"); }, false, kChangedDuring},
      {"link appeared", "recovery.write.before-recheck",
       [](const Store& s) { ::symlink("/nonexistent", Native(s.RecordPath()).constData()); }, false, kChangedDuring},
      {"store moved before publish", "recovery.write.before-publish",
       [](const Store& s) {
         ::rename(Native(s.Root()).constData(), Native(s.AppRoot + "/moved").constData());
         ::mkdir(Native(s.Root()).constData(), 0700);
       },
       false, QStringLiteral("The recovery snapshot could not be completed. The previous recovery copy was preserved.")},
  };
  for (const Case& c : cases) {
    Store store;
    // Stays empty for rows without an old record, which makes the write one that expects no file.
    std::optional<Dictionary> expected;
    if (c.hasOld) expected = WriteThrough(store, Snapshot(QStringLiteral("old")));
    QByteArray afterChange;
    WriteResult result;
    {
      // The hook runs inside the write, between two of its steps. The braces end its life before
      // the checks, which look at the store themselves.
      Seam seam(c.step, [&] {
        c.change(store);
        // Recorded inside the hook, right after the change, to know exactly what the other process
        // left. The marker stands for no file, as distinct from an empty one.
        afterChange = Exists(store.RecordPath()) ? ReadBytes(store.RecordPath()) : QByteArray("<none>");
      });
      Write snapshot = Snapshot(QStringLiteral("new"), kID, "7:0A:134217984:0");
      snapshot.Expected = expected;
      result = RunStep(store.Request(snapshot));
    }
    EXPECT_EQ(ErrorOf(result), c.error) << c.what;
    EXPECT_FALSE(result.Committed) << c.what;
    // What the other process left stays exactly as it left it.
    const QByteArray now = Exists(store.RecordPath()) ? ReadBytes(store.RecordPath()) : QByteArray("<none>");
    // Nothing may be overwritten or restored. In the row that moves the store, an empty folder
    // takes its place, so both sides are the marker: the snapshot must not land in the new folder.
    EXPECT_EQ(now, afterChange) << c.what;
    // The reason is checked for the rows that report a change during the snapshot; the other
    // messages cover different failures.
    if (c.error == kChangedDuring) {
      EXPECT_EQ(result.Refusal, WriteRefusal::File) << c.what;
    }
    // No work folder or staging file is left in the store.
    for (const QString& name : QDir(store.Root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      EXPECT_TRUE(name == ".recovery.lock" || name.endsWith(".qrtext") || name == "elsewhere") << c.what << ": " << name.toStdString();
  }
}

// A record is flushed once, by its publish: the writer's own flush is never asked for, so one that
// would fail does not fail the snapshot.
TEST(RecoveryWrite, TheRecordIsFlushedByItsPublishAlone) {
  Store store;
  // From here a flush through this call is refused. A writer that asked for one of its own would
  // fail and leave Committed false.
  SaveTestSeam::RefuseCall(QStringLiteral("fsync"), true);
  const WriteResult result = RunStep(store.Request(Snapshot(QStringLiteral("flushed once"))));
  // Switched off before the first check, since the setting outlives the request and would
  // otherwise reach later tests.
  SaveTestSeam::RefuseCall(QStringLiteral("fsync"), false);
  EXPECT_TRUE(result.Committed) << ErrorOf(result).toStdString();
  EXPECT_FALSE(result.Error);
  EXPECT_TRUE(Exists(store.RecordPath()));
}

// A token cancelled before the request runs stops the write at the start. Cancelling is reported
// on its own and not as an error, so a caller must look at Cancelled as well as Error.
TEST(RecoveryWrite, CancelledBeforeStartWritesNothing) {
  Store store;
  const TextIOCancelTokenRef token = TextFileIO::NewToken();
  TextFileIO::Cancel(token);
  Write snapshot = Snapshot(QStringLiteral("x"));
  snapshot.Token = token;
  const WriteResult result = RunStep(store.Request(snapshot));
  EXPECT_TRUE(result.Cancelled);
  EXPECT_FALSE(result.Error);
  EXPECT_FALSE(result.Committed);
  EXPECT_FALSE(Exists(store.RecordPath()));
}

TEST(RecoveryRead, RecordAndExpectedState) {
  Store store;
  const Dictionary meta = WriteThrough(store, Snapshot(QStringLiteral("caf\u00e9")));
  const ReadResult read = ReadBack(store, kID, meta);
  // Stops the test here if nothing was read, because the next line dereferences the record.
  ASSERT_TRUE(read.Record) << ErrorOf(read).toStdString();
  const Dictionary& record = *read.Record;
  EXPECT_EQ(record.Value("DecodedText").toString(), QStringLiteral("caf\u00e9"));
  // Metadata reduces a read record to the eight entries that a write also returns, leaving out the
  // bulky Text.
  EXPECT_EQ(TextRecoveryIO::Metadata(record).Count(), 8);
  EXPECT_FALSE(TextRecoveryIO::Metadata(record).HasKey("Text"));

  const QString changed = QStringLiteral("This recovery record changed. Open Recover again to refresh the list.");
  // The record is there and valid, but the request carries no entry for it, so the read is
  // refused.
  EXPECT_EQ(ErrorOf(ReadBack(store, kID)), changed);
  // A byte-identical copy under the same name is another file.
  const QByteArray bytes = ReadBytes(store.RecordPath());
  ::unlink(Native(store.RecordPath()).constData());
  WriteBytes(store.RecordPath(), bytes);
  // The copy has the same Fingerprint as meta. The refusal shows that FileIdentity is compared
  // too.
  EXPECT_EQ(ErrorOf(ReadBack(store, kID, meta)), changed);
}

// Calls ReadRecord directly, without a catalog entry, to test what it accepts from the file
// itself.
TEST(RecoveryRead, RecordFileStates) {
  struct Case {
    const char* what;
    std::function<void(const QString& path)> make;
    QString error;  // empty: read
  };
  const QString unsafe = QStringLiteral("A recovery record is missing, inaccessible, or not a safe regular file.");
  const QString damaged = QStringLiteral("A recovery record has an unknown or damaged format. It was preserved.");
  // The sized rows are files of zero bytes. At exactly kRecordLimit the size is accepted and
  // parsing fails, while one byte more is refused for its size. The duplicate row inserts a second
  // Title right after the opening brace. A link is refused even when its target is a valid record,
  // and so is a file with two names, since either could be changed from elsewhere.
  const Case cases[] = {
      {"valid", [](const QString& p) { WriteBytes(p, RecordJSON("ok")); }, QString()},
      {"exactly 96 MiB of junk",
       [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly); f.resize(TextRecoveryIO::kRecordLimit); },
       QStringLiteral("The recovery record is not valid JSON: ")},
      {"one byte over 96 MiB",
       [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly); f.resize(TextRecoveryIO::kRecordLimit + 1); },
       QStringLiteral("This recovery record exceeds the 96 MB limit and was preserved.")},
      {"array", [](const QString& p) { WriteBytes(p, "[1,2]"); }, damaged},
      {"duplicate key", [](const QString& p) { QByteArray j = RecordJSON("ok"); j.insert(1, "\"Title\":\"x\","); WriteBytes(p, j); }, damaged},
      {"ID of another file", [](const QString& p) { WriteBytes(p, RecordJSON("ok", kOtherID)); }, damaged},
      {"not UTF-8", [](const QString& p) { WriteBytes(p, "{\"a\":\"\xFF\"}"); },
       QStringLiteral("A recovery record contains invalid text. It was preserved.")},
      {"a FIFO", [](const QString& p) { ::mkfifo(Native(p).constData(), 0600); }, unsafe},
      {"a link to a valid record",
       [](const QString& p) { WriteBytes(p + ".real", RecordJSON("ok")); ::symlink(Native(p + ".real").constData(), Native(p).constData()); },
       unsafe},
      {"two links",
       [](const QString& p) { WriteBytes(p, RecordJSON("ok")); ::link(Native(p).constData(), Native(p + ".2").constData()); },
       unsafe},
      {"missing", [](const QString&) {}, unsafe},
  };
  for (const Case& c : cases) {
    Store store;
    c.make(store.RecordPath());
    // Starts false, so the valid row passes only if ReadRecord sets it.
    bool ok = false;
    QString error;
    // ReadRecord reports a bad file by throwing. The message is kept so that the checks below can
    // name the row.
    try {
      TextRecoveryIO::ReadRecord(store.Request(), kID, ok);
    } catch (const RuntimeException& e) {
      error = e.Message();
    }
    if (c.error.isEmpty()) {
      EXPECT_TRUE(ok) << c.what << ": " << error.toStdString();
    } else {
      // Compares the beginning only, because the JSON message goes on with the parser's own detail
      // after the colon.
      EXPECT_TRUE(error.startsWith(c.error)) << c.what << ": " << error.toStdString();
    }
    // Reading never removes or changes what it found.
    EXPECT_EQ(Exists(store.RecordPath()), std::string(c.what) != "missing") << c.what;
  }
  Store truncated;
  // Twenty bytes end inside the object, so this is a file cut off in the middle of a write. It
  // must throw and not return part of a record.
  WriteBytes(truncated.RecordPath(), RecordJSON("ok").left(20));
  bool ok = true;
  EXPECT_THROW(TextRecoveryIO::ReadRecord(truncated.Request(), kID, ok), RuntimeException);
}

TEST(RecoveryRead, RecordReplacedWhileReading) {
  Store store;
  WriteBytes(store.RecordPath(), RecordJSON("ok"));
  // Swaps the file after its bytes have been read. The new one has equal content, so the reader
  // can notice only by checking the file's identity again.
  Seam seam("recovery.read.after-bytes", [&] {
    ::unlink(Native(store.RecordPath()).constData());
    WriteBytes(store.RecordPath(), RecordJSON("ok"));
  });
  bool ok = false;
  try {
    TextRecoveryIO::ReadRecord(store.Request(), kID, ok);
    // Reached only when ReadRecord returns normally, which would mean the swap went unnoticed.
    ADD_FAILURE() << "read a replaced record";
  } catch (const RuntimeException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("A recovery record changed while reading."));
  }
}

TEST(RecoveryScan, ListsRecordsAndCountsIssues) {
  Store store;
  const ScanResult empty = RunStep(store.Request());
  // An empty store gives an empty list. A missing list means something else: the scan was
  // cancelled.
  ASSERT_TRUE(empty.Records);
  EXPECT_EQ(empty.Records->size(), 0);
  EXPECT_EQ(empty.Issues, 0);

  WriteThrough(store, Snapshot(QStringLiteral("a")));
  WriteThrough(store, Snapshot(QStringLiteral("b"), kOtherID));
  const QString root = store.Root();
  // Skipped without a word: not named like a record.
  WriteBytes(root + "/" + kID.toLower().replace('0', 'f') + ".qrtext", "junk");
  // The names here differ from a record's by the case of the extension or by one character, 31 or
  // 33 against 32. Such files belong to someone else and do not count as issues.
  WriteBytes(root + "/" + QString(32, 'A') + ".QRTEXT", "junk");
  WriteBytes(root + "/" + QString(31, 'A') + ".qrtext", "junk");
  WriteBytes(root + "/" + QString(33, 'A') + ".qrtext", "junk");
  // Issues, each left in place: damaged, a FIFO, a link.
  WriteBytes(root + "/" + QString(32, 'B') + ".qrtext", "{\"truncated");
  // Opening a FIFO for reading normally waits for a writer, and none comes here. A scan that did
  // so would hang instead of counting an issue.
  ASSERT_EQ(::mkfifo(Native(root + "/" + QString(32, 'C') + ".qrtext").constData(), 0600), 0);
  // The target is a good record, yet the link counts as an issue and does not list that record
  // twice.
  ASSERT_EQ(::symlink(Native(store.RecordPath()).constData(), Native(root + "/" + QString(32, 'D') + ".qrtext").constData()), 0);

  const ScanResult scan = RunStep(store.Request());
  ASSERT_TRUE(scan.Records);
  EXPECT_EQ(scan.Records->size(), 2);
  // The damaged file, the FIFO and the link make three; the misnamed files add nothing. Issues
  // leave Error empty, and the two good records are still listed.
  EXPECT_EQ(scan.Issues, 3);
  EXPECT_FALSE(scan.Error);
  EXPECT_TRUE(Exists(root + "/" + QString(32, 'B') + ".qrtext"));
  EXPECT_TRUE(Exists(root + "/" + QString(32, 'C') + ".qrtext"));
}

// A crash between a save and the removal of its record leaves a record whose text the file
// already holds: the scan sets it apart, so it is not offered as unsaved. Only the exact bytes a
// save in the record's format would write count.
TEST(RecoveryScan, RecordOfTextItsFileHoldsIsSetApart) {
  // The first fields describe the record, file holds what is on disk at its path, and saved tells
  // whether the scan should set the record apart.
  struct Case {
    const char* name;
    QString text;
    const char* lineEnding;
    qint64 encoding;
    bool bom;
    std::optional<QByteArray> file;  // none: no file at the record's path
    bool saved;
  };
  const QString eAcute = QStringLiteral("caf\u00e9\nline\n");
  // The text uses LF in memory and is converted as a save would do it. With CRLF its 11 UTF-8
  // bytes become 13, so a file still in LF does not match. The mark's literal is split in two
  // because the letters of "caf" are hex digits and would be read into the escape. The UTF-16 row
  // gives its length, 6, because its bytes contain NULs.
  const std::vector<Case> cases = {
      {"same bytes", eAcute, "LF", TextEncodingRegistry::kCodeUTF8, false, QByteArray("caf\xC3\xA9\nline\n"), true},
      {"one byte more", eAcute, "LF", TextEncodingRegistry::kCodeUTF8, false, QByteArray("caf\xC3\xA9\nline\n\n"), false},
      {"same length, other bytes", eAcute, "LF", TextEncodingRegistry::kCodeUTF8, false, QByteArray("caf\xC3\xA9\nLINE\n"), false},
      {"saved with CR LF", eAcute, "CRLF", TextEncodingRegistry::kCodeUTF8, false, QByteArray("caf\xC3\xA9\r\nline\r\n"), true},
      {"file still in LF", eAcute, "CRLF", TextEncodingRegistry::kCodeUTF8, false, QByteArray("caf\xC3\xA9\nline\n"), false},
      {"with its mark", eAcute, "LF", TextEncodingRegistry::kCodeUTF8, true, QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\nline\n"), true},
      {"mark missing", eAcute, "LF", TextEncodingRegistry::kCodeUTF8, true, QByteArray("caf\xC3\xA9\nline\n"), false},
      {"Latin 1", eAcute, "LF", TextEncodingRegistry::kCodeWindows1252, false, QByteArray("caf\xE9\nline\n"), true},
      {"UTF-16 LE", QStringLiteral("ab"), "LF", TextEncodingRegistry::kCodeUTF16LE, true, QByteArray("\xFF\xFE" "a\0b\0", 6), true},
      {"file deleted", eAcute, "LF", TextEncodingRegistry::kCodeUTF8, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store store;
    // The document lives in a scratch folder of its own, outside the store, as a user's file
    // would.
    const QString file = TestEnvironment::NewScratchFolder(QStringLiteral("saved")) + QStringLiteral("/notes.txt");
    if (c.file) WriteBytes(file, *c.file);
    Write snapshot = Snapshot(c.text);
    snapshot.SourcePath = file;
    // Any well-formed signature will do, since a path requires one. It is not the hash of the
    // file, and rows still count as saved, so the scan must compare the file's actual bytes.
    snapshot.LoadedSignature = QString(64, QLatin1Char('A'));
    snapshot.LineEnding = QString::fromLatin1(c.lineEnding);
    snapshot.Encoding = c.encoding;
    snapshot.BOM = c.bom;
    const Dictionary written = WriteThrough(store, snapshot);
    // An untitled record beside it is listed whatever the file holds.
    WriteThrough(store, Snapshot(c.text, kOtherID));

    const ScanResult scan = RunStep(store.Request());
    ASSERT_TRUE(scan.Records);
    QStringList listed;
    for (const Dictionary& entry : *scan.Records) listed.append(entry.Value("ID").toString());
    EXPECT_TRUE(listed.contains(kOtherID));
    // A record is in one list or the other: set apart when its file holds the text, listed as
    // unsaved otherwise.
    EXPECT_EQ(listed.contains(kID), !c.saved);
    ASSERT_EQ(scan.Saved.size(), c.saved ? 1 : 0);
    if (c.saved) {
      // The set-apart entry has the same hash and identity as the one the write returned, which is
      // what a delete needs as Expected.
      EXPECT_EQ(scan.Saved[0].Value("Fingerprint"), written.Value("Fingerprint"));
      EXPECT_EQ(scan.Saved[0].Value("FileIdentity"), written.Value("FileIdentity"));
    }
    // The scan itself removes nothing.
    EXPECT_TRUE(Exists(store.RecordPath()));
  }
}

TEST(RecoveryScan, CancelDuringTheThirdRecordWritesNothing) {
  Store store;
  for (char c : {'1', '2', '3', '4'}) WriteThrough(store, Snapshot(QStringLiteral("t"), QString(32, QLatin1Char(c))));
  const TextIOCancelTokenRef token = TextFileIO::NewToken();
  int reached = 0;
  // Counts the records the scan reaches and cancels at the third, while two are already done and
  // one is still to come.
  SaveTestSeam::Set([&](const QString& step) {
    if (step == QLatin1String("recovery.scan.record") && ++reached == 3) TextFileIO::Cancel(token);
  });
  Scan cancelled;
  cancelled.Token = token;
  const ScanResult scan = RunStep(store.Request(cancelled));
  SaveTestSeam::Set(nullptr);
  // A count of three shows that the fourth record was not started after the cancel.
  EXPECT_EQ(reached, 3);
  EXPECT_TRUE(scan.Cancelled);
  // The two records already read are dropped. A short list would look like a full scan of a
  // smaller store.
  EXPECT_FALSE(scan.Records);
  EXPECT_EQ(scan.Issues, 0);
}

TEST(RecoveryDelete, OnlyTheExpectedRecordGoes) {
  Store store;
  // No file and no Expected agree with each other, so the delete succeeds with nothing to do.
  EXPECT_TRUE(RunStep(store.Request(Removal(kID))).Deleted);

  const Dictionary meta = WriteThrough(store, Snapshot(QStringLiteral("a")));
  WriteThrough(store, Snapshot(QStringLiteral("b"), kOtherID));
  // The record exists but the request did not expect one. It is kept, since the caller may not
  // know what it holds.
  EXPECT_EQ(ErrorOf(RunStep(store.Request(Removal(kID)))), kDiscardChanged);
  EXPECT_TRUE(Exists(store.RecordPath()));

  const DeleteResult deleted = RunStep(store.Request(Removal(kID, meta)));
  EXPECT_TRUE(deleted.Deleted);
  EXPECT_FALSE(Exists(store.RecordPath()));
  // The other record shows that the removal is limited to the ID asked for.
  EXPECT_TRUE(Exists(store.RecordPath(kOtherID)));
}

TEST(RecoveryDelete, ChangesBeforeTheRemovalKeepTheFile) {
  struct Case {
    const char* what;
    std::function<void(const Store&)> change;
  };
  // Each change comes after the record has matched and just before its removal. A second link
  // leaves bytes and name alone but adds another name for the file. The last row leaves the record
  // untouched and opens the store's folder to the group, which is enough to stop the removal.
  const Case cases[] = {
      {"replaced by a copy",
       [](const Store& s) {
         const QByteArray b = ReadBytes(s.RecordPath());
         ::unlink(Native(s.RecordPath()).constData());
         WriteBytes(s.RecordPath(), b);
       }},
      {"re-linked", [](const Store& s) { ::link(Native(s.RecordPath()).constData(), Native(s.Root() + "/other").constData()); }},
      {"made a link",
       [](const Store& s) {
         ::rename(Native(s.RecordPath()).constData(), Native(s.Root() + "/real").constData());
         ::symlink("real", Native(s.RecordPath()).constData());
       }},
      {"store lost", [](const Store& s) { ::chmod(Native(s.Root()).constData(), 0750); }},
  };
  for (const Case& c : cases) {
    Store store;
    const Dictionary meta = WriteThrough(store, Snapshot(QStringLiteral("a")));
    Seam seam("recovery.delete.before-remove", [&] { c.change(store); });
    const DeleteResult result = RunStep(store.Request(Removal(kID, meta)));
    EXPECT_FALSE(result.Deleted) << c.what;
    EXPECT_EQ(ErrorOf(result), kDiscardChanged) << c.what;
    // In the row that turns the record into a link, the name now leads to the moved file, and both
    // must remain.
    EXPECT_TRUE(Exists(store.RecordPath())) << c.what;
  }
}

TEST(RecoveryDelete, CancelledAfterTheMatchLeavesTheFile) {
  Store store;
  const Dictionary meta = WriteThrough(store, Snapshot(QStringLiteral("a")));
  const TextIOCancelTokenRef token = TextFileIO::NewToken();
  // Uses the same step as the changes above, the last point at which a cancel can still keep the
  // file.
  Seam seam("recovery.delete.before-remove", [&] { TextFileIO::Cancel(token); });
  Delete removal = Removal(kID, meta);
  removal.Token = token;
  const DeleteResult result = RunStep(store.Request(removal));
  EXPECT_FALSE(result.Deleted);
  // Deleted false without an error means cancelled; a changed record would give false together
  // with a message.
  EXPECT_FALSE(result.Error);
  EXPECT_TRUE(Exists(store.RecordPath()));
}

TEST(RecoveryWorker, DispatchRules) {
  Store store;
  const TextIOCancelTokenRef token = TextFileIO::NewToken();
  TextFileIO::Cancel(token);
  Scan scan;
  scan.Token = token;
  // The number comes back in the result even when nothing ran, so the caller can match the answer
  // to its request.
  scan.Generation = 7;
  const ScanResult cancelled = RunStep(store.Request(scan));
  // Nothing ran: no records, no error, the store not looked at.
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_FALSE(cancelled.Records);
  EXPECT_FALSE(cancelled.Error);
  EXPECT_FALSE(cancelled.StoreLost);
  EXPECT_EQ(cancelled.Generation, 7);

  // With no file and no Expected, a read fails because the record is missing, unlike a delete,
  // which succeeds. Once the file exists, the same request reports a change instead.
  EXPECT_EQ(ErrorOf(ReadBack(store, kID)), QStringLiteral("A recovery record is missing, inaccessible, or not a safe regular file."));
  WriteThrough(store, Snapshot("x"));
  EXPECT_EQ(ErrorOf(ReadBack(store, kID)), QStringLiteral("This recovery record changed. Open Recover again to refresh the list."));

  // A null token counts as cancelled.
  Scan noToken = store.Request();
  noToken.Token.reset();
  // A request without a token does not run, so a caller has to supply one even if it does not plan
  // to cancel.
  EXPECT_TRUE(RunStep(noToken).Cancelled);
}
