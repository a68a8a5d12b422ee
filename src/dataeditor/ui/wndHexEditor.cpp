/*
 * Edits one run of bytes in a hex grid and hands them back only when the user leaves through Save.
 * LoadData fills the grid; Save copies the grid into mbData and sets PressedSave before closing,
 * so both are ready when the opener reads them. Open File and Save As each build a request for
 * StartWork, which runs one job at a time and reports through a callback. mJobToken ties this
 * together: it marks the window busy, tells the current job's result from an abandoned one, and is
 * cancelled by closeEvent.
 */
#include "dataeditor/ui/wndHexEditor.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "windows/CoreFileTypes.h"
#include "core/CancelToken.h"
#include "dataeditor/DataEditorWork.h"
#include "dataeditor/ui/ctnHexEditorBRV.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "windows/MessageBoxes.h"

namespace {

// Both panels: files only, invisible files shown, any file type.
FolderDialogOptionsBRV PanelOptions(const QString& title, const QString& prompt) {
  FolderDialogOptionsBRV options;
  options.AllowFileSelection = true;
  options.AllowFolderSelection = false;
  options.AllowOpeningPackages = true;
  options.ShowInvisibleFiles = true;
  options.ResolveAliases = true;
  const FileType* every = CoreFileTypes::EveryFile();
  // EveryFile can give null, so the filter falls back to a plain caption with an empty extension
  // list; the panel gets exactly one entry either way.
  options.FilterExtensions = {
      DialogFileType{every ? every->Name : QStringLiteral("All Files"), every ? every->Extensions : QString()}};
  options.Title = title;
  options.Prompt = prompt;
  return options;
}

}  // namespace

wndHexEditor::wndHexEditor(QWidget* parent) : WindowBRV(parent, Qt::Sheet) {
  // The opener reads the result after the modal show returns, then deletes the dialog.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QStringLiteral("Hex Editor"));
  resize(776, 500);
  setMinimumSize(760, 300);
  setMaximumSize(32000, 32000);
  auto* central = new QWidget(this);
  setCentralWidget(central);
  mHex = new ctnHexEditorBRV(central);
  mCancel = new QPushButton(QStringLiteral("Cancel"), central);
  mSave = new QPushButton(QStringLiteral("Save"), central);
  mSaveAs = new QPushButton(QStringLiteral("Save As..."), central);
  mLoad = new QPushButton(QStringLiteral("Open File..."), central);
  // No default button: Return belongs to the grid.
  for (QPushButton* b : {mCancel, mSave, mSaveAs, mLoad}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  WindowBRV::SetCancelButtonBRV(mCancel);
  setTabOrder(mHex, mCancel);
  setTabOrder(mCancel, mSave);
  setTabOrder(mSave, mSaveAs);
  setTabOrder(mSaveAs, mLoad);
  connect(mCancel, &QPushButton::clicked, this, [this] { btnCancel_Pressed(); });
  connect(mSave, &QPushButton::clicked, this, [this] { btnSave_Pressed(); });
  connect(mSaveAs, &QPushButton::clicked, this, [this] { btnSaveAs_Pressed(); });
  connect(mLoad, &QPushButton::clicked, this, [this] { btnLoad_Pressed(); });
  // Gives the children their places before the first resize event; after that resizeEvent keeps
  // them in step.
  LayOutButtons();
}

wndHexEditor::~wndHexEditor() = default;

void wndHexEditor::resizeEvent(QResizeEvent* event) {
  WindowBRV::resizeEvent(event);
  LayOutButtons();
}

void wndHexEditor::LayOutButtons() {
  // The grid keeps a 20-point margin and follows the window; the buttons sit 12 points below it.
  const QWidget* area = centralWidget();
  const int w = area ? area->width() : width();
  const int h = area ? area->height() : height();
  // The 72 is the 20 margin above, the 12 gap, the 20 high button row and 20 below it. An area 500
  // high gives a grid of 428 and buttons at 460 to 480. Under 172 the grid stays at 100 and the
  // row runs past the bottom margin.
  const int gridHeight = std::max(100, h - 72);
  mHex->setGeometry(20, 20, std::max(100, w - 40), gridHeight);
  const int top = 20 + gridHeight + 12;
  mCancel->setGeometry(20, top, 80, 20);
  // These three are anchored to the right edge, 12 apart. With a width of 776 Save spans 650 to
  // 730, Save As 551 to 638 and Open File 446 to 539. A wider caption means changing the offsets
  // of the buttons to its left as well.
  mSave->setGeometry(w - 126, top, 80, 20);
  mSaveAs->setGeometry(w - 225, top, 87, 20);
  mLoad->setGeometry(w - 330, top, 93, 20);
}

void wndHexEditor::LoadData(const QByteArray& bytes) { mHex->LoadData(bytes); }

void wndHexEditor::ShowMessage(const QString& text, bool plainBox) {
  if (MessageShower) {
    MessageShower(text, plainBox);
    return;
  }
  if (plainBox) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, this);
    // The text carries the write job's error string; as plain text, characters that look like
    // markup are shown literally.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  CoreBasicUI::MsgBoxBRV(text, false, true, false, nullptr);
}

