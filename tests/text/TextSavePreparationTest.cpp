/*
 * Checks the step that readies a save: it turns text into the exact bytes to write and measures
 * the target, and the tests compare both with fixed expectations. A table covers encodings, marks
 * and line endings on a target that does not exist yet. A fixture then puts real files into
 * different states to see when the result reports a conflict or the replacement of another file.
 * These call `PrepareSave` directly with a result they own, while the kernel file test goes
 * through `Work`, and there the write step has to refuse by itself.
 */
#include "TextTestSupport.h"
#include "common/KilledSaveLeftovers.h"
#include "common/TestEnvironment.h"
#include "text/TextEncodingRegistry.h"
#include "files/KernelFileSystem.h"
#include "text/TextFileIO.h"

#include <QDir>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace TextTestSupport;
using namespace TextEncodingRegistry;

namespace {

const char* const kCannotHold =
    "Some characters cannot be saved in this encoding. Choose UTF-8 in Settings and save again.";

struct BytesCase {
  const char* name;
  QString text;
  const char* lineEnding;
  qint64 code;
  bool bom;
  QByteArray output;  // empty with refused set: the encoding cannot hold the text
  bool refused = false;
};

// GoogleTest prints a parameter with this operator when a case fails. It has to stay in the
// namespace of `BytesCase` to be found; otherwise the raw bytes of the struct are printed.
std::ostream& operator<<(std::ostream& os, const BytesCase& c) { return os << c.name; }

class SaveBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(SaveBytes, Table) {
  const BytesCase& c = GetParam();
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("prepare"));
  TextIO::PrepareSave request;
  // Nothing exists at this path in the new folder, so the target cannot raise a flag and only the
  // conversion decides the result.
  request.File = folder + QStringLiteral("/new.txt");
  request.Text = c.text;
  request.LineEnding = QString::fromLatin1(c.lineEnding);
  request.EncodingCode = c.code;
  request.BOM = c.bom;
  request.LoadedSignature = QString();
  TextIO::PrepareSaveResult result;
  TextFileIO::PrepareSave(request, TextFileIO::NewToken(), result);
  if (c.refused) {
    EXPECT_EQ(result.Error, QString::fromLatin1(kCannotHold));
    // A refusal leaves everything but `Error` untouched, so a caller cannot pick up partly
    // converted output.
    EXPECT_TRUE(result.Output.isNull() && result.OutputSignature.isNull() && !result.Before.File.Exists() &&
                !result.Conflict && !result.ReplaceTarget);
    return;
  }
  EXPECT_FALSE(result.Error.has_value()) << result.Error->toStdString();
  EXPECT_EQ(result.Output, c.output);
  // The signature covers the bytes as they will be on disk, with mark and converted line endings,
  // not the text in memory.
  EXPECT_EQ(result.OutputSignature, TextFileIO::SignatureOf(c.output));
}

// One character outside the 16-bit range, held as the two units D83D and DE00. With the low byte
// first that gives 3d d8 00 de, as the UTF-16 LE row expects.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");

