#pragma once

#include "app/DocumentWindows.h"
#include "core/ClosableDocument.h"
#include "viewers/xml/XMLViewerHost.h"
#include "viewers/xml/XMLViewerWork.h"
#include "viewers/xml/ui/XMLTableRows.h"
#include "windows/WindowBRV.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class BRVAutoSplitManager;
class CrossToolbarBRV;
class DesktopTableBRV;
class Graphics;
class SegmentedButtonBRV;
class SmartFolderItemBRV;
class SplitterBarBRV;

// The window of one XML document: the lazily filled element tree with child-count badges, the
// preview of the selected node (markup or text), its path and attributes, the search field and
// the tree-action bar. Its work side (worker, queues, batches, edits) is XMLViewerWork.
class wndXMLViewer : public WindowBRV, public XMLViewerHost, public BusyDocument, public ClosableDocument {
  Q_OBJECT
 public:
  explicit wndXMLViewer(QWidget* parent = nullptr);
  ~wndXMLViewer() override;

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
  bool lstXML_ConstructContextualMenu(QMenu* menu, int x, int y);
  bool lstXML_ContextualMenuItemSelected(QAction* item);
  // Keys typed in the tree; true when handled.
  bool lstXML_KeyDown(int key, Qt::KeyboardModifiers modifiers);
  bool lstXML_PaintCellText(Graphics& g, int row, int column, int x, int y);
  void segPreviewMode_Pressed(int index);

  XMLViewerWork& Work() { return mWork; }
  XMLTableRows& Rows() { return mRows; }
  CrossToolbarBRV* Toolbar() const { return xViewerToolbar; }
  DesktopTableBRV* lstXML() const { return mTree; }
  DesktopTableBRV* lstAttributes() const { return mAttributes; }
  QPlainTextEdit* txtContent() const { return mContent; }
  QLineEdit* txtSearch() const { return mSearch; }
  QLabel* lblSearchResults() const { return mSearchResults; }
  QLabel* lblNodePathValue() const { return mPathValue; }
  SegmentedButtonBRV* segTreeActions() const { return mTreeActions; }
  SegmentedButtonBRV* segPreviewMode() const { return mPreviewMode; }

  // Test seams for the modal questions; each defaults to the real dialog.
  std::function<void(const QString&)> MessageShower;
  std::function<int()> StopQuestion;                              // 1 = Stop and Close
  std::function<int(const QString& fileName)> CloseSaveQuestion;  // 1 Save, -1 Don't Save, 0 Cancel
  std::function<std::optional<QString>(const QString& title, const QString& suggested)> SaveDestinationChooser;
  std::function<bool(const QString& fileName)> ReplaceQuestion;
  std::function<bool()> RemovalQuestion;
  std::function<std::optional<XMLFieldAnswer>(const QString& title, const QString& nameLabel, const QString& nameValue,
                                              const QString& valueLabel, const QString& value, const QString& okCaption)>
      FieldsPrompt;

  // XMLViewerHost.
  QString ContentText() const override;
  void SetContentText(const QString& text) override;
  QString SearchText() const override;
  void SetSearchText(const QString& text) override;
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
  std::optional<QString> AskSaveDestination(const QString& title, const QString& suggestedName) override;
  bool AskReplace(const QString& fileName) override;
  void SetChangedMark(bool changed) override { setWindowModified(changed); }
  void SetNodePath(const QString& text) override;
  QString NodePath() const override;
  void ClearAttributes() override;
  void AddAttributeRow(const QString& name, const QString& value) override;
  void SetTreeHeading(const QString& text) override;
  void SetPreviewFont(bool markup) override;
  void ApplyControlState(const XMLViewerControlState& state) override;
  std::optional<XMLFieldAnswer> AskTreeFields(const QString& title, const QString& nameLabel, const QString& nameValue,
                                              const QString& valueLabel, const QString& value,
                                              const QString& okCaption) override;
  bool ConfirmTreeRemoval() override;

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
  void SetupXMLViewerUI();
  void SetupViewerToolbar();
  void segTreeActions_Opening();
  void segPreviewMode_Opening();
  void LayoutTreeActions();
  bool ConfirmDocumentClose(bool quitting);
  // Runs an event handler; a failure is logged instead of reaching the event loop.
  template <typename F>
  void Guarded(const char* where, F&& handler);

  DesktopTableBRV* mTree = nullptr;
  DesktopTableBRV* mAttributes = nullptr;
  QPlainTextEdit* mContent = nullptr;
  QLineEdit* mSearch = nullptr;
  QLabel* mSearchResults = nullptr;
  QLabel* mPathCaption = nullptr;
  QLabel* mPathValue = nullptr;
  QFrame* mPathRule = nullptr;
  SplitterBarBRV* splitLeft = nullptr;
  SplitterBarBRV* splitVert = nullptr;
  std::shared_ptr<BRVAutoSplitManager> mSplitMgr;
  SegmentedButtonBRV* mTreeActions = nullptr;
  SegmentedButtonBRV* mPreviewMode = nullptr;
  CrossToolbarBRV* xViewerToolbar = nullptr;
  bool mSearchInToolbar = false;
  XMLRowDescriptor mContextNode;
  QTimer tmrSearch;
  XMLTableRows mRows;
  XMLViewerWork mWork;
};

// Opening a .xml file: the window that already shows it comes forward, otherwise a new one.
namespace CommandOpenXMLFile {

bool OpenXMLFile(const QString& file, bool showErrors, std::shared_ptr<SmartFolderItemBRV> grant);

// What the application answers; until the shell sets them no quit is pending and nothing is
// remembered.
void SetQuitPendingQuery(std::function<bool()> query);
void SetRememberFile(std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> remember);
bool QuitPending();
void RememberFile(const QString& file, std::shared_ptr<SmartFolderItemBRV> grant);

}  // namespace CommandOpenXMLFile
