#pragma once

#include "windows/BusyFocus.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "windows/ShellDocuments.h"
#include "core/ClosableDocument.h"
#include "core/DocumentClosing.h"
#include "core/ToolbarActionLatch.h"
#include "dataeditor/DataEditorPropertyList.h"
#include "windows/WindowBRV.h"

class CrossToolbarBRV;
class QMenu;
class ctnHexEditorBRV;
class SmartFolderItemBRV;
struct DataEditorRequest;
struct DataEditorResult;

namespace Files {
class FileSnapshot;
}

// The document window of a binary file (hex grid) or a property list (the tree pane filled in
// through DataEditorPropertyList). Opening and saving run as one job at a time on a worker; the
// editor and the toolbar commands are disabled while it runs.
class wndDataEditor : public WindowBRV, public DataEditorDocument, public BusyDocument, public ClosableDocument {
  Q_OBJECT
 public:
  // Property-list mode needs the property-list side installed; CanCreate says whether it is.
  static bool CanCreate(bool isPlist);
  explicit wndDataEditor(bool isPlist, QWidget* parent = nullptr);
  ~wndDataEditor() override;

  // DataEditorDocument.
  bool IsPropertyList() const override { return mPropertyListMode; }
  QString SourcePath() const override;
  bool LoadFile(const QString& file, FileReference grant) override;
  // BusyDocument.
  bool IsBusy() override { return mDataIO != nullptr; }
  void RequestStop() override;
  // A save runs: the quit lets it finish and resumes after it.
  bool IsSaving() override;
  // ClosableDocument: false while the user keeps the window or while its work runs.
  bool RequestClose() override;

  bool SaveDocument(bool saveAs, bool closeAfter, bool quitAfter);
  bool HasChanges() const;
  bool HandleMenuCommand(const QString& itemName) override;

  void xToolbar_Action(const QString& identifier);
  void tmrToolbarAction_Action();

  ctnHexEditorBRV* cnHex() const { return mHex; }
  PropertyListPane* cnPlist() const { return mPlist; }
  CrossToolbarBRV* xToolbar() const { return mToolbar; }
  // The window's own menu: the hex grid's commands, or the property-list pane's.
  QMenu* OwnMenu() const;
  QString DocumentTitle() const { return mTitle; }
  QString File() const { return mFile; }
  std::shared_ptr<SmartFolderItemBRV> Grant() const { return mGrant; }
  bool ToolbarActionPending() const { return mToolbarLatch.IsPending(); }
  // The toolbar items the busy state switches, and whether they are enabled.
  bool ToolbarItemEnabled(const QString& identifier) const;

  // Seams for the modal questions and panels; each defaults to the real one.
  std::function<void(const QString&)> MessageShower;
  std::function<int(const QString& title)> CloseSaveQuestion;  // 1 Save, -1 Don't Save, 0 Cancel
  std::function<QString(const QString& suggestedName)> SaveDestinationChooser;
  // What a finished save asks of the application when it was quitting.
  std::function<void()> QuitRequester;
  // Called after every job has been applied (tests wait on it).
  std::function<void()> WorkFinished;

 protected:
  void Opening() override;
  bool CancelClosing(bool appQuitting) override;
  void Closing() override;
  void MenuBarSelected() override;
  void Activated() override;
  void showEvent(QShowEvent* event) override;
  void Resized() override;

 private:
  void BuildToolbar();
  void BuildHexMenu();
  void UpdateHexMenu();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void LayOutEditor();
  void SetDataBusy(bool busy);
  void HexBytesChanged();
  void PlistEditedStateChanged();
  // Starts the job; the caller has made sure none runs.
  bool StartDataWork(std::shared_ptr<DataEditorRequest> request);
  void DataWorkFinished(DataEditorResult result);
  void ShowMessage(const QString& text);
  void SetTitle(const QString& title);

  bool mPropertyListMode = false;
  ctnHexEditorBRV* mHex = nullptr;
  PropertyListPane* mPlist = nullptr;
  QWidget* mEditor = nullptr;
  BusyFocus mBusyFocus;
  CrossToolbarBRV* mToolbar = nullptr;
  QMenu* mHexMenu = nullptr;
  QTimer tmrToolbarAction;
  ToolbarActionLatch mToolbarLatch;
  QString mTitle;

  bool mBinaryPlist = false;
  QString mFile;
  // The file as the last open or save left it: the baseline of the next Save; null for none.
  // Held by pointer so that the window's includers need not see the snapshot.
  std::unique_ptr<const Files::FileSnapshot> mFileStamp;
  std::shared_ptr<SmartFolderItemBRV> mGrant;
  quint64 mSavedHexRevision = 0;
  std::shared_ptr<DataEditorRequest> mDataIO;
  qint64 mDataGeneration = 0;
  // What follows the running save, set by the closing flow.
  AfterSave mAfterSave;
  class ClosingView;
  static constexpr int kHiddenOpenMilliseconds = 500;
};
