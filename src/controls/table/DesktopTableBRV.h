#pragma once

#include <QAccessible>
#include <QColor>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QFont>
#include <QStringList>
#include <QTimer>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controls/table/TableRowModel.h"
#include "graphics/Graphics.h"
#include "graphics/PictureBRV.h"
#include "windows/EditMenuTarget.h"

class DesktopTableDelegate;
class Dictionary;

// Per-column settings of the table. Widths follow the column-width syntax of TableColumnWidths.
struct TableColumnAttributes {
  QString WidthExpression;  // empty counts as "*"
  QString MinWidthExpression;
  QString MaxWidthExpression;
  bool UserResizable = true;
  bool Visible = true;
  QVariant Tag;
  int SortDirection = 0;  // 1 ascending, -1 descending, 0 none
  bool Sortable = true;
  int AlignmentOffset = 0;
  Qt::Alignment Alignment = Qt::AlignLeft;  // of the cell text: left, centred or right
  TableCellType Type = TableCellType::Normal;
  int WidthActual = 0;  // as last laid out
};

// The table behind every list and tree of the windows: a view over a flat row store whose rows
// carry a depth and an expanded state, with columns known by identifier, saved layouts, width
// fitting, type-to-select, disclosure keys, per-cell metadata kept in cell tags and painting hooks.
//
// The code that uses a table attaches to its events through the handlers in Events; a handler
// left empty counts as not handled.
class DesktopTableBRV : public QTableView, public EditMenuTarget {
  Q_OBJECT

 public:
  // Cell-tag markers and metadata keys.
  static inline const QString kSeparatorMarker = QStringLiteral("Brevant.Table.Separator");
  static inline const QString kScrollingHeadingMarker = QStringLiteral("Brevant.Table.ScrollingHeading");
  static inline const QString kBadgeKey = QStringLiteral("Brevant.Table.Badge");
  static inline const QString kMutedKey = QStringLiteral("Brevant.Table.Muted");
  static inline const QString kSortValueKey = QStringLiteral("Brevant.Table.SortValue");
  static inline const QString kRowPictureKey = QStringLiteral("Brevant.Table.RowPictureBRV");
  static inline const QString kLegacyPictureKey = QStringLiteral("picture");
  static inline const QString kRowPicturePointsKey = QStringLiteral("Brevant.Table.RowPicturePoints");
  static inline const QString kTemplateRowImageKey = QStringLiteral("Brevant.Table.TemplateRowImage");
  static inline const QString kTemplatePointsKey = QStringLiteral("points");
  static inline const QString kPictureInsetKey = QStringLiteral("Brevant.Table.PictureInset");
  static inline const QString kLayoutPrefix = QStringLiteral("TableColumnsV1:");

  // A key as the key handlers see it: one character, arrows and navigation keys as codes below.
  static QString KeyStringFor(const QKeyEvent* event);

  // Key codes as the table's key handlers see them.
  static constexpr ushort kKeyLeft = 28;
  static constexpr ushort kKeyRight = 29;
  static constexpr ushort kKeyUp = 30;
  static constexpr ushort kKeyDown = 31;

  struct EventHandlers {
    std::function<void()> Opening;
    std::function<void()> Closing;
    std::function<void(int row, int column)> DoublePressed;
    std::function<bool(int x, int y)> MouseDown;
    std::function<bool(int column)> ColumnHeaderPressed;
    // In-place editing: an editor opened on the cell, its editor lost the focus (the edit ended),
    // and a text cell's edit was committed or a check box toggled. A commit raises CellFocusLost
    // and then CellAction; Escape raises CellFocusLost alone and leaves the cell's text as it was.
    std::function<void(int row, int column)> CellFocusReceived;
    std::function<void(int row, int column)> CellFocusLost;
    std::function<void(int row, int column)> CellAction;
    std::function<void()> FocusLost;
    std::function<PictureBRVPtr(int row, int column)> CellPictureRequested;
    std::function<PictureBRVPtr(int row)> RowPictureRequested;
    std::function<bool(const QString& key)> KeyDown;
    std::function<PictureBRVPtr(int row, int size, const QColor& colour)> SourceListIcon;
    std::function<bool(Graphics& g, int row, int column, int x, int y)> PaintCellText;
    std::function<bool(Graphics& g, int row, int column)> PaintCellBackground;
    std::function<void(Graphics& g)> PaintBackground;
    std::function<double(Graphics& g, int row, int column)> MeasureCellContentWidth;
    std::function<bool()> QuickLookRequested;
    std::function<bool(int row1, int row2, int column, int& result)> RowComparison;
    // Framework events passed through unchanged.
    std::function<void()> SelectionChanged;
    std::function<void(int row)> RowExpanded;
    std::function<void(int row)> RowCollapsed;
  };
  EventHandlers Events;

