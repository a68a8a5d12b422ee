#pragma once

#include "windows/ShellDocuments.h"
#include "controls/table/DesktopTableBRV.h"
#include "controls/toolbar/ToolbarButtonStyle.h"
#include "core/ClosableDocument.h"
#include "tree/SourceViewerWork.h"
#include "tree/ui/ViewerClosing.h"
#include "tree/ui/ViewerEventEntry.h"
#include "windows/BusyFocus.h"
#include "windows/WindowBRV.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class BRVAutoSplitManager;
class CrossToolbarBRV;
class SegmentedButtonBRV;
class SmartFolderItemBRV;
class SplitterBarBRV;
struct FileType;
struct ViewerOpenHooks;

// What every tree document window is besides its kind: the document it shows and how the
// quit asks it, the host side its work reaches (preview, search status, clipboard, messages,
// saving), the toolbar, the search field and its timer, the tree's keys and context menu, the
// Edit and File menu commands, and closing. A kind builds its controls, lays them out and adds
// what is its own.
class SourceViewerWindow : public WindowBRV,
                           public SourceViewerHost,
                           public BusyDocument,
                           public ClosableDocument {
  Q_OBJECT
 public:
  ~SourceViewerWindow() override;

  QString SourceFile() const { return mViewerWork->SourceFile; }
  void SetSourceFile(const QString& file) { mViewerWork->SourceFile = file; }
  std::shared_ptr<SmartFolderItemBRV> DocumentGrant;
  bool HasOriginalSource() const { return mViewerWork->HasOriginalSource; }
  virtual void BeginOpenSource(bool showErrors, const QByteArray& initialBytes) = 0;
  // A new, untitled document.
  virtual void ConfigureNewDocument() = 0;

  // Asked by the quit sequence.
  bool IsBusy() override { return mViewerWork->IsBusy(); }
  void RequestStop() override { mViewerWork->RequestStop(); }
  bool IsSaving() override { return mViewerWork->mSavingDocument; }
  // Asked by the quit, front to back.
  bool RequestClose() override;

  bool HandleMenuCommand(const QString& itemName) override;

  CrossToolbarBRV* Toolbar() const { return xViewerToolbar; }
  QPlainTextEdit* txtContent() const { return mContent; }
  QLineEdit* txtSearch() const { return mSearch; }
  QLabel* lblSearchResults() const { return mSearchResults; }

  // Test seams for the modal questions; each defaults to the real dialog.
  std::function<void(const QString&)> MessageShower;
  std::function<int()> StopQuestion;                              // 1 = Stop and Close
  std::function<int(const QString& fileName)> CloseSaveQuestion;  // 1 Save, -1 Don't Save, 0 Cancel
  std::function<std::optional<QString>(const QString& title, const QString& suggested)> SaveDestinationChooser;
  std::function<bool(const QString& fileName)> ReplaceQuestion;
  std::function<bool()> RemovalQuestion;

  // SourceViewerHost.
  QString ContentText() const override;
  QString SearchText() const override;
  std::optional<qint64> PasteboardChangeCount() override;
  bool IsQuitPending() const override;
  // A save's two questions, as the window asks them when the work hands them over.
  std::optional<QString> AskSaveDestination(const QString& title, const QString& suggestedName);
  bool AskReplace(const QString& fileName);
  void Apply(const SourceViewerOutcome::Outcome& outcome) override;

  // What the outcomes do; the kind's own commands use them too.
  void SetContentText(const QString& text);
  void SetSearchStatus(const QString& text);
  void CopyToClipboard(const QString& text);
  void ShowMessage(const QString& text);
  void CloseWindow();
  void RequestQuit();
  void SourceOpened(const QString& file);

 protected:
  // kind: "JSON" or "XML"; tree: the kind's tree table, parented by the kind's layout.
  SourceViewerWindow(const QString& kind, DesktopTableBRV* tree, QWidget* parent);
  // The kind's work, once its members exist; every shared step goes through it.
  void AttachWork(SourceViewerWork& work) { mViewerWork = &work; }
  // Save (or Save As) of the document, the same for every kind; true when its worker started.
  bool BeginSave(bool saveAs) { return mViewerWork->BeginSourceOutputStep(true, saveAs); }

  // ---- What each kind supplies ---------------------------------------------------------------
  virtual const ViewerOpenHooks& OpenHooks() const = 0;
  virtual const FileType* DocumentFileType() const = 0;
  // The search field's text changed (after the timer) or Return was pressed in it.
  virtual void StartSearch() = 0;
  // Gives the search field the keyboard, showing the toolbar that holds it first when it is
  // hidden, so that no query is typed where it cannot be seen.
  void FocusSearchField();
  // Keys typed in the tree; true when handled.
  virtual bool TreeKey(int /*key*/, Qt::KeyboardModifiers /*modifiers*/) { return false; }
  // The tree's context menu: false when no menu opens; the choice is acted on by its tag.
  virtual bool BuildTreeMenu(QMenu* menu, const QPoint& point) = 0;
  virtual void TreeMenuChosen(QAction* item) = 0;
  // Lays the controls out after the content area changed size (and when the window opens).
  virtual void ContentAreaResized() = 0;
  // The tree was moved or sized by the split manager.
  virtual void TreeGeometryChanged() {}
  // Done once, when the window first opens.
  virtual void SetupOnce() = 0;
  // The toolbar's settings: its identifier's end (".json.source.v1"), the Export item's style,
  // and connections made before it is created (a drop-down's menu).
  virtual QString ToolbarSuffix() const = 0;
  virtual ToolbarButtonStyle ExportStyle() const { return ToolbarButtonStyles::PushButton; }
  virtual void ConnectToolbar(CrossToolbarBRV* /*toolbar*/) {}

  // An event handler; a failure is logged under the window's name instead of reaching the loop.
  template <typename F>
  void Guard(const char* where, F&& step, const std::function<void(const QString&)>& shown = {}) {
    ViewerEventEntry::Run(mWindowName, where, std::forward<F>(step), shown);
  }
  template <typename F>
  bool GuardAnswer(const char* where, F&& step) {
    return ViewerEventEntry::Answer(mWindowName, where, std::forward<F>(step));
  }

  // The window at its designed size with its content area, which the kind fills: the title of a
  // new document, the tree at its place and the split bar to its right.
  QWidget* BuildContentArea(const QString& untitledTitle, const QRect& tree, const QRect& bar);
  // A bar the split manager drags, within at least minBefore and minAfter pixels.
  static SplitterBarBRV* MakeSplitter(QWidget* parent, const char* name, const QRect& geometry, int minBefore, int minAfter,
                                      Qt::Edges locks);
  // The end of the kind's constructor, once its controls exist: the search field's timer and
  // signals, the key and resize filters, and the first opening.
  void FinishConstruction();
  // What the control states of every kind share.
  void ApplySharedState(const SourceViewerControlState& state);

  // The window's own menu, named for its kind: the tree bar's add, edit and remove (Insert, F2
  // and Delete while the tree has the focus; captions in that order), then the kind's exports
  // as (toolbar command, caption). Each item runs its button's command and is on when it is.
  void BuildKindMenu(const QString& title, SegmentedButtonBRV* treeActions, const QStringList& treeCaptions,
                     const QList<std::pair<QString, QString>>& exports);
  // Sets the menu's items as the tree bar and the toolbar are set; after every change of them.
  void UpdateKindMenu();
  QMenu* KindMenu() const { return mKindMenu; }
  // The kind's controls in reading order; the toolbar's buttons come first on the Tab chain.
  virtual QList<QWidget*> TabOrder() const = 0;

  void Opening() override;
  void Activated() override;
  void showEvent(QShowEvent* event) override;
  bool CancelClosing(bool appQuitting) override;
  void Closing() override;
  void MenuBarSelected() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  DesktopTableBRV* mTree = nullptr;
  QPlainTextEdit* mContent = nullptr;
  QLineEdit* mSearch = nullptr;
  QLabel* mSearchResults = nullptr;
  SplitterBarBRV* splitLeft = nullptr;
  std::shared_ptr<BRVAutoSplitManager> mSplitMgr;
  CrossToolbarBRV* xViewerToolbar = nullptr;
  bool mSearchInToolbar = false;
  QTimer tmrSearch;
  BusyFocus mTreeFocus;

 private:
  void SetupViewerToolbar();
  // Return, Enter or Down in the search field; true when handled.
  bool SearchFieldKey(int key);
  // The window as the closing flow sees it.
  ViewerClosing ClosingFlowState();

  // Chains the toolbar's buttons and the kind's controls for Tab, once the toolbar exists.
  void ChainTabOrder();

  QString mWindowName;
  QWidget* mContentArea = nullptr;
  QMenu* mKindMenu = nullptr;
  SegmentedButtonBRV* mMenuTreeActions = nullptr;
  QList<std::pair<QString, QAction*>> mMenuExports;
  QAction* mMenuTree[3] = {nullptr, nullptr, nullptr};
  bool mExportEnabled = false;
  SourceViewerWork* mViewerWork = nullptr;
  bool mSetUp = false;
};