// In the first row "a\nb" becomes ff fe (mark), 61 00, 0d 00 0a 00 (CRLF) and 62 00. A CRLF in the
// text counts as one break, so "a\r\nb\rc\nd\r" has four, not five. A mark is written only in the
// Unicode encodings; the Windows-1252 and Mac Roman rows ask for one and get none. The unknown
// code 999 falls back to UTF-8 and an empty line ending to LF. U+0080 is refused in Windows-1252,
// where byte 80 stands for the euro sign.
INSTANTIATE_TEST_SUITE_P(
    Bytes, SaveBytes,
    ::testing::Values(
        BytesCase{"Utf16LeMarkCrlf", QStringLiteral("a\nb"), "\r\n", kCodeUTF16LE, true,
                  Hex("fffe61000d000a006200")},
        BytesCase{"EmptyUtf8WithMark", QString(), "\n", kCodeUTF8, true, Hex("efbbbf")},
        BytesCase{"EmptyUtf8", QString(), "\n", kCodeUTF8, false, QByteArray()},
        BytesCase{"MixedEndingsToLf", QStringLiteral("a\r\nb\rc\nd\r"), "\n", kCodeUTF8, false,
                  QByteArray("a\nb\nc\nd\n")},
        BytesCase{"MixedEndingsToCrlf", QStringLiteral("a\r\nb\rc\n"), "\r\n", kCodeUTF8, false,
                  QByteArray("a\r\nb\r\nc\r\n")},
        BytesCase{"Utf16BeCrNoMark", QStringLiteral("a\nb\n"), "\r", kCodeUTF16BE, false,
                  Hex("0061000d0062000d")},
        BytesCase{"Utf16BeMark", QStringLiteral("a"), "\n", kCodeUTF16BE, true, Hex("feff0061")},
        BytesCase{"Windows1252IgnoresMark", QString::fromUtf8("caf\xC3\xA9\xE2\x82\xAC"), "\n", kCodeWindows1252,
                  true, Hex("636166e980")},
        BytesCase{"MacRoman", QString::fromUtf8("caf\xC3\xA9\n"), "\r", kCodeMacRoman, true, Hex("6361668e0d")},
        BytesCase{"UnknownCodeWritesUtf8", QString::fromUtf8("\xC3\xA9"), "\n", 999, false, Hex("c3a9")},
        BytesCase{"StrayEndingWrittenAsLf", QStringLiteral("a\nb"), "", kCodeUTF8, false, QByteArray("a\nb")},
        BytesCase{"EmojiInUtf16Le", kEmoji, "\n", kCodeUTF16LE, false, Hex("3dd800de")},
        BytesCase{"EmojiInWindows1252", kEmoji, "\n", kCodeWindows1252, false, {}, true},
        BytesCase{"EmojiInMacRoman", kEmoji, "\n", kCodeMacRoman, false, {}, true},
        BytesCase{"C1ControlNotInWindows1252", QString(QChar(0x0080)), "\n", kCodeWindows1252, false, {},
                  true},
        BytesCase{"LoneSurrogateInUtf8", QString(QChar(0xD800)), "\n", kCodeUTF8, false, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Which outside state of the target makes "Conflict" or "ReplaceTarget".
class SaveTargets : public ::testing::Test {
 protected:
  // Members are initialized in the order of declaration, so `folder` has to stay above the paths
  // built from it.
  QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("targets"));
  QString own = folder + QStringLiteral("/own.txt");
  QString other = folder + QStringLiteral("/other.txt");
  QString loaded;

  // Also called by hand between the cases of `Flags`, so it has to restore both files whatever the
  // case before did to them.
  void SetUp() override {
    WriteFile(own, QByteArray("loaded text\n"));
    WriteFile(other, QByteArray("someone else's\n"));
    // Taken right after the write, this stands for the signature an editor keeps from loading the
    // file.
    loaded = TextFileIO::Signature(own, TextFileIO::NewToken());
  }

  TextIO::PrepareSaveResult Prepare(const QString& target, std::optional<QString> current,
                                    const QString& loadedSignature) {
    TextIO::PrepareSave request;
    request.File = target;
    request.CurrentFile = std::move(current);
    request.Text = QStringLiteral("new text\n");
    request.LineEnding = QStringLiteral("\n");
    request.EncodingCode = kCodeUTF8;
    request.BOM = false;
    request.LoadedSignature = loadedSignature;
    TextIO::PrepareSaveResult result;
    TextFileIO::PrepareSave(request, TextFileIO::NewToken(), result);
    // Holds for every target state used here: a conflict or a replacement is reported by a flag,
    // not as an error.
    EXPECT_FALSE(result.Error.has_value());
    return result;
  }
};

TEST_F(SaveTargets, Flags) {
  const QString missing = folder + QStringLiteral("/missing.txt");
  const QString link = folder + QStringLiteral("/link.txt");
  ASSERT_TRUE(QFile::link(own, link));
  QDir(folder).mkdir(QStringLiteral("sub"));

  struct Case {
    const char* name;
    std::function<void()> before;
    QString target;
    std::optional<QString> current;
    bool useLoaded;
    bool conflict;
    bool replace;
  };
  // `Conflict` is about the document's own file: its state no longer matches the loaded signature,
  // whether it was edited, deleted or turned into a folder. Without a loaded signature there is
  // nothing to compare, so the deleted file raises no flag. `ReplaceTarget` is about something
  // existing that is not the current file. The link leads to `own` and therefore counts as the own
  // file.
  const Case cases[] = {
      {"newDocumentToNothing", {}, missing, std::nullopt, false, false, false},
      {"newDocumentOverFile", {}, other, std::nullopt, false, false, true},
      {"ownFileUnchanged", {}, own, own, true, false, false},
      {"ownFileViaLink", {}, link, own, true, false, false},
      {"saveAsOverOtherFile", {}, other, own, true, false, true},
      {"saveAsOverFolder", {}, folder + QStringLiteral("/sub"), own, true, false, true},
      {"ownFileChangedOutside", [&] { WriteFile(own, QByteArray("edited elsewhere\n")); }, own, own, true, true,
       false},
      {"ownFileDeleted", [&] { QFile::remove(own); }, own, own, true, true, false},
      {"ownFileDeletedNoLoadedSignature", [&] { QFile::remove(own); }, own, own, false, false, false},
      {"ownFileBecameAFolder",
       [&] {
         // The name has to be free before a folder can take it. This case stays last, since
         // `SetUp` could not write `own.txt` again while a folder has that name.
         QFile::remove(own);
         QDir(folder).mkdir(QStringLiteral("own.txt"));
       },
       own, own, true, true, false},
  };
  for (const Case& c : cases) {
    // Runs before the case's own change, so each row starts from the loaded state and not from
    // what the previous row left.
    SetUp();
    if (c.before) c.before();
    const TextIO::PrepareSaveResult r = Prepare(c.target, c.current, c.useLoaded ? loaded : QString());
    EXPECT_EQ(r.Conflict, c.conflict) << c.name;
    EXPECT_EQ(r.ReplaceTarget, c.replace) << c.name;
    // Measuring again after the call gives the same bytes, so the preparation did not alter the
    // target.
    EXPECT_TRUE(r.Before.SameBytes(FileBytesIO::MeasureAgain(c.target, {}))) << c.name;
    EXPECT_EQ(r.Before.File.Identity(), TextFileIO::Identity(c.target)) << c.name;
  }
}

// What a save killed midway left beside the file (a second name of the file it published, a
// partial copy) is settled before the preparation measures the file: the measure is of the file
// as it stands once they are gone, and its bytes are still the ones loaded.
TEST_F(SaveTargets, AKilledSavesLeftoversGoBeforeTheMeasure) {
  ASSERT_TRUE(PlantKilledSaveLeftovers(own, QStringLiteral(".txt")));

  const TextIO::PrepareSaveResult r = Prepare(own, own, loaded);
  EXPECT_FALSE(r.Conflict);
  // Hidden entries are listed too, so a leftover with a leading dot would show up here.
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("other.txt"), QStringLiteral("own.txt")}));
  EXPECT_TRUE(r.Before.File.SameState(Files::FileSnapshot::Of(own, true)));
  // A second name for the same file raises its link count, so a measure taken before the cleanup
  // would have recorded more than one.
  EXPECT_EQ(r.Before.File.Links(), 1u);
}

