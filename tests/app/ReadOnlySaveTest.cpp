// The save workers of the document windows (JSON and XML, text, hex and property list) against a
// destination that the mode bits keep from being written. Tests run as root here as well, where
// the system itself would let every write through: only the bits can refuse.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <sys/stat.h>

#include "common/TestEnvironment.h"
#include "core/RuntimeException.h"
#include "dataeditor/DataEditorWork.h"
#include "json/edit/JSONSourceEditTask.h"
#include "xml/edit/XMLSourceEditTask.h"
#include "files/FolderItemExtension.h"
#include "text/TextFileIO.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"

namespace {

// A file that can't be opened reads as "<missing>", which tells it apart from an empty file.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed ASSERT leaves only this helper, and the caller goes on. The file is closed, and so
// flushed, when it goes out of scope.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. If stat fails,
// the zeroed struct gives mode 0, which matches no situation in the table.
mode_t ModeOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

void SetMode(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

// Keeps the bytes as the root and gives them back as they are.
class BytesCodec : public PropertyListCodec {
 public:
  PropertyListRoot Parse(const QByteArray& bytes) const override { return std::make_shared<QByteArray>(bytes); }
  // The cast is unchecked, so the root must hold a QByteArray, as the ones made by Parse,
  // NewDictionary and DataSave do.
  std::optional<QByteArray> Encode(const PropertyListRoot& root, bool) const override {
    return *std::static_pointer_cast<QByteArray>(root);
  }
  PropertyListRoot NewDictionary() const override { return std::make_shared<QByteArray>(); }
};

struct Outcome {
  bool saved = false;
  QString error;
};

// One window's save of bytes to destination; source is the window's own file (the destination
// itself for a save in place, another file for Save As).
using SavePath = std::function<Outcome(const QString& destination, const QString& source, const QByteArray& bytes)>;

// Saves in two steps: PrepareDestination looks at the destination and gives a snapshot, then
// WriteSource writes against that snapshot. With saveDocument false the same path runs as an
// export, whose refusals are worded differently.
Outcome StructuredSave(const char* kind, const QString& destination, const QString& source, const QByteArray& bytes,
                       bool saveDocument = true) {
  const bool json = QLatin1String(kind) == QLatin1String("JSON");
  JSONSourceEditTask jsonTask;
  XMLSourceEditTask xmlTask;
  // Both tasks exist, but only the chosen one is used. The cast gives the two arms of the
  // conditional their common base type.
  SourceEditing& task = json ? static_cast<SourceEditing&>(jsonTask) : xmlTask;
  ContentWork::ExportPrepare r;
  r.destination = destination;
  r.source = source;
  r.bytes = bytes;
  r.inPlace = destination == source;
  r.saveDocument = saveDocument;
  // The baseline describes the source, not the destination. It is taken right before the save, so
  // a changed source plays no part in the outcome.
  r.sourceBaseline = Files::FileSnapshot::Of(source, true).WithHex(task.Writer().Signature(source));
  ContentWork::ExportPrepareResult prepared;
  try {
    task.Writer().PrepareDestination(r, prepared);
  } catch (const RuntimeException& error) {
    return {false, error.Message()};
  }
  // A refusal may come as an exception, as an error text or as a missing snapshot. Each one
  // returns before WriteSource, which needs the snapshot.
  if (!prepared.error.isEmpty() || !prepared.snapshot) return {false, prepared.error};
  ContentWork::ExportResult result;
  task.Writer().WriteSource(ContentWork::Export{r, *prepared.snapshot}, result);
  return {result.saved.value_or(false), result.error};
}

// The source is ignored: this request carries only the destination and its state measured just
// before the write, so a save in place and a Save As look the same here.
Outcome TextSave(const QString& destination, const QString&, const QByteArray& bytes) {
  TextIO::Write write;
  write.File = destination;
  write.Output = bytes;
  write.OutputSignature = TextFileIO::SignatureOf(bytes);
  write.Before = FileBytesIO::Measure(destination, {});
  const TextIO::Reply reply = TextFileIO::Work(TextIORequest{write, 0, TextFileIO::NewToken()});
  const auto& result = std::get<TextIO::WriteResult>(reply);
  return {result.Saved, result.Error.value_or(QString())};
}

// Hex and property list share one request type. Hex hands over the finished bytes, while a
// property list hands over a root and the codec that turns it into bytes.
Outcome DataSave(bool plist, const QString& destination, const QString& source, const QByteArray& bytes) {
  auto request = std::make_shared<DataEditorRequest>();
  request->File = destination;
  request->Token = TextFileIO::NewToken();
  if (plist) {
    request->Plist = true;
    request->Codec = std::make_shared<BytesCodec>();
    request->Root = std::make_shared<QByteArray>(bytes);
  } else {
    request->Data = bytes;
  }
  // In place the window compares with what it opened; Save As has no baseline.
  if (destination == source) request->ExpectedStamp = DataEditorWork::Stamp(destination);
  const DataEditorResult result = DataEditorWork::ProcessDataWork(request);
  // An unset Saved counts as not saved, and an unset Error as an empty message.
  return {result.Saved.value_or(false), result.Error.value_or(QString())};
}

struct Window {
  const char* name;
  SavePath save;
};

// The lambdas fit the shared helpers to SavePath by fixing the kind or the plist flag; TextSave
// already has that signature.
const Window kWindows[] = {
    {"JSON", [](auto& d, auto& s, auto& b) { return StructuredSave("JSON", d, s, b); }},
    {"XML", [](auto& d, auto& s, auto& b) { return StructuredSave("XML", d, s, b); }},
    {"text", TextSave},
    {"hex", [](auto& d, auto& s, auto& b) { return DataSave(false, d, s, b); }},
    {"property list", [](auto& d, auto& s, auto& b) { return DataSave(true, d, s, b); }},
};

struct Situation {
  const char* name;
  mode_t fileMode;
  mode_t folderMode;
  bool saveAs;
  const char* error;  // empty: the save goes through
};

// The write bits decide each row: 0644 has the owner's (0200), 0444 has none, and likewise 0755
// and 0555 for the folder. Comparing rows one and four shows that the folder's bits alone must not
// refuse an existing writable file.
const Situation kSituations[] = {
    {"writable", 0644, 0755, false, ""},
    {"read-only file", 0444, 0755, false, "The file is read-only. Use Save As to keep your edits in another file."},
    {"Save As onto a read-only file", 0444, 0755, true,
     "The file is read-only. Use Save As to keep your edits in another file."},
    // The file itself takes the bytes where its folder refuses a new file.
    {"writable file in a read-only folder", 0644, 0555, false, ""},
    {"read-only file in a read-only folder", 0444, 0555, false,
     "The file is read-only. Use Save As to keep your edits in another file."},
};

// Five windows times five situations make 25 saves, each in fresh folders so that no mode or
// leftover file reaches the next one.
TEST(ReadOnlySave, EveryWindowRefusesWhatTheModeBitsKeepFromWritingAndChangesNothing) {
  const QByteArray original("<old/>");
  const QByteArray edited("<new/>");
  for (const Window& window : kWindows) {
    for (const Situation& situation : kSituations) {
      const std::string label = std::string(window.name) + ", " + situation.name;
      const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("readonly"));
      const QString destination = folder + QStringLiteral("/doc.xml");
      const QString other = TestEnvironment::NewScratchFolder(QStringLiteral("source")) + QStringLiteral("/own.xml");
      WriteFile(destination, original);
      WriteFile(other, original);
      // The bits are set after both files are written, since without root a 0444 file or a 0555
      // folder would stop the setup itself.
      SetMode(destination, situation.fileMode);
      SetMode(folder, situation.folderMode);

      const Outcome outcome = window.save(destination, situation.saveAs ? other : destination, edited);
      // An empty expected text means the save goes through, so the table needs no separate flag.
      const bool refused = *situation.error != '\0';
      // Only the folder gets its write bit back, so that it can be cleaned up. The file keeps its
      // mode for the check below.
      SetMode(folder, 0755);

      EXPECT_EQ(outcome.saved, !refused) << label;
      if (refused) {
        EXPECT_EQ(outcome.error.toStdString(), situation.error) << label;
        EXPECT_EQ(ReadFile(destination), original) << label;
      } else {
        EXPECT_EQ(ReadFile(destination), edited) << label << ": " << outcome.error.toStdString();
      }
      // The mode must survive a successful save too: a 0644 file is still 0644 afterwards.
      EXPECT_EQ(ModeOf(destination), situation.fileMode) << label;
      // Hidden entries are listed as well, so a temporary file left behind under a dotted name
      // fails the test.
      EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{QStringLiteral("doc.xml")})
          << label;
    }
  }
}