  explicit DesktopTableBRV(QWidget* parent = nullptr);
  ~DesktopTableBRV() override;

  // ---- Public settings -------------------------------------------------------------------
  bool QuickLookOnSpace = false;
  int DefaultFirstColumnMinimumWidthBRV = 100;
  // F2, Return or a typed character on a row opens the editor of its text cell (the current
  // cell, else the row's first TextField cell); what was typed becomes the cell's new text.
  // For forms whose rows are edited rather than chosen: it takes the place of type-to-select.
  bool EditsOnKeys = false;
  // Each row is one field of a form, named by its first cell: a reader hears any of its cells as
  // the whole row ("age, Integer, 40"), and a cell's editor is named after the field ("age").
  bool RowsAreFields = false;

  // Sources of time and keyboard state; replaceable so that tests can drive them. The keyboard
  // state counts only outside a key event: while one is handled, its own modifiers count.
  std::function<double()> MicrosecondClock;
  std::function<Qt::KeyboardModifiers()> KeyboardState;
  // The modifiers of the key being handled; outside a key event the keyboard's state (none
  // without a KeyboardState).
  Qt::KeyboardModifiers KeyModifiers() const;

  // ---- The framework table ------------------------------------------------------------------
  TableRowModel* RowModel() const { return mModel; }
  int RowCount() const { return mModel->RowCount(); }
  int LastRowIndex() const { return RowCount() - 1; }
  int ColumnCount() const { return mModel->ColumnCount(); }
  int LastColumnIndex() const { return ColumnCount() - 1; }
  void SetColumnCount(int count);

  // Appends a row (a child row while a row expands); its index becomes LastAddedRowIndex.
  void AddRow(const QStringList& texts);
  void AddExpandableRow(const QStringList& texts);
  void AddRowAt(int index, const QStringList& texts, int depth = 0);
  // A batch of rows at one depth; costs the rows added, not a rebuild.
  void InsertRows(int index, const QList<QStringList>& texts, int depth);
  // A batch of rows made only when first drawn or asked for; see TableRowModel::InsertPendingRows.
  void InsertPendingRows(int index, int count, TablePendingRows rows);
  void RemoveRowAt(int row);
  void RemoveRows(int row, int count);
  virtual void RemoveAllRows();
  int LastAddedRowIndex() const { return mLastAddedRow; }

  QString CellTextAt(int row, int column) const;
  void SetCellTextAt(int row, int column, const QString& text);
  // Whether SetCellTextAt tells a screen reader of a changed text in the focused row; off while
  // an owner that tells its cells itself (the hex grid) rewrites them.
  bool TellsTextChanges = true;
  QVariant CellTagAt(int row, int column) const;
  void SetCellTagAt(int row, int column, const QVariant& tag);
  bool CellBoldAt(int row, int column) const;
  void SetCellBoldAt(int row, int column, bool bold);
  bool CellItalicAt(int row, int column) const;
  void SetCellItalicAt(int row, int column, bool italic);
  int CellAlignmentOffsetAt(int row, int column) const;
  void SetCellAlignmentOffsetAt(int row, int column, int offset);
  // The cell's own type, or its column's when the cell has none.
  TableCellType CellTypeAt(int row, int column) const;
  void SetCellTypeAt(int row, int column, TableCellType type);
  QString CellTooltipAt(int row, int column) const;
  void SetCellTooltipAt(int row, int column, const QString& text);
  bool CellCheckBoxValueAt(int row, int column) const;
  // What a screen reader reads for a cell whose own text says nothing of it (a check box, a
  // control placed in the cell); empty to read the text.
  virtual QString AccessibleCellText(int row, int column) const;
  void SetCellCheckBoxValueAt(int row, int column, bool checked);