void wndHexEditor::btnSave_Pressed() {
  // The bytes must be taken before close(), because the opener reads Data() once the modal show
  // has returned.
  mbData = mHex->Data();
  PressedSave = true;
  close();
}

void wndHexEditor::btnCancel_Pressed() {
  // mbData is left as it is, so PressedSave is what tells the opener whether Data() counts.
  PressedSave = false;
  close();
}

QString wndHexEditor::TooLargeMessage(qint64 length) {
  return QStringLiteral("This file is too large to be handled by norvalk.\n\nFile size limit is 100 MB and the selected "
                        "file was ") +
         FolderItemExtension::FormatFileSize(static_cast<double>(length), 0, true) + QStringLiteral(".");
}

void wndHexEditor::btnLoad_Pressed() {
  QString file;
  if (OpenFileChooser) {
    file = OpenFileChooser();
  } else {
    const QStringList chosen = FolderItemExtension::GetOpenMasterDialogBRV(
        PanelOptions(QStringLiteral("Open File"), QStringLiteral("Select a File to Read")));
    if (!chosen.isEmpty()) file = chosen.first();
  }
  if (file.isEmpty()) return;

  const QFileInfo info(file);
  // An early answer from the file's metadata, before any job starts. A file of exactly kByteLimit
  // bytes passes. A missing path or something other than a regular file fails isFile() and goes on
  // to the worker, whose error is shown below.
  if (info.isFile() && info.size() > FileBytesIO::kByteLimit) {
    ShowMessage(TooLargeMessage(info.size()), false);
    return;
  }
  // Read on a worker off the file descriptor with the length checked first: a FIFO or device is
  // refused and a short read is an error, never a load of partial bytes.
  auto request = std::make_shared<DataEditorRequest>();
  request->Opening = true;
  request->Import = true;
  request->File = file;
  // Copied into the callback, which runs after this method has returned and info is gone.
  const QString name = info.fileName();
  StartWork(std::move(request), [this, name](const DataEditorResult& result) {
    if (result.Error) {
      ShowMessage(QStringLiteral("Error reading file: ") + name + QStringLiteral("\n\n") + *result.Error, false);
      return;
    }
    // Only the grid changes here; the opener gets these bytes only if Save is pressed afterwards.
    if (result.Data) LoadData(*result.Data);
  });
}

void wndHexEditor::btnSaveAs_Pressed() {
  // Taken before the panel opens, so the export holds the grid as it was when the button was
  // pressed.
  const QByteArray bytes = mHex->Data();
  QString file;
  if (SaveFileChooser) {
    file = SaveFileChooser();
  } else {
    FolderDialogOptionsBRV options = PanelOptions(QStringLiteral("Save Binary Data As"),
                                                  QStringLiteral("Choose a location to save the exported binary data."));
    options.SaveFileName = QStringLiteral("Data.bin");
    options.StartDirectory = StartFolder;
    file = FolderItemExtension::GetSaveMasterDialogBRV(options);
  }
  if (file.isEmpty()) return;

  // A staged write on a worker: a failure leaves whatever was at the destination as it was.
  auto request = std::make_shared<DataEditorRequest>();
  request->File = file;
  request->Data = bytes;
  StartWork(std::move(request), [this](const DataEditorResult& result) {
    // A result with no Saved value counts as a failure, and the message below has its own wording
    // for a result without an error text.
    if (result.Saved.value_or(false)) return;
    ShowMessage(QStringLiteral("Error saving file: ") + result.Error.value_or(QStringLiteral("The file could not be written.")),
                true);
  });
}

// Runs one job and passes its result to done. A request made while another job runs is dropped,
// and its done is never called.
void wndHexEditor::StartWork(std::shared_ptr<DataEditorRequest> request,
                             std::function<void(const DataEditorResult&)> done) {
  if (IsBusy()) return;
  request->Token = CancelToken::New();
  mJobToken = request->Token;
  SetButtonsEnabled(false);
  // This job's own copy, to compare with mJobToken when the result arrives. If job A is abandoned
  // by a close and job B then starts, A's late result finds B's token in mJobToken and is ignored.
  const CancelTokenRef token = mJobToken;
  DataEditorWork::Start(std::move(request), this, [this, token, done = std::move(done)](DataEditorResult result) {
    // A job the dialog gave up on (closed meanwhile) leaves it as it is.
    if (token != mJobToken) return;
    // Cleared before done runs, so that the window is no longer busy while done shows a message,
    // and done could start another job.
    mJobToken.reset();
    SetButtonsEnabled(true);
    done(result);
  });
}

void wndHexEditor::SetButtonsEnabled(bool enabled) {
  // Cancel is left out on purpose: it stays usable while a job runs, and closing is how the user
  // gives the job up.
  for (QPushButton* b : {mSave, mSaveAs, mLoad}) b->setEnabled(enabled);
  mHex->setEnabled(enabled);
}

void wndHexEditor::closeEvent(QCloseEvent* event) {
  // Dropping the token makes the callback in StartWork return early, so it will not enable the
  // controls again. That has to happen here, since the dialog outlives its close and may be shown
  // again.
  if (mJobToken) {
    CancelToken::Cancel(mJobToken);
    mJobToken.reset();
    SetButtonsEnabled(true);
  }
  WindowBRV::closeEvent(event);
}