// An export is no save of the document: its refusal asks for another place, not for Save As. A
// new file in a read-only folder is refused; an existing writable one there takes the bytes.
TEST(ReadOnlySave, AnExportIntoAReadOnlyPlaceAsksForAnother) {
  for (const char* kind : {"JSON", "XML"}) {
    // When true, the folder is 0555 and the destination doesn't exist yet; when false, the
    // destination exists with 0444 in a writable folder.
    for (const bool lockedFolder : {true, false}) {
      const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("readonly"));
      const QString source = TestEnvironment::NewScratchFolder(QStringLiteral("source")) + QStringLiteral("/own.xml");
      const QString destination = folder + QStringLiteral("/export.xml");
      WriteFile(source, "<old/>");
      WriteFile(lockedFolder ? folder + QStringLiteral("/kept.xml") : destination, "<kept/>");
      SetMode(lockedFolder ? folder : destination, lockedFolder ? 0555 : 0444);
      if (lockedFolder) {
        // This must run while the folder is still locked, to show that kept.xml takes the bytes
        // where a new export.xml is refused.
        const Outcome written = StructuredSave(kind, folder + QStringLiteral("/kept.xml"), source, "<new/>", false);
        EXPECT_TRUE(written.saved) << kind << ": " << written.error.toStdString();
        EXPECT_EQ(ReadFile(folder + QStringLiteral("/kept.xml")), QByteArray("<new/>")) << kind;
      }
      const Outcome outcome = StructuredSave(kind, destination, source, "<new/>", false);
      SetMode(folder, 0755);
      EXPECT_FALSE(outcome.saved) << kind;
      EXPECT_EQ(outcome.error.toStdString(), lockedFolder ? "The folder is read-only. Choose another folder for the export."
                                                          : "The file is read-only. Choose another file for the export.")
          << kind;
      // "<missing>" shows that the refused export left no new file behind; in the other round the
      // old bytes must still be there.
      EXPECT_EQ(ReadFile(destination), lockedFolder ? QByteArray("<missing>") : QByteArray("<kept/>")) << kind;
    }
  }
}

}  // namespace