  QVariant RowTagAt(int row) const;
  void SetRowTagAt(int row, const QVariant& tag);
  int RowHeightAt(int row) const;
  void SetRowHeightAt(int row, int height);
  int RowDepthAt(int row) const;
  bool RowExpandableAt(int row) const;
  void SetRowExpandableAt(int row, bool expandable);
  // How many rows an opened row holds while its owner still adds them in slices (a reader is
  // told the whole count, not the slices' so far); -1 when they are all in.
  int RowArrivingChildCountAt(int row) const;
  void SetRowArrivingChildCountAt(int row, int count);
  bool RowExpandedAt(int row) const;
  // Expanding raises RowExpanded, in which the owner adds the children; collapsing removes them.
  void SetRowExpandedAt(int row, bool expanded);
  bool SectionHeaderAt(int row) const;
  void SetSectionHeaderAt(int row, bool header);
  PicturePtr RowImageAt(int row) const;
  void SetRowImageAt(int row, const PicturePtr& image);

  QVariant ColumnTagAt(int column) const;
  void SetColumnTagAt(int column, const QVariant& tag);
  QString ColumnHeaderAt(int column) const;
  void SetColumnHeaderAt(int column, const QString& text);
  // The comma-separated width expressions of all columns.
  void SetColumnWidths(const QString& list);
  QString ColumnWidths() const;
  // Column attributes; setters lay the header out again.
  const TableColumnAttributes& ColumnAttributesAt(int column) const;
  int ColumnWidthActual(int column) const;
  QString ColumnWidthExpression(int column) const;
  void SetColumnWidthExpression(int column, const QString& expression);
  int ColumnMinWidthActual(int column) const;
  QString ColumnMinWidthExpression(int column) const;
  void SetColumnMinWidthActual(int column, int width);
  void SetColumnMinWidthExpression(int column, const QString& expression);
  int ColumnMaxWidthActual(int column) const;
  void SetColumnMaxWidthActual(int column, int width);
  bool ColumnUserResizable(int column) const;
  void SetColumnUserResizable(int column, bool resizable);
  bool ColumnVisibleAt(int column) const;
  void SetColumnVisibleAt(int column, bool visible);
  int ColumnAlignmentOffsetAt(int column) const;
  // Left, centred or right text in a column's cells.
  Qt::Alignment ColumnAlignmentAt(int column) const;
  void SetColumnAlignmentAt(int column, Qt::Alignment alignment);
  void SetColumnAlignmentOffsetAt(int column, int offset);
  TableCellType ColumnTypeAt(int column) const;
  void SetColumnTypeAt(int column, TableCellType type);

  // Sorting.
  int SortingColumn() const { return mSortingColumn; }
  void SetSortingColumn(int column);
  int ColumnSortDirectionAt(int column) const;
  void SetColumnSortDirectionAt(int column, int direction);
  bool ColumnSortableAt(int column) const;
  void SetColumnSortableAt(int column, bool sortable);
  // Sorts the rows by the sorting column, siblings among themselves with their branches.
  void Sort();

  // Selection and scrolling.
  int SelectedRowIndex() const;
  void SetSelectedRowIndex(int row);
  int SelectedRowCount() const;
  bool RowSelectedAt(int row) const;
  void SetRowSelectedAt(int row, bool selected);
  void SetScrollPosition(int row);

  // The Edit menu's Copy and Select All while the table has the focus. The copied text holds the
  // selected rows top to bottom, one line each, with the visible columns' cell texts in their
  // shown order separated by TAB. Select All selects every row.
  QString SelectedRowsText() const;
  void CopySelectedRows();
  void SelectAllRows();
  bool OwnsEditCommand(const QString& name) const override;
  bool HandleEditCommand(const QString& name) override;
  bool EditCommandEnabled(const QString& name) const override;
  // The owner's removal of the selection, one command for the Delete key and Edit > Delete:
  // whether it would act now, and the act. Without them the table has no Delete of its own.
  std::function<bool()> CanDeleteSelection;
  std::function<void()> DeleteSelection;
  // The owner's copy of one selected row, for Copy's key and Edit > Copy alike, where what it
  // copies is not the row's cells; without it, and for several rows, Copy puts the selected
  // rows' cells on the clipboard.
  std::function<void()> CopySelection;
  int ScrollPositionX() const;
  void SetScrollPositionX(int x);

