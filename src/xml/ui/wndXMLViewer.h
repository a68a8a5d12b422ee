#pragma once

#include "tree/ui/SourceViewerWindow.h"
#include "xml/XMLViewerWork.h"
#include "xml/XMLTreeRows.h"

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class DesktopTableBRV;
class Graphics;
class SegmentedButtonBRV;
class SplitterBarBRV;

// The XML window's tree rows on the table control: column 0 shows the label (a hit's display
// path in a flat list) and carries the descriptor as its cell tag, column 1 the type.
class XMLTableRows : public TableTreeRows<XMLTreeRows> {
 public:
  explicit XMLTableRows(DesktopTableBRV* table);

  int DepthAt(int row) const override;
  bool ExpandableAt(int row) const override;
  XMLRowDescriptor DescriptorAt(int row) const override;
  void InsertRow(int index, const XMLRowDescriptor& descriptor, int depth, bool expandable, bool flat) override;
  // One insertion on the table, however many rows.
  void InsertViewRows(int index, int depth, const std::shared_ptr<const XMLChildRows>& views, int first,
                      int count) override;
  void SetPreparedRow(int row, const XMLRowDescriptor& descriptor, bool flat) override;
  void MoveListedOntoTree(const ContentWork::MovedXMLNodes& moved, const std::shared_ptr<const XMLTree>& tree) override;
  // A listed row without its descriptor is no key yet, and has its path and position in its
  // tag: none of these make a descriptor.
  bool RowHasKey(int row, const ViewerRowKey& key) const override;
  bool RowHasPath(int row, const QString& path) const override;
  bool PathSteps(const QString& path, QList<qint64>& steps) const override;
  qint64 PositionAt(int row) const override;

 private:
  // What a run of listed rows reads as its rows are made, for as long as any of them is pending.
  struct ListedViews {
    std::shared_ptr<const XMLChildRows> Views;
  };
  std::vector<std::weak_ptr<ListedViews>> mListed;
};

// The window of one XML document: the lazily filled element tree with child-count badges, the
// preview of the selected node (markup or text), its path and attributes, the search field and
// the tree-action bar. Its work side (worker, queues, batches, edits) is XMLViewerWork.
class wndXMLViewer : public SourceViewerWindow, public XMLViewerHost {
  Q_OBJECT
 public:
  explicit wndXMLViewer(QWidget* parent = nullptr);

  void BeginOpenSource(bool showErrors, const QByteArray& initialBytes) override { mWork.BeginOpenSource(showErrors, initialBytes); }
  void ConfigureNewDocument() override;

  // The tree's context menu: false when no menu opens; the choice is acted on by its tag.
  bool lstXML_ConstructContextualMenu(QMenu* menu, int x, int y);
  bool lstXML_ContextualMenuItemSelected(QAction* item);
  // Keys typed in the tree; true when handled.
  bool lstXML_KeyDown(int key, Qt::KeyboardModifiers modifiers);
  bool lstXML_PaintCellText(Graphics& g, int row, int column, int x, int y);
  // What a reader hears of a text row's first cell: its label and its text, the text cut at
  // kSpokenTextLength characters; empty for any other row.
  static constexpr int kSpokenTextLength = 200;
  QString SpokenNodeText(int row) const;
  void segPreviewMode_Pressed(int index);

  XMLViewerWork& Work() { return mWork; }
  XMLTableRows& Rows() { return mRows; }
  DesktopTableBRV* lstXML() const { return mTree; }
  DesktopTableBRV* lstAttributes() const { return mAttributes; }
  QLabel* lblNodePathValue() const { return mPathValue; }
  SegmentedButtonBRV* segTreeActions() const { return mTreeActions; }
  SegmentedButtonBRV* segPreviewMode() const { return mPreviewMode; }

  // Test seam for the edit prompt; defaults to the real dialog.
  std::function<std::optional<XMLFieldAnswer>(const QString& title, const QString& nameLabel, const QString& nameValue,
                                              const QString& valueLabel, const QString& value, const QString& okCaption)>
      FieldsPrompt;

  // XMLViewerHost.
  QString NodePath() const override;
  void ApplyXML(const XMLViewerOutcome::Outcome& outcome) override;
  void ApplyControlState(const XMLViewerControlState& state) override;
  // A tree edit's two prompts, as the window asks them when the work hands them over.
  std::optional<XMLFieldAnswer> AskTreeFields(const QString& title, const QString& nameLabel, const QString& nameValue,
                                              const QString& valueLabel, const QString& value,
                                              const QString& okCaption);
  bool ConfirmTreeRemoval();

 protected:
  const ViewerOpenHooks& OpenHooks() const override;
  const FileType* DocumentFileType() const override;
  void StartSearch() override { mWork.BeginSearch(std::nullopt); }
  bool TreeKey(int key, Qt::KeyboardModifiers modifiers) override { return lstXML_KeyDown(key, modifiers); }
  bool BuildTreeMenu(QMenu* menu, const QPoint& point) override {
    return lstXML_ConstructContextualMenu(menu, point.x(), point.y());
  }
  void TreeMenuChosen(QAction* item) override { lstXML_ContextualMenuItemSelected(item); }
  void ContentAreaResized() override { LayoutTreeActions(); }
  void SetupOnce() override;
  QString ToolbarSuffix() const override { return QStringLiteral(".xml.source.v1"); }
  QList<QWidget*> TabOrder() const override;
  ToolbarButtonStyle ExportStyle() const override { return ToolbarButtonStyles::DropDownMenu; }
  void ConnectToolbar(CrossToolbarBRV* toolbar) override;
  void Resized() override;
  void Resizing() override { Resized(); }

 private:
  void segTreeActions_Opening();
  void segPreviewMode_Opening();
  void UpdatePreviewMenu();
  void LayoutTreeActions();
  void PlacePathLine();
  void ShowNodePath();
  // What the XML outcomes do.
  void SetSearchText(const QString& text);
  void SetNodePath(const QString& text);
  void ClearAttributes();
  void AddAttributeRow(const QString& name, const QString& value, const QString& whole);
  // Copy of one attribute row: its name and, where the value shows cut, the whole value.
  void CopyAttributeRow();
  void SetTreeHeading(const QString& text);
  void SetPreviewFont(bool markup);
  bool eventFilter(QObject* watched, QEvent* event) override;

  DesktopTableBRV* mAttributes = nullptr;
  QLabel* mPathCaption = nullptr;
  QLabel* mPathValue = nullptr;
  QString mNodePath;  // whole; the label may show it shortened
  bool mPlacingPathLine = false;
  QFrame* mPathRule = nullptr;
  SplitterBarBRV* splitVert = nullptr;
  SegmentedButtonBRV* mTreeActions = nullptr;
  QAction* mMenuPreview[2] = {nullptr, nullptr};
  SegmentedButtonBRV* mPreviewMode = nullptr;
  XMLRowDescriptor mContextNode;
  XMLTableRows mRows;
  XMLViewerWork mWork;
};

// Opening a .xml file: the window that already shows it comes forward, otherwise a new one.
namespace CommandOpenXMLFile {

bool OpenXMLFile(const QString& file, bool showErrors, std::shared_ptr<SmartFolderItemBRV> grant);

// A test's stand-ins for what the window asks the application; without them the application
// answers (ViewerOpenHooks).
void SetQuitPendingQuery(std::function<bool()> query);
void SetRememberFile(std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> remember);
bool QuitPending();
void RememberFile(const QString& file, std::shared_ptr<SmartFolderItemBRV> grant);

}  // namespace CommandOpenXMLFile
