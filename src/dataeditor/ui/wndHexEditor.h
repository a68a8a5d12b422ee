#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include "core/CancelTokenRef.h"
#include "windows/WindowBRV.h"

struct DataEditorRequest;
struct DataEditorResult;

class ctnHexEditorBRV;
class QPushButton;

// The modal hex dialog over a property-list window: edits one run of bytes, replaces them with
// a file's bytes or exports them. Only a close by Save hands bytes back.
//
// Unlike other windows it does not delete itself on close, so that its opener can read the result
// after ShowModal returns: create it, LoadData, ShowModal(parent), read PressedSave and Data,
// then delete it.
class wndHexEditor : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndHexEditor(QWidget* parent = nullptr);
  ~wndHexEditor() override;

  void LoadData(const QByteArray& bytes);

  // The folder Save As starts in, the opener's document folder; empty leaves the choice to the
  // save dialog.
  QString StartFolder;

  // The result: true only after Save; then Data holds the grid's bytes.
  bool PressedSave = false;
  QByteArray Data() const { return mbData; }

  ctnHexEditorBRV* cnHex() const { return mHex; }
  QPushButton* btnCancel() const { return mCancel; }
  QPushButton* btnSave() const { return mSave; }
  QPushButton* btnSaveAs() const { return mSaveAs; }
  QPushButton* btnLoad() const { return mLoad; }

  void btnCancel_Pressed();
  void btnSave_Pressed();
  void btnSaveAs_Pressed();
  void btnLoad_Pressed();

  // Seams for the panels and message boxes; each defaults to the real one. Plain boxes show
  // the export's failure, the others the application-modal message box.
  std::function<QString()> OpenFileChooser;
  std::function<QString()> SaveFileChooser;
  std::function<void(const QString& text, bool plainBox)> MessageShower;

  static QString TooLargeMessage(qint64 length);

  // Open File and Save As read and write on a worker; meanwhile the grid and those buttons wait.
  bool IsBusy() const { return mJobToken != nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowMessage(const QString& text, bool plainBox);
  void LayOutButtons();
  void StartWork(std::shared_ptr<DataEditorRequest> request, std::function<void(const DataEditorResult&)> done);
  void SetButtonsEnabled(bool enabled);

  CancelTokenRef mJobToken;

  ctnHexEditorBRV* mHex = nullptr;
  QPushButton* mCancel = nullptr;
  QPushButton* mSave = nullptr;
  QPushButton* mSaveAs = nullptr;
  QPushButton* mLoad = nullptr;
  QByteArray mbData;
};
