// The hex dialog: what each way of closing hands back, importing a file (too large, not a
// regular file, empty) and exporting through the staged write.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

#include "common/TestEnvironment.h"
#include "dataeditor/ui/ctnHexEditorBRV.h"
#include "dataeditor/ui/wndHexEditor.h"
#include "text/TextFileIO.h"
#include "files/stage/NativeOutputStageLease.h"

namespace {

// The file is truncated first, so a test can reuse a path with shorter content. It is closed, and
// so flushed, on return.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each test gets a new dialog with its message box replaced. messages and plainBoxes grow
// together, so the same index in both describes one box.
class HexDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TestEnvironment::NewScratchFolder("hexdialog");
    dialog.MessageShower = [this](const QString& text, bool plain) {
      messages << text;
      plainBoxes << plain;
    };
    dialog.cnHex()->Beeper = [] {};
  }
  // The stage factory is static; a failing one left in place would break the exports of later
  // tests.
  void TearDown() override { TextFileIO::SetOutputStageFactory({}); }
  // Open File and Save As finish on a worker.
  void Settle(wndHexEditor& which) {
    QElapsedTimer clock;
    clock.start();
    while (which.IsBusy() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
  }

  QString folder;
  wndHexEditor dialog;
  QStringList messages;
  QList<bool> plainBoxes;
};

TEST_F(HexDialogTest, OnlySaveHandsBytesBack) {
  dialog.LoadData("abc");
  dialog.show();
  dialog.btnCancel_Pressed();
  EXPECT_FALSE(dialog.PressedSave);
  // Null, not just empty, means that nothing was handed back. An empty array after Save is a valid
  // result, as the next test shows.
  EXPECT_TRUE(dialog.Data().isNull());

  wndHexEditor closed;
  closed.LoadData("abc");
  closed.show();
  closed._FileClose_Action();  // File > Close counts as Cancel
  EXPECT_FALSE(closed.PressedSave);

  wndHexEditor saved;
  saved.LoadData("abc");
  saved.show();
  saved.btnSave_Pressed();
  EXPECT_TRUE(saved.PressedSave);
  EXPECT_EQ(saved.Data(), "abc");  // unchanged bytes come back too
}

TEST_F(HexDialogTest, OpenFileLoadsBytesAndEmptyFilesAndTheirSaveIsEmpty) {
  const QString path = folder + "/in.bin";
  WriteFile(path, QByteArray::fromHex("DEADBEEF"));
  dialog.LoadData("old");
  dialog.OpenFileChooser = [&] { return path; };
  dialog.btnLoad_Pressed();
  Settle(dialog);
  EXPECT_EQ(dialog.cnHex()->Data(), QByteArray::fromHex("DEADBEEF"));
  // An imported file starts a new history: Undo must not lead back to the "old" bytes.
  EXPECT_FALSE(dialog.cnHex()->CanUndo());

  // The chooser still returns the same path, so the second press reads the file again, now with no
  // bytes in it.
  WriteFile(path, QByteArray());
  dialog.btnLoad_Pressed();
  Settle(dialog);
  EXPECT_EQ(dialog.cnHex()->ByteCount(), 0);
  dialog.btnSave_Pressed();
  EXPECT_TRUE(dialog.PressedSave);
  EXPECT_TRUE(dialog.Data().isEmpty());
  EXPECT_TRUE(messages.isEmpty());
}

// An empty path from either chooser means the panel was cancelled: no bytes change and no message
// appears.
TEST_F(HexDialogTest, CancelledPanelsChangeNothing) {
  dialog.LoadData("keep");
  dialog.OpenFileChooser = [] { return QString(); };
  dialog.SaveFileChooser = [] { return QString(); };
  dialog.btnLoad_Pressed();
  Settle(dialog);
  dialog.btnSaveAs_Pressed();
  Settle(dialog);
  EXPECT_EQ(dialog.cnHex()->Data(), "keep");
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HexDialogTest, TooLargeFilesAreRefusedWithTheirSize) {
  struct Case {
    qint64 length;
    QString size;
  };
  // 104857601 is 100 * 1024 * 1024 + 1, the first size that is refused. The message counts in
  // millions of bytes, so 104.857601 becomes "104.9 MB", and a whole number such as 150 is shown
  // without decimals.
  for (const Case& c : {Case{104857601, "104.9 MB"}, Case{150000000, "150 MB"}}) {
    const QString path = folder + "/big.bin";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(c.length));  // sparse
    file.close();
    // Both cases share one dialog, so the message of the first must not count for the second.
    messages.clear();
    dialog.LoadData("keep");
    dialog.OpenFileChooser = [&] { return path; };
    dialog.btnLoad_Pressed();
    Settle(dialog);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), "This file is too large to be handled by norvalk.\n\nFile size limit is 100 MB and the "
                                "selected file was " + c.size + ".");
    EXPECT_EQ(dialog.cnHex()->Data(), "keep");
  }
}

// Together with the test before, this pins the limit from both sides: exactly the limit loads, one
// byte more does not.
TEST_F(HexDialogTest, AFileOfExactlyTheLimitLoads) {
  const QString path = folder + "/limit.bin";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(FileBytesIO::kByteLimit));
  file.close();
  dialog.OpenFileChooser = [&] { return path; };
  dialog.btnLoad_Pressed();
  Settle(dialog);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(dialog.cnHex()->ByteCount(), FileBytesIO::kByteLimit);
}