TEST_F(SaveTargets, CancelledPreparationWritesNothing) {
  TextIO::PrepareSave request;
  request.File = own;
  // Without the cancel this request would give output and set `ReplaceTarget`, because `own`
  // exists and no current file is named. The unset fields below therefore show that the work was
  // skipped.
  request.Text = QStringLiteral("x");
  request.LineEnding = QStringLiteral("\n");
  request.EncodingCode = kCodeUTF8;
  request.BOM = false;
  const TextIOCancelTokenRef token = TextFileIO::NewToken();
  TextFileIO::Cancel(token);
  TextIO::PrepareSaveResult result;
  TextFileIO::PrepareSave(request, token, result);
  EXPECT_TRUE(result.Output.isNull() && !result.Error && !result.Conflict && !result.ReplaceTarget);
}

// The host name a letter typed and saved once turned into "x": a kernel file is refused at the
// save's first step, with why, before anything is written or kept; the write step refuses it on
// its own too. The host name file is only measured, never written.
TEST(KernelFileSave, IsRefusedBeforeAnythingIsWritten) {
  for (const char* file : {"/proc/sys/kernel/hostname", "/proc/self/comm"}) {
    SCOPED_TRACE(file);
    TextIO::PrepareSave prepare;
    prepare.File = QString::fromLatin1(file);
    prepare.CurrentFile = prepare.File;
    prepare.Text = QStringLiteral("x\n");
    prepare.LineEnding = QStringLiteral("\n");
    prepare.EncodingCode = kCodeUTF8;
    const auto prepared =
        std::get<TextIO::PrepareSaveResult>(TextFileIO::Work(TextIORequest{prepare, 0, TextFileIO::NewToken()}));
    EXPECT_EQ(prepared.Error, Files::KernelFileSystemSaveRefused(QStringLiteral("proc")));
    EXPECT_TRUE(prepared.Output.isEmpty());
  }
  TextIO::Write write;
  // This file holds the name of the running process itself, so if the refusal ever failed, only
  // the test process would be renamed.
  write.File = QStringLiteral("/proc/self/comm");
  write.Output = QByteArray("renamed\n");
  // The signature matches the output, so the refusal checked below is due to the target and not to
  // inconsistent input.
  write.OutputSignature = TextFileIO::SignatureOf(write.Output);
  const auto written = std::get<TextIO::WriteResult>(TextFileIO::Work(TextIORequest{write, 0, TextFileIO::NewToken()}));
  EXPECT_FALSE(written.Saved);
  EXPECT_EQ(written.Error, Files::KernelFileSystemSaveRefused(QStringLiteral("proc")));
}

}  // namespace