  // Table-wide look.
  bool AllowExpandableRows = false;
  bool AllowColumnReordering() const;
  void SetAllowColumnReordering(bool allow);
  bool AllowResizableColumns = true;
  bool HasColumnHeader() const;
  void SetHasColumnHeader(bool has);
  bool HasBorder() const;
  void SetHasBorder(bool has);
  bool HasHorizontalScrollbar() const;
  void SetHasHorizontalScrollbar(bool has);
  bool HasVerticalScrollbar = true;
  bool AllowAutoHideScrollbars = true;
  bool HasAlternatingRowColors() const;
  void SetHasAlternatingRowColors(bool has);
  bool HasTranslucentBackground = false;
  bool HasTranslucentHeader = false;
  bool Transparent = false;
  bool AllowFocusRing = true;
  // Whether the table answers Copy and Select All (menu items and their keys) with its rows; a
  // grid whose rows are not what its edits act on turns this off.
  bool AllowCopyAndSelectAll = true;
  int DefaultRowHeight() const { return mDefaultRowHeight; }
  void SetDefaultRowHeight(int height);
  int HeaderHeight() const;
  QString FontName() const { return mFontName; }
  void SetFontName(const QString& name);
  float FontSize() const { return mFontSize; }
  void SetFontSize(float size);
  bool Bold = false;
  bool Italic = false;
  std::optional<QColor> AlternatingRowColor;
  std::optional<QColor> GridColor;

  // Whether the table is in its window's front and has the focus there.
  virtual bool IsActiveTable() const;
  virtual bool IsFocusedTable() const;
  // A focused table with no selected row (empty, or only a current cell) draws a focus frame in
  // the accent colour inside its edge; a selected row shows the focus by its colour.
  double ScaleFactor() const;
  bool IsEditingCell() const;

  // ---- In-place editing ---------------------------------------------------------------------
  // A TextField cell opens its line editor by the usual gestures (a click on a cell of the
  // selected row, a double click); EditCellAt opens one on any cell, scrolled into view, and gives
  // it the focus. CheckBox cells toggle on a click or on Space and raise CellAction.
  void EditCellAt(int row, int column);
  // The cell whose editor is open, -1 when none.
  int EditingRow() const { return mEditingRow; }
  int EditingColumn() const { return mEditingColumn; }
  // The open editor's current text; empty without an editor.
  QString CellEditorText() const;
  void SetCellEditorText(const QString& text);
  // Ends the open edit as Return (commit: the text goes into the cell, CellAction follows) or as
  // Escape would; nothing without an open editor.
  void EndCellEdit(bool commit);
  int ColumnFromXY(int x, int y) const;
  void RefreshCellAt(int row, int column);
  void Refresh();

  // The framework's handlers: the view calls these; tests may call them directly.
  void Event_Opening();
  void Event_Closing();
  void Event_DoublePressed(int row, int column);
  bool Event_MouseDown(int x, int y);
  bool Event_ColumnHeaderPressed(int column);
  void Event_CellFocusReceived(int row, int column);
  void Event_CellFocusLost(int row, int column);
  void Event_CellAction(int row, int column);
  void Event_FocusLost();
  bool Event_KeyDown(const QString& key);
  void Event_ColumnReordered(int from, int to);
  void Event_ColumnResized(int column, int width);
  bool Event_PaintCellText(Graphics& g, int row, int column, int x, int y);
  bool Event_PaintCellBackground(Graphics& g, int row, int column);
  void Event_PaintBackground(Graphics& g);
  bool Event_RowComparison(int row1, int row2, int column, int& result);

