#pragma once

#include "app/DocumentWindows.h"
#include "core/ClosableDocument.h"
#include "viewers/json/JSONViewerHost.h"
#include "viewers/json/JSONViewerWork.h"
#include "viewers/json/ui/JSONTableRows.h"
#include "windows/wndPrompt.h"
#include "windows/WindowBRV.h"

#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class BRVAutoSplitManager;
class SplitterBarBRV;
class DesktopTableBRV;
class CrossToolbarBRV;
class SegmentedButtonBRV;
class SmartFolderItemBRV;

// The window of one JSON document: the lazily expanded tree, the content pane with its three
// modes and the search field. Its work side (worker, queues, batches) is JSONViewerWork.
class wndJSONViewer : public WindowBRV, public JSONViewerHost, public BusyDocument, public ClosableDocument {
  Q_OBJECT
 public:
  explicit wndJSONViewer(QWidget* parent = nullptr);
  ~wndJSONViewer() override;

  QString SourceFile() const { return mWork.SourceFile; }
  void SetSourceFile(const QString& file) { mWork.SourceFile = file; }
  std::shared_ptr<SmartFolderItemBRV> DocumentGrant;
  bool HasOriginalSource() const { return mWork.HasOriginalSource; }

  void BeginOpenSource(bool showErrors, const QByteArray& initialBytes) { mWork.BeginOpenSource(showErrors, initialBytes); }
  // A new, untitled document.
  void ConfigureNewDocument();
  // Asked by the quit sequence.
  bool IsBusy() override { return mWork.IsBusy(); }
  void RequestStop() override { mWork.RequestStop(); }
  bool IsSaving() override { return mWork.mSavingDocument; }
  // Asked by the quit, front to back.
  bool RequestClose() override;

  bool HandleMenuCommand(const QString& itemName) override;
  // The tree's context menu: false when no menu opens; the choice is acted on by its tag.
  bool lstJSON_ConstructContextualMenu(QMenu* menu, const QPoint& point);
  bool lstJSON_ContextualMenuItemSelected(QAction* item);
  SegmentedButtonBRV* TreeActions() const { return segTreeActions; }
  SplitterBarBRV* SplitLeft() const { return splitLeft; }

  JSONViewerWork& Work() { return mWork; }
  CrossToolbarBRV* Toolbar() const { return xViewerToolbar; }
  JSONTableRows& Rows() { return mRows; }
  DesktopTableBRV* lstJSON() const { return mTree; }
  QPlainTextEdit* txtContent() const { return mContent; }
  QLineEdit* txtSearch() const { return mSearch; }
  QLabel* lblSearchResults() const { return mSearchResults; }
  QComboBox* popContentMode() const { return mContentMode; }

  // Tree edits on the selected row: "add", "edit" or "remove".
  void BeginTreeEdit(const QString& action);
  void UpdateTreeActions();

  // Test seams for the modal questions; each defaults to the real dialog.
  std::function<void(const QString&)> MessageShower;
  std::function<int()> StopQuestion;  // 1 = Stop and Close
  std::function<int(const QString& fileName)> CloseSaveQuestion;  // 1 Save, -1 Don't Save, 0 Cancel
  std::function<std::optional<QString>(const QString& title, const QString& suggested)> SaveDestinationChooser;
  std::function<bool(const QString& fileName)> ReplaceQuestion;
  std::function<bool()> RemovalQuestion;
  std::function<std::optional<QString>(bool intoObject)> ChildKindChooser;  // "Dictionary", "Array", "String" …
  std::function<std::optional<PromptFields>(const QString& title, const QString& nameLabel, const QString& nameValue,
                                            const QString& valueLabel, const QString& value, const QString& okCaption,
                                            const QString& kind)>
      FieldsPrompt;

  // JSONViewerHost.
  QString ContentText() const override;
  void SetContentText(const QString& text) override;
  int ContentMode() const override;
  QString SearchText() const override;
  void SetSearchStatus(const QString& text) override;
  void StopSearchTimer() override { tmrSearch.stop(); }
  void StartSearchTimer() override { tmrSearch.start(); }
  std::optional<qint64> PasteboardChangeCount() override;
  void CopyToClipboard(const QString& text) override;
  void ShowMessage(const QString& text) override;
  void CloseWindow() override;
  void RequestQuit() override;
  bool IsQuitPending() const override;
  void SourceOpened(const QString& file) override;
  void ApplyControlState(const JSONViewerControlState& state) override;
  std::optional<QString> AskSaveDestination(const QString& title, const QString& suggestedName) override;
  bool AskReplace(const QString& fileName) override;
  void SetChangedMark(bool changed) override { setWindowModified(changed); }

 protected:
  void Opening() override;
  void Activated() override;
  void showEvent(QShowEvent* event) override;
  bool CancelClosing(bool appQuitting) override;
  void Closing() override;
  void MenuBarSelected() override;
  void Resized() override;
  void Resizing() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetupContentModes();
  void SetupViewerToolbar();
  void Relayout();
  void segTreeActions_Opening();
  void LayoutTreeActions();
  bool ConfirmDocumentClose(bool quitting);
  std::optional<PromptFields> AskTreeFields(const QString& title, const QString& nameLabel, const QString& nameValue,
                                            const QString& valueLabel, const QString& value, const QString& okCaption,
                                            const QString& kind);
  bool TreeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);

  DesktopTableBRV* mTree = nullptr;
  QPlainTextEdit* mContent = nullptr;
  QLineEdit* mSearch = nullptr;
  QLabel* mSearchResults = nullptr;
  QComboBox* mContentMode = nullptr;
  SplitterBarBRV* splitLeft = nullptr;
  std::shared_ptr<BRVAutoSplitManager> mSplitMgr;
  SegmentedButtonBRV* segTreeActions = nullptr;
  QWidget* mTreeFooter = nullptr;
  CrossToolbarBRV* xViewerToolbar = nullptr;
  bool mSearchInToolbar = false;
  int mContextRow = -1;
  QTimer tmrSearch;
  JSONTableRows mRows;
  JSONViewerWork mWork;
};

// Opening a .json file: the window that already shows it comes forward, otherwise a new one.
namespace CommandOpenJSONFile {

bool OpenJSONFile(const QString& file, bool showErrors, std::shared_ptr<SmartFolderItemBRV> grant);

// What the application answers; until the shell sets them no quit is pending and nothing is
// remembered.
void SetQuitPendingQuery(std::function<bool()> query);
void SetRememberFile(std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> remember);
bool QuitPending();
void RememberFile(const QString& file, std::shared_ptr<SmartFolderItemBRV> grant);

}  // namespace CommandOpenJSONFile
