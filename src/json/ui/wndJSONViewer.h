#pragma once

#include "tree/ui/SourceViewerWindow.h"
#include "json/JSONViewerWork.h"
#include "windows/wndPrompt.h"

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class SplitterBarBRV;
class DesktopTableBRV;
class SegmentedButtonBRV;

// The JSON window's tree rows on the table control: its flat rows with depth and expansion,
// each row tagged with its JSONNodeTagBRV and showing the node's name, type, size and preview.
class JSONTableRows : public TableTreeRows<JSONTreeRows> {
 public:
  explicit JSONTableRows(DesktopTableBRV* table);

  JSONTreeRow RowAt(int row) const override;
  JSONNodeTag TagAt(int row) const override;
  bool RowMade(int row) const override;
  int DepthAt(int row) const override;
  bool ExpandableAt(int row) const override;
  // A row not made yet has no tag, so it is no key.
  bool RowHasKey(int row, const ViewerRowKey& key) const override;
  void InsertRow(int index, const JSONTreeRow& row) override;
  // One insertion on the table, however many rows; a row is made when first drawn or asked for.
  void InsertRows(int index, int count, int depth, const RowMaker& make) override;
  void SetCellText(int row, int column, const QString& text) override;
  void AdjustColumnWidths(bool shrink, bool scrollLeft) override;
};

// The window of one JSON document: the lazily expanded tree, the content pane with its three
// modes and the search field. Its work side (worker, queues, batches) is JSONViewerWork.
class wndJSONViewer : public SourceViewerWindow, public JSONViewerHost {
  Q_OBJECT
 public:
  explicit wndJSONViewer(QWidget* parent = nullptr);

  void BeginOpenSource(bool showErrors, const QByteArray& initialBytes) override { mWork.BeginOpenSource(showErrors, initialBytes); }
  void ConfigureNewDocument() override;

  // The tree's context menu: false when no menu opens; the choice is acted on by its tag.
  bool lstJSON_ConstructContextualMenu(QMenu* menu, const QPoint& point);
  bool lstJSON_ContextualMenuItemSelected(QAction* item);
  SegmentedButtonBRV* TreeActions() const { return segTreeActions; }
  SplitterBarBRV* SplitLeft() const { return splitLeft; }

  JSONViewerWork& Work() { return mWork; }
  JSONTableRows& Rows() { return mRows; }
  DesktopTableBRV* lstJSON() const { return mTree; }
  QComboBox* popContentMode() const { return mContentMode; }

  // Tree edits on the selected row: "add", "edit" or "remove".
  void BeginTreeEdit(ContentWork::TreeEditAction action);
  void UpdateTreeActions();

  // Test seams for the modal questions of tree edits; each defaults to the real dialog.
  std::function<std::optional<QString>(bool intoObject)> ChildKindChooser;  // "Dictionary", "Array", "String" …
  std::function<std::optional<PromptFields>(const QString& title, const QString& nameLabel, const QString& nameValue,
                                            const QString& valueLabel, const QString& value, const QString& okCaption,
                                            const QString& kind)>
      FieldsPrompt;

  // JSONViewerHost.
  int ContentMode() const override;
  void ApplyControlState(const JSONViewerControlState& state) override;

 protected:
  const ViewerOpenHooks& OpenHooks() const override;
  const FileType* DocumentFileType() const override;
  void StartSearch() override { mWork.BeginSearch(QString()); }
  bool TreeKey(int key, Qt::KeyboardModifiers modifiers) override;
  bool BuildTreeMenu(QMenu* menu, const QPoint& point) override { return lstJSON_ConstructContextualMenu(menu, point); }
  void TreeMenuChosen(QAction* item) override { lstJSON_ContextualMenuItemSelected(item); }
  void ContentAreaResized() override { Relayout(); }
  void TreeGeometryChanged() override { LayoutTreeActions(); }
  void SetupOnce() override;
  QString ToolbarSuffix() const override { return QStringLiteral(".json.source.v1"); }
  QList<QWidget*> TabOrder() const override;
  void Resized() override { Relayout(); }
  void Resizing() override { Relayout(); }

 private:
  void SetupContentModes();
  void Relayout();
  void segTreeActions_Opening();
  // The selected row's value, whole, onto the clipboard once the worker has it.
  void CopySelectedValue();
  void LayoutTreeActions();
  std::optional<PromptFields> AskTreeFields(const QString& title, const QString& nameLabel, const QString& nameValue,
                                            const QString& valueLabel, const QString& value, const QString& okCaption,
                                            const QString& kind);

  QComboBox* mContentMode = nullptr;
  SegmentedButtonBRV* segTreeActions = nullptr;
  QWidget* mTreeFooter = nullptr;
  int mContextRow = -1;
  JSONTableRows mRows;
  JSONViewerWork mWork;
};

// Opening a .json file: the window that already shows it comes forward, otherwise a new one.
namespace CommandOpenJSONFile {

bool OpenJSONFile(const QString& file, bool showErrors, std::shared_ptr<SmartFolderItemBRV> grant);

// A test's stand-ins for what the window asks the application; without them the application
// answers (ViewerOpenHooks).
void SetQuitPendingQuery(std::function<bool()> query);
void SetRememberFile(std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> remember);
bool QuitPending();
void RememberFile(const QString& file, std::shared_ptr<SmartFolderItemBRV> grant);

}  // namespace CommandOpenJSONFile