  // ---- Operations of the table ---------------------------------------------------------------
  virtual bool UsesDarkListColors() const { return mDarkListMode; }
  virtual void SetDarkListMode(bool enabled);
  virtual void SetRowPictureRetina(int row, const PictureBRVPtr& picture) { SetRowPictureBRV(row, picture, 0); }
  virtual void MarkSeparator(int row);
  virtual QString ColumnIdentifierAt(int column) const;
  virtual int ColumnForIdentifier(const QString& identifier) const;
  virtual void SetCellTextForIdentifier(int row, const QString& identifier, const QString& value);
  virtual void SetIconColumnIdentifier(const QString& identifier) { mIconColumnIdentifier = identifier; }
  virtual void EnsureLeadingColumnMinimumBRV();
  virtual void ConfigureColumns(const QString& layoutKey, const QStringList& identifiers, const QStringList& headers,
                                const QStringList& widths, const std::optional<Dictionary>& minimums);
  virtual void SaveColumnLayout();
  virtual QString CellTextForIdentifier(int row, const QString& identifier) const;
  virtual void AutoFitColumnsIfUnsaved(bool fitToView);
  virtual void AdjustColumnWidths(bool allowShrink, bool fitToView);
  virtual void SetSourceListMode(bool enabled, bool largeIcons, bool bordered);
  virtual void SetLargeIcons(bool large);
  virtual int SourceListSmallRowHeight() const { return 28; }
  virtual int SourceListIconSize() const { return mSourceListLargeIcons ? 32 : 16; }
  virtual void LayoutSourceListRow(int row);
  virtual bool IsSourceListHeading(int row) const;
  virtual bool HandleDisclosureKey(const QString& key);
  virtual int SourceListLeadingEdge(int naturalLeft) const;
  virtual void AddSourceListHeading(const QString& caption);
  virtual void AddSourceListRow(const QString& caption, bool sectionHeader, const QVariant& rowTag,
                                const PictureBRVPtr& picture);
  virtual void SetDropTarget(int row);
  virtual void SetSourceListDropCaption(const QString& caption);
  virtual int DropTarget() const { return mSourceListDropTarget; }
  virtual void SetSourceListBoxCount(int column, bool show);
  virtual void SetSourceListRowCount(int row, const QString& count);
  virtual bool SelectByTyping(const QString& key);
  virtual bool HandleQuickLookKey(const QString& key);
  virtual bool HasSortMenuChoices() const;
  virtual void SetTemplateRowImage(int row, const PicturePtr& picture, int points);
  virtual void ClearTemplateRowImage(int row);
  virtual PictureBRVPtr RowPictureRetina(int row) const { return RowPictureBRV(row); }
  virtual PictureBRVPtr RowPictureBRV(int row) const;
  virtual void SetRowPictureBRV(int row, const PictureBRVPtr& picture) { SetRowPictureBRV(row, picture, 0); }
  virtual void SetRowPictureBRV(int row, const PictureBRVPtr& picture, int points);
  virtual void SetCellPictureColumnBRV(const QString& identifier, int points);
  virtual void SortAfterExpansionBRV();
  virtual void SetColumnUsesSortValueBRV(int column, bool uses);
  virtual bool ColumnUsesSortValueBRV(int column) const;
  virtual void SetCellSortValueBRV(int row, int column, const QVariant& value);
  virtual QVariant CellSortValueBRV(int row, int column) const;
  virtual void SetCellSortValueForIdentifierBRV(int row, const QString& identifier, const QVariant& value);
  virtual bool CompareSortValuesBRV(int row1, int row2, int column, int& result);
  virtual void ApplyTwoLineRowStyleBRV() { SetDefaultRowHeight(44); }
  virtual void DrawTwoLineCellBRV(Graphics& g, int row, const QString& title, const QString& subtitle, double x,
                                  double right);
  virtual void FillRemainingColumnWidthBRV(int column);
  virtual void SetCellBadgeBRV(int row, int column, const QString& text);
  virtual void SetCellMutedBRV(int row, int column, bool muted);

  // One-pixel border lines along the bottom and right edges of a rectangle.
  static void DrawPaneBorder(Graphics* g, double x, double y, double width, double height, bool bottom, bool right);

  // Read-outs of the table's own state, for its users and tests.
  QString ColumnPreferenceKey() const { return mColumnPreferenceKey; }
  const std::vector<int>& PreferredColumnWidths() const { return mPreferredColumnWidths; }
  bool ColumnLayoutRestored() const { return mColumnLayoutRestored; }
  bool UserAdjustedColumns() const { return mUserAdjustedColumns; }
  bool InitialAutoFitCompleted() const { return mInitialAutoFitCompleted; }
  bool RestoringColumnLayout() const { return mRestoringColumnLayout; }
  bool SizingColumns() const { return mSizingColumns; }
  int TypeSelectColumn() const { return mTypeSelectColumn; }
  QString TypeSelectPrefix() const { return mTypeSelectPrefix; }
  bool SourceListMode() const { return mSourceListMode; }
  bool SourceListLargeIcons() const { return mSourceListLargeIcons; }
  QString SourceListDropCaption() const { return mSourceListDropCaption; }
  int BoxCountColumn() const { return mBoxCountColumn; }
  bool ShowsBoxCounts() const { return mShowsBoxCounts; }
  bool ExpansionSortQueued() const { return mExpansionSortQueued; }
  std::optional<Dictionary> SourceListPreviousAppearance() const;
  std::optional<Dictionary> CellPictureSizes() const;
  int RowArtworkColumn() const;
  int RowArtworkInset(int row, int column) const;
  bool DarkListMode() const { return mDarkListMode; }