TEST_F(HexDialogTest, AFifoIsRefusedWithoutHangingOrLoading) {
  const QString path = folder + "/pipe";
  // The pipe has no writer, so a blocking open or read would wait for ever; the dialog has to
  // recognise it and refuse.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  dialog.LoadData("keep");
  dialog.OpenFileChooser = [&] { return path; };
  dialog.btnLoad_Pressed();
  Settle(dialog);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.first().startsWith("Error reading file: pipe\n\n")) << messages.first().toStdString();
  // Some reason must follow the heading; its wording is left open.
  EXPECT_GT(messages.first().size(), QString("Error reading file: pipe\n\n").size());
  EXPECT_FALSE(plainBoxes.first());
  EXPECT_EQ(dialog.cnHex()->Data(), "keep");
}

TEST_F(HexDialogTest, SaveAsExportsWithoutHandingBackAndReplacesAnOtherFile) {
  const QString path = folder + "/out.bin";
  WriteFile(path, "previous content");
  ::chmod(QFile::encodeName(path).constData(), 0640);
  dialog.LoadData(QByteArray::fromHex("0102"));
  dialog.SaveFileChooser = [&] { return path; };
  dialog.btnSaveAs_Pressed();
  Settle(dialog);
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
  EXPECT_EQ(ReadFile(path), QByteArray::fromHex("0102"));
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  // The mask keeps the permission bits and drops the file type. 0640 was set explicitly on the old
  // file, so it tells a kept mode from a default one.
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode is kept
  // Exporting is separate from Save: the caller of the dialog still gets nothing.
  EXPECT_FALSE(dialog.PressedSave);
  EXPECT_TRUE(dialog.Data().isNull());
}

// A stage whose write to the staging file never makes it to the destination.
class FailingStage : public NativeOutputStageLease {
 public:
  // Reports success, so the export goes on to the point where it needs a file to write to.
  bool Prepare(const QString&, QString& message) override {
    message.clear();
    return true;
  }
  // No path for the temporary file: this is where the export fails, before Publish is reached.
  QString OutputFile() override { return QString(); }
  bool CaptureWrittenOutput() override { return false; }
  bool Publish(const QString&, bool, QString& message) override {
    // A text of its own, so a run that got as far as publishing would show up in the message.
    message = "publish failed";
    return false;
  }
  void Cleanup() override {}
};

TEST_F(HexDialogTest, AFailingExportStageLeavesTheFileAndSaysSoInAPlainBox) {
  const QString path = folder + "/keep.bin";
  WriteFile(path, "original bytes");
  // The factory is asked for a stage at export time, so it has to be set before the button is
  // pressed.
  TextFileIO::SetOutputStageFactory([] { return std::make_unique<FailingStage>(); });
  dialog.LoadData("new");
  dialog.SaveFileChooser = [&] { return path; };
  dialog.btnSaveAs_Pressed();
  Settle(dialog);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.first(), "Error saving file: A temporary file could not be created on the selected volume.");
  EXPECT_TRUE(plainBoxes.first());
  // The destination is replaced by publishing only, so a failure before that leaves the old
  // content whole.
  EXPECT_EQ(ReadFile(path), "original bytes");
}

// The bytes are read and written on a worker: the dialog stays responsive, its buttons wait, and
// a job it gave up on by closing changes nothing.
TEST_F(HexDialogTest, OpenFileAndSaveAsRunOnAWorker) {
  const QString path = folder + "/limit.bin";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(FileBytesIO::kByteLimit));
  file.close();
  dialog.show();
  dialog.LoadData("keep");
  dialog.OpenFileChooser = [&] { return path; };
  dialog.btnLoad_Pressed();
  // The job has started but no events have run since, so its result cannot have arrived yet and
  // the busy state can be checked without a race.
  EXPECT_TRUE(dialog.IsBusy());
  EXPECT_FALSE(dialog.btnLoad()->isEnabled());
  EXPECT_FALSE(dialog.btnSave()->isEnabled());
  // The old bytes stay until the new ones are complete.
  EXPECT_EQ(dialog.cnHex()->Data(), "keep");
  EXPECT_TRUE(dialog.btnCancel()->isEnabled());
  Settle(dialog);
  EXPECT_EQ(dialog.cnHex()->ByteCount(), FileBytesIO::kByteLimit);
  EXPECT_TRUE(dialog.btnLoad()->isEnabled());

  wndHexEditor closing;
  closing.MessageShower = [this](const QString& text, bool) { messages << text; };
  closing.show();
  closing.LoadData("keep");
  closing.OpenFileChooser = [&] { return path; };
  closing.btnLoad_Pressed();
  closing.btnCancel_Pressed();
  // Cancel makes the dialog idle at once, even if the worker is still reading.
  EXPECT_FALSE(closing.IsBusy());
  // Keeps handling events for half a second, so that a late result would have the chance to arrive
  // and be wrongly applied.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(closing.cnHex()->Data(), "keep");
  EXPECT_FALSE(closing.PressedSave);
  EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

}  // namespace
