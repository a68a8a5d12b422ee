#pragma once

#include <QByteArray>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

#include "core/plist/PlistObject.h"
#include "dataeditor/plist/ui/PropertyListNode.h"
#include "windows/ContainerBRV.h"

class ConditionTableBRV;
class PropertyListDataCellBRV;
class QAction;
class QMenu;
class QTimer;
class SegmentedButtonBRV;

// The property-list tree editor: Key, Type and Value columns over a shared value tree, rows
// built lazily as branches open, every edit written into the tree at once.
class ctnPropertyListEditorBRV : public ContainerBRV {
  Q_OBJECT

 public:
  explicit ctnPropertyListEditorBRV(QWidget* parent = nullptr);
  ~ctnPropertyListEditorBRV() override;

  // When true and the root is a dictionary, its entries are the top level (no "Root" row).
  bool RequireDictionaryRoot = false;

  // Seams to the user: an application-modal notice, the system beep, the kind menu of AddItem
  // (the chosen kind, empty when dismissed) and the hex dialog (the saved bytes, or none when
  // it was closed without Save). Tests replace them.
  std::function<void(const QString& message)> ShowMessage;
  std::function<void()> Beep;
  std::function<QString(const QStringList& kinds)> ChooseKind;
  // The question before a type change that leaves out keys (the kind name): true goes on.
  std::function<bool(const QString& kindName)> ConfirmDroppingContent;
  // The question before a removal by key of an item that holds others (its key, how many it
  // holds): true goes on.
  std::function<bool(const QString& key, qsizetype count)> ConfirmRemoval;
  std::function<std::optional<QByteArray>(const QByteArray& bytes, QWidget* parent)> EditBytes;
  // The folder of the document shown, where exporting a Data value starts; empty for a new one.
  std::function<QString()> DocumentFolder;

  // A collection with more children than this gets its rows in timed slices, so that opening a
  // wide branch never holds the main thread for long; smaller ones are added in one pass.
  int OnePassRowLimit = 2000;
  qint64 SliceMilliseconds = 8;
  // Rows of a wide branch are still being added.
  bool AddingRows() const { return !mBatches.empty(); }

  // ---- What the window uses -------------------------------------------------------------------
  void LoadValue(const PlistRef& value);
  // The live root after committing a pending in-place edit; null when that edit is refused.
  PlistRef Value();
  bool Edited() const;
  void MarkSaved();
  void ShowTreeActions();
  void AddItem();
  void RemoveItem();
  // RemoveItem for the keys and the menus: an item that holds others goes only after
  // ConfirmRemoval says yes.
  void RemoveItemAsked();
  // Whether a row is selected that RemoveItem takes away: the one rule of the Delete key, the
  // remove segment and Edit > Delete.
  bool CanRemoveItem() const;
  void ModifyData(PropertyListDataCellBRV* cell);

  // ---- Rows and cells ---------------------------------------------------------------------
  ConditionTableBRV* lstPlist() const { return mTable; }
  SegmentedButtonBRV* segTreeActions() const { return mSegments; }
  // The tree actions as menu items, each with its key while the tree has the focus: Insert,
  // F2 and Delete. Built with the tree actions; null before.
  QMenu* CommandMenu() const { return mCommandMenu; }
  PropertyListNodePtr NodeAt(qint64 row) const;
  QString Describe(const PlistRef& value) const;
  bool HasPendingCellEdit() const;
  bool CommitCell(qint64 row, qint64 column, const QString& text);
  void ApplyValue(qint64 row, const PlistRef& value);
  qint64 EditColumn(qint64 row) const;
  void EditSelectedItem();
  void EditData(qint64 row);
  void ChangeType(qint64 row, const QString& kindName);
  void UpdateTreeActions();
  PlistRef AdditionCollection() const;

  // The table's events; public so that tests can raise them as the table does.
  void lstPlist_Opening();
  bool lstPlist_ColumnHeaderPressed(int column);
  QWidget* lstPlist_ContainerAt(int row, int column);
  QMenu* lstPlist_PopupMenuForCell(int row, const QString& columnIdentifier);
  void lstPlist_PopupMenuSelected(int row, const QString& columnIdentifier, QAction* item, const QVariant& rowTag);
  void lstPlist_RowExpanded(int row);
  void lstPlist_CellFocusReceived(int row, int column);
  void lstPlist_CellFocusLost(int row, int column);
  void lstPlist_CellAction(int row, int column);
  void lstPlist_DoublePressed(int row, int column);
  void lstPlist_SelectionChanged();
  bool lstPlist_KeyDown(const QString& key);

 Q_SIGNALS:
  void EditedStateChanged();
  void ValueCommitted();

 protected:
  void Opening() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  static PlistRef EditableCollection(const PlistRef& value);
  void ReloadTree();
  void AddNode(const QString& key, const PlistRef& value, const PlistRef& parent, qint64 index);
  // Adds the rows of a collection's children; parent is the node of the row that shows it
  // (none for the top level of a dictionary root).
  void AddChildren(const PlistRef& collection, const PropertyListNodePtr& parent);
  // Adds children [from, to) and returns where it stopped: at `to`, or earlier when the slice's
  // time is up (timed only when `timed`).
  qsizetype AddChildRows(const PlistRef& collection, qsizetype from, qsizetype to, bool timed);
  void ContinueBatches();
  int RowOfNode(const PropertyListNodePtr& node) const;
  void UpdateTypedCells(qint64 row, const PlistRef& value);
  void SetEdited(bool flag);
  void RefreshCollection(const PlistRef& collection);
  void SelectAddedItem(const PlistRef& collection, const QString& key, qint64 index);
  void segTreeActions_Opening();
  void LayOut();
  int ColumnOf(const QString& identifier) const;
  // The selected row's current cell, the Key cell when the table's current cell is elsewhere.
  int CurrentColumn() const;
  // Moves the selected row's current cell by step columns in their shown order; false at an end.
  bool MoveToCell(int step);
  bool OpenTypePopup(int row);

  ConditionTableBRV* mTable = nullptr;
  SegmentedButtonBRV* mSegments = nullptr;
  bool mTreeActionsShown = false;
  QMenu* mCommandMenu = nullptr;
  void BuildCommandMenu();

  PlistRef mRoot;
  PropertyListNodePtr mEditingNode;
  QString mInitialCellText;
  qint64 mEditingColumn = 0;
  qint64 mEditingRow = 0;
  bool mEdited = false;
  struct ChildBatch {
    PropertyListNodePtr parent;
    PlistRef collection;
    qsizetype next = 0;
    // Where the branch's row and its last added child were: checked, then searched for.
    int parentRow = -1;
    int lastRow = -1;
  };
  std::vector<ChildBatch> mBatches;
  QTimer* mBatchTimer = nullptr;
  // While a slice inserts rows: where the next one goes and at which depth; -1 appends.
  int mInsertAt = -1;
  int mInsertDepth = 0;
  // Type menus handed to popup cells, which keep only a weak reference; the oldest go first.
  std::deque<QPointer<QMenu>> mTypeMenus;
};