  // The width that one column's content needs, and the width columns can fill without scrolling.
  int MeasuredColumnWidth(int column, int& minimumWidth);
  // Lists up to this many rows are measured whole; longer ones by a bounded sample.
  static constexpr int kMeasureEveryRowLimit = 5000;
  static constexpr int kMeasureLeadingRows = 1000;
  static constexpr int kMeasureSampledRows = 2000;
  std::vector<int> RowsToMeasure() const;
  int AvailableColumnWidth() const;
  // Width of a legacy (always shown) vertical scroll bar; 0 where scroll bars overlay the content.
  virtual int LegacyScrollerWidth() const;

  // Draws a cell's picture at the text position and moves the position past it.
  bool PaintRowPicture(Graphics& g, int row, int column, int& x);
  bool PaintSourceListRow(Graphics& g, int row, int column, int x, int y);

  // System colours the painting uses.
  QColor SeparatorColor() const;
  QColor SelectedContentBackgroundColor() const;
  QColor UnemphasizedSelectedContentBackgroundColor() const;
  QColor SecondaryLabelColor() const;
  QColor UnemphasizedSelectedTextColor() const;
  QColor TextColor() const;
  QColor SelectedTextColor() const;
  QColor DisabledTextColor() const;
  QColor AccentThemeColor() const;

  // Whether the row counts as a focused selection: selected, table active and focused.
  bool IsFocusedSelection(int row) const;

 Q_SIGNALS:
  void RowsExpandedChanged();

 protected:
  virtual PictureBRVPtr CellArtworkForDisplay(const PictureBRVPtr& picture, int row, int column, Graphics& g);
  virtual bool PaintRowAdornments(Graphics& g, int row, int column, int x, int y);
  virtual double CellContentWidthForSizing(Graphics& g, int row, int column);
  virtual int SizingExtraWidth(int row, int column);

  QString mTypeSelectPrefix;
  double mLastTypeSelectTime = 0;
  QString mColumnPreferenceKey;
  bool mRestoringColumnLayout = false;
  QString mIconColumnIdentifier;
  // Set for the time a key event is dispatched; a key handled in a nested event loop sets its
  // own and gives the outer one back.
  std::optional<Qt::KeyboardModifiers> mKeyEventModifiers;