// The part of a kind's tree rows that is the same on the table control for every kind: counts,
// expansion, selection, scrolling and the table's row events, which reach the shared work
// through the rows' callbacks and end there if they fail. Rows is the kind's rows interface.
template <class Rows>
class TableTreeRows : public Rows {
 public:
  int RowCount() const override { return mTable->RowCount(); }
  bool IsExpanded(int row) const override { return row >= 0 && row < RowCount() && mTable->RowExpandedAt(row); }
  void SetExpanded(int row, bool expanded) override {
    if (row < 0 || row >= RowCount() || !mTable->RowExpandableAt(row)) return;
    mTable->SetRowExpandedAt(row, expanded);
  }
  void RemoveAllRows() override {
    const bool had = SelectedRow() >= 0;
    mTable->RemoveAllRows();
    if (had && this->SelectionChanged && SelectedRow() < 0) this->SelectionChanged();
  }
  void RemoveRow(int index) override {
    if (index < 0 || index >= RowCount()) return;
    mTable->RemoveRowAt(index);
  }
  void SetExpandable(int row, bool expandable) override {
    if (row < 0 || row >= RowCount()) return;
    mTable->SetRowExpandableAt(row, expandable);
  }
  void SetArrivingChildCount(int row, int count) override { mTable->SetRowArrivingChildCountAt(row, count); }
  int SelectedRow() const override { return mTable->SelectedRowIndex(); }
  void SelectRow(int row) override { mTable->SetSelectedRowIndex(row); }
  int ScrollPosition() const override {
    const int top = mTable->rowAt(0);  // the row under the top edge of the viewport
    return top < 0 ? 0 : top;
  }
  void SetScrollPosition(int row) override {
    if (row <= 0) {
      mTable->verticalScrollBar()->setValue(0);
      return;
    }
    mTable->SetScrollPosition(std::min(row, RowCount() - 1));
  }

  DesktopTableBRV* Table() const { return mTable; }

 protected:
  // window: the name failures are logged under ("JSON window").
  TableTreeRows(DesktopTableBRV* table, const QString& window) : mTable(table) {
    mTable->AllowExpandableRows = true;
    mTable->Events.RowExpanded = [this, window](int row) {
      ViewerEventEntry::Run(window, "expanding a row", [&] {
        if (this->RowExpanded) this->RowExpanded(row);
      });
    };
    mTable->Events.RowCollapsed = [this, window](int row) {
      ViewerEventEntry::Run(window, "collapsing a row", [&] {
        if (this->RowCollapsed) this->RowCollapsed(row);
      });
    };
    mTable->Events.SelectionChanged = [this, window] {
      ViewerEventEntry::Run(window, "selection", [&] {
        if (this->SelectionChanged) this->SelectionChanged();
      });
    };
  }

  DesktopTableBRV* mTable;
};