  // Qt view plumbing.
  void keyPressEvent(QKeyEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyboardSearch(const QString& search) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void commitData(QWidget* editor) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  friend class DesktopTableDelegate;

  struct GraphicsState {
    QString fontName;
    float fontSize;
    bool bold;
    QColor colour;
    double transparency;
  };
  static GraphicsState SaveState(const Graphics& g);
  static void RestoreState(Graphics& g, const GraphicsState& s);

  void ActivateTypeSelectColumn(int column);
  QString ColumnMinimumKeyBRV(int column) const;
  void ApplyDefaultColumnMinimumBRV(int column, int minimum);
  void ApplyPreferredColumnWidthsBRV(bool allowShrink, bool fillLeadingColumn, bool fitToView);
  void DrawSourceListCaption(Graphics& g, int row, int leadingEdge, int iconSize, int baseline, bool highlighted,
                             const QColor& colour);
  void SortExpandedRowsBRV();
  QString SortColumnKey(int column) const;
  double DrawSourceListBadge(Graphics& g, const QString& text, double leftLimit, double rightEdge,
                             const QColor& colour, bool selected);
  friend class ConditionTableBRV;

  // Header layout from the width expressions, without reporting the changes as the user's.
  void LayOutColumns();
  bool DrawsFocusFrame() const;
  // Repaints the viewport when the focus frame comes or goes.
  void RefreshFocusFrame();
  void OnSectionResized(int logical, int oldSize, int newSize);
  void OnSectionMoved(int logical, int oldVisual, int newVisual);
  void OnSectionPressed(int logical);
  void CollapseRow(int row);
  // What a screen reader is told of a change made here: a cell's state (expanded, checked) and
  // the text of a cell in the focused row.
  void TellAccessibleState(int row, int column, const QAccessible::State& changed);
  void TellAccessibleText(int row, int column);
  // After an edit of a form's field (and what its owner changed on it), the field is told once
  // when it differs from `before`, now that the keys are back on the table.
  void TellEditedRow(int row, const QStringList& before);
  QStringList RowTexts(int row) const;
  void TellExpansion(int row);
  // The row the keys are on told again with its state and its rows' count (its description).
  void TellRowState(int row);
  // The opened row whose rows are awaited, once they are in (or, timed out, without them).
  void TellAwaitedBranch(bool timedOut);
  bool HasChildRowsShown(int row) const;
  void TellCheckBox(int row, int column);
  // The column of the cell a reader is on in that row (the row's item for a hidden current
  // column in a tree), -1 when the keys are not on the row.
  int FocusedCellColumn(int row) const;
  // The cell that stands for a row in a tree: its first shown one.
  int TreeItemColumn() const;
  // Check-box cells: the one Space toggles in the selected row, and the toggle itself.
  int CheckBoxColumnForSpace(int row) const;
  // The text cell a key opens on the selected row (EditsOnKeys), -1 when none.
  int TextFieldColumnForKeys(int row) const;
  bool HandleEditKey(const QString& key);
  void ToggleCheckBoxCell(int row, int column);
  bool KeyModifierHeld(bool includeShift, bool includeOS) const;
  int TextLeftFor(int row, int column) const;
  double TextWidthOf(Graphics& g, const QString& text) const;
  void DrawTextLine(Graphics& g, const QString& text, double x, double y, double width) const;
  QFont TableFont() const;

  TableRowModel* mModel = nullptr;
  QPointer<QWidget> mCellEditor;
  int mEditingRow = -1;
  int mEditingColumn = -1;
  bool mEditCommitted = false;
  // The row's texts as the edit began; changes are held back while the edit ends.
  QStringList mEditRowTexts;
  bool mHoldTextTells = false;
  DesktopTableDelegate* mDelegate = nullptr;
  std::vector<TableColumnAttributes> mColumns;
  int mLastAddedRow = -1;
  int mExpandingRow = -1;
  int mExpandingInsertAt = -1;
  int mDefaultRowHeight = 22;
  QString mFontName = QStringLiteral("System");
  float mFontSize = 0;
  bool mHasHeader = true;
  bool mHasBorder = true;
  bool mHasHorizontalScrollbar = false;
  bool mAllowColumnReordering = false;
  bool mHasOpened = false;
  bool mClosed = false;
  bool mLayingOutHeader = false;
  bool mFocusTellQueued = false;
  // Counts the focus events told for a cell: one told while the focus came in stands for it.
  int mFocusTells = 0;
  bool mFocusArriving = false;  // inside focusInEvent
  bool mFocusFrameDrawn = false;
  bool mMeasuringItalic = false;
  int mSortingColumn = -1;

  // State of the table's features. The settings kept by key (DesktopTableBRVKeyed.h) stay out of
  // this header, which most windows include.
  struct Keyed;
  std::unique_ptr<Keyed> mKeyed;
  std::optional<QColor> mRegularGridColor;
  std::optional<QColor> mRegularAlternatingColor;
  bool mRegularColorsSaved = false;
  bool mDarkListMode = false;
  int mBoxCountColumn = 0;
  bool mBoxCountWasVisible = false;
  bool mShowsBoxCounts = false;
  int mTypeSelectColumn = -1;
  std::vector<int> mPreferredColumnWidths;
  bool mColumnLayoutRestored = false;
  bool mInitialAutoFitCompleted = false;
  bool mUserAdjustedColumns = false;
  bool mSizingColumns = false;
  bool mSourceListMode = false;
  bool mSourceListLargeIcons = true;
  int mSourceListDropTarget = -1;
  QString mSourceListDropCaption;
  bool mExpansionSortQueued = false;
  QTimer mExpansionSortTimer;
  // How long a reader waits for an opened row's rows before it is told without their count.
  static constexpr int kAwaitedBranchMs = 500;
  QPersistentModelIndex mAwaitedBranch;
  QTimer mAwaitedBranchTimer;
  bool mAwaitedBranchQueued = false;
};
