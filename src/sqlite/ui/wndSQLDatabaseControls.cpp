// Building the database window's controls, their connections and their layout.
#include "sqlite/ui/wndSQLDatabase.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "controls/AccessibleNames.h"
#include "controls/CheckboxBRV.h"
#include "controls/PopupMenuBRV.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/StatusLabel.h"
#include "controls/TextFieldUndo.h"
#include "controls/split/BRVAutoSplitManager.h"
#include "controls/split/SplitterBarBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "graphics/PictureBRV.h"
#include "sqlite/ui/wndSQLDatabaseInternal.h"
#include "windows/AccessibleQuiet.h"

namespace {

// Shared look and behaviour of the window's three lists: one whole row is selected at a time, and
// columns stay in the order they are set, so column indexes used elsewhere in the window keep
// their meaning.
DesktopTableBRV* MakeList(QWidget* parent, const char* name) {
  auto* table = new DesktopTableBRV(parent);
  table->setObjectName(QLatin1String(name));
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->SetDefaultRowHeight(22);
  table->DefaultFirstColumnMinimumWidthBRV = 100;
  table->QuickLookOnSpace = false;
  table->SetAllowColumnReordering(false);
  table->SetHasBorder(true);
  QFont small = table->font();
  // Two points below the list's own font, but never under 8: 13 becomes 11, 9 stays at 8. A font
  // sized in pixels reports -1 here and so also ends at 8.
  small.setPointSizeF(std::max(8.0, small.pointSizeF() - 2));
  table->setFont(small);
  return table;
}

// Label type defaults to QLabel; the record label and the filter status ask for StatusLabel
// instead, which must therefore take the same text and parent arguments.
template <typename Label = QLabel>
Label* MakeLabel(QWidget* parent, const QString& text) {
  auto* label = new Label(text, parent);
  // With Qt's automatic format, text that looks like markup would be rendered as such; plain text
  // shows a table name or message containing angle brackets as it is written.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// Creates the panes' controls at their starting positions, for a content area 500 high. These
// numbers agree with what Relayout and LayoutRecordFooter compute for that height, so a changed
// gap or button height has to be changed in both places. Segments are not added here;
// ConnectControls does that when each segmented control opens.
void wndSQLDatabase::BuildControls(QWidget* central) {
  splitLeft = new SplitterBarBRV(central);
  splitLeft->setObjectName(QStringLiteral("splitLeft"));
  splitLeft->setGeometry(168, 0, 12, 500);
  splitRight = new SplitterBarBRV(central);
  splitRight->setObjectName(QStringLiteral("splitRight"));
  splitRight->setGeometry(390, 0, 12, 500);
  // Both bars get the same limits except for MinAfter: 150 for the left bar, which is followed by
  // the structure pane, and 400 for the right one, which is followed by the wider record pane.
  for (auto [bar, minAfter] : {std::pair{splitLeft, 150}, std::pair{splitRight, 400}}) {
    BRVAutoSplitManager::SetLocks(bar, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    bar->AutoManaged = true;
    bar->MinBefore = 150;
    bar->MinAfter = minAfter;
    bar->MaxBefore = 32000;
    bar->MaxAfter = 32000;
    bar->ScopeFullWindow = true;
    // Keeps the bars out of the Tab order and stops a click on one from taking the keys away from
    // a list or the search field.
    bar->setFocusPolicy(Qt::NoFocus);
  }

  // Record pane.
  mRecordLabel = MakeLabel<StatusLabel>(central, QStringLiteral("Record"));
  mRecordLabel->setGeometry(414, 12, 366, 17);
  BRVAutoSplitManager::SetLocks(mRecordLabel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
  mNavigation = new SegmentedButtonBRV(central);
  mNavigation->setObjectName(QStringLiteral("segNavigationBar"));
  mNavigation->setGeometry(708, 459, 72, 24);
  BRVAutoSplitManager::SetLocks(mNavigation, Qt::RightEdge | Qt::BottomEdge);
  mRecords = MakeList(central, "lstRecords");
  mRecords->setGeometry(414, 105, 366, 347);
  BRVAutoSplitManager::SetLocks(mRecords, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  // Qt emits customContextMenuRequested only under this policy; without it the record menu
  // connected in ConnectControls would never be asked for.
  mRecords->setContextMenuPolicy(Qt::CustomContextMenu);
  mRecordActions = new SegmentedButtonBRV(central);
  mRecordActions->setObjectName(QStringLiteral("segRecordActions"));
  mRecordActions->setGeometry(414, 459, 96, 24);
  BRVAutoSplitManager::SetLocks(mRecordActions, Qt::LeftEdge | Qt::BottomEdge);
  mSearch = new TextFieldUndo(central);
  mSearch->setObjectName(QStringLiteral("txtTableSearch"));
  mSearch->setGeometry(414, 37, 366, 22);
  BRVAutoSplitManager::SetLocks(mSearch, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
  mSearch->setPlaceholderText(QStringLiteral("Search table"));
  mSearch->setToolTip(QStringLiteral("Find literal text across all records, including pages not currently displayed."));
  mSearch->setMaxLength(1024);
  mSearch->setAccessibleName(mSearch->placeholderText());
  mFilterColumn = new PopupMenuBRV(central);
  mFilterColumn->setObjectName(QStringLiteral("popFilterColumn"));
  mFilterColumn->setGeometry(414, 69, 236, 22);
  BRVAutoSplitManager::SetLocks(mFilterColumn, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
  // Named by what it chooses; the column it shows is its value.
  mFilterColumn->setAccessibleName(QStringLiteral("Filter column"));
  mMatchCase = new CheckboxBRV(QStringLiteral("Match case"), central);
  mMatchCase->setObjectName(QStringLiteral("chkFilterCase"));
  mMatchCase->setToolTip(QStringLiteral("Unchecked: letters match in either case, in every script."));
  // Two pixels lower-set in height than the filter popup and one pixel down, so both are centred
  // on the same line: 70 + 10 and 69 + 11 both give 80.
  mMatchCase->setGeometry(662, 70, 118, 20);
  BRVAutoSplitManager::SetLocks(mMatchCase, Qt::TopEdge | Qt::RightEdge);
  mStatus = MakeLabel<StatusLabel>(central, QString());
  mStatus->setObjectName(QStringLiteral("lblFilterStatus"));
  mStatus->setGeometry(518, 462, 182, 17);
  // The room beside the record buttons is narrow: the status takes the small font and, when a
  // count is still too long for one line, a second line.
  QFont statusFont = mStatus->font();
  // A font sized in pixels has a point size of -1, which must not be scaled and set back.
  // Otherwise 13 points become 11.
  if (statusFont.pointSizeF() > 0) statusFont.setPointSizeF(statusFont.pointSizeF() * 11.0 / 13.0);
  mStatus->setFont(statusFont);
  mStatus->setWordWrap(true);
  mStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  BRVAutoSplitManager::SetLocks(mStatus, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

  // Structure pane.
  mStructureLabel = MakeLabel(central, QStringLiteral("Structure"));
  mStructureLabel->setGeometry(192, 12, 186, 17);
  BRVAutoSplitManager::SetLocks(mStructureLabel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
  mStructure = MakeList(central, "lstStructure");
  mStructure->setGeometry(192, 37, 186, 415);
  BRVAutoSplitManager::SetLocks(mStructure, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  // Headed as its results head it, so that an empty list names the columns that will come.
  mStructure->SetColumnCount(2);
  mStructure->SetColumnHeaderAt(0, QStringLiteral("Name"));
  mStructure->SetColumnHeaderAt(1, QStringLiteral("Type"));
  mStructure->SetColumnAlignmentAt(0, Qt::AlignRight);
  mStructure->SetHasColumnHeader(true);
  mColumnActions = new SegmentedButtonBRV(central);
  mColumnActions->setObjectName(QStringLiteral("segColumnActions"));
  mColumnActions->setGeometry(192, 459, 96, 24);
  BRVAutoSplitManager::SetLocks(mColumnActions, Qt::LeftEdge | Qt::BottomEdge);

  // Table pane.
  mTables = MakeList(central, "lstTables");
  mTables->setGeometry(20, 37, 148, 415);
  BRVAutoSplitManager::SetLocks(mTables, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  mTables->SetColumnCount(1);
  mTables->SetHasColumnHeader(false);
  mTableActions = new SegmentedButtonBRV(central);
  mTableActions->setObjectName(QStringLiteral("segTableActions"));
  mTableActions->setGeometry(20, 459, 96, 24);
  BRVAutoSplitManager::SetLocks(mTableActions, Qt::LeftEdge | Qt::BottomEdge);
  mTablesLabel = MakeLabel(central, QStringLiteral("Tables"));
  mTablesLabel->setGeometry(20, 12, 148, 17);
  BRVAutoSplitManager::SetLocks(mTablesLabel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

  mRecords->SetColumnCount(2);
  mRecords->SetColumnHeaderAt(0, QStringLiteral("Field Name"));
  mRecords->SetColumnHeaderAt(1, QStringLiteral("Value"));
  mRecords->SetColumnAlignmentAt(0, Qt::AlignRight);
  mRecords->SetHasColumnHeader(true);
  mRecords->SetColumnWidths(QStringLiteral("35%,*"));
  // One row per field of the shown record: a reader hears the field with its value.
  mRecords->RowsAreFields = true;
  // The window sees the central widget's events first, in its eventFilter.
  central->installEventFilter(this);
  // Naming comes last because it needs both list and label to exist, and the Tables label is
  // created after its list.
  AccessibleNames::NameAfterLabel(mTables, mTablesLabel);
  AccessibleNames::NameAfterLabel(mStructure, mStructureLabel);
  AccessibleNames::NameAfterLabel(mRecords, mRecordLabel);
}

// Connects the controls to the window's commands. It needs BuildControls to have run, since it
// uses the control pointers directly. Most handlers run their body through Guarded, with a text
// that says which part of the window was at work; the edits of the record buttons are queued as
// window actions instead of being run inside the button's signal.
void wndSQLDatabase::ConnectControls() {
  // A filter control the keys leave reads its own hint again, not an outcome that may be gone.
  for (QWidget* control : std::initializer_list<QWidget*>{mSearch, mFilterColumn, mMatchCase}) {
    // The signal reports focus changes in the whole application, so the handler first checks that
    // this control is the one being left. Passing the control as the context ends the connection
    // when the control is destroyed.
    connect(qApp, &QApplication::focusChanged, control, [control](QWidget* old, QWidget*) {
      if (old != control || !control->isVisible() || control->accessibleDescription().isEmpty()) return;
      // Nothing to tell: the reader is leaving it.
      const AccessibleQuiet quiet;
      control->setAccessibleDescription(QString());
    });
  }
  // The controls drop their segments when they open, so the segments are built then.
  connect(mNavigation, &SegmentedButtonBRV::Opening, this, [this] {
    // Two segments of 36 make the 72 that BuildControls gives this control. The last argument is
    // the tag by which OtherPressed recognises the segment.
    mNavigation->AddButton(QStringLiteral("\u25C0"), false, 36, nullptr, QStringLiteral("Previous record"),
                           QStringLiteral("previous-record"));
    mNavigation->AddButton(QStringLiteral("\u25B6"), false, 36, nullptr, QStringLiteral("Next record"),
                           QStringLiteral("next-record"));
    mNavigation->setFixedHeight(24);
  });
  connect(mRecordActions, &SegmentedButtonBRV::Opening, this, [this] { AddEditSegments(mRecordActions, QStringLiteral("record")); });
  connect(mColumnActions, &SegmentedButtonBRV::Opening, this, [this] { AddEditSegments(mColumnActions, QStringLiteral("column")); });
  connect(mTableActions, &SegmentedButtonBRV::Opening, this, [this] { AddEditSegments(mTableActions, QStringLiteral("table")); });
  connect(mNavigation, &SegmentedButtonBRV::OtherPressed, this, [this](int index, std::shared_ptr<SegmentBRV> segment) {
    Guarded("Database navigation: ", [&] {
      // A press counts only while both the whole control and the pressed segment are enabled, and
      // it must carry a segment, whose tag is read next. The tag decides the command, so the order
      // of the segments does not matter.
      if (!segment || !mNavigation->isEnabled() || !segment->Enabled) return;
      const QString tag = segment->Tag;
      if (Is(tag, "previous-record")) GoPrevRecord();
      else if (Is(tag, "next-record")) GoNextRecord();
      (void)index;
    });
  });
  // Every change of a filter control, and Return in the field, reads the view again from its first
  // record. The window's own filling of these controls raises the same events; the work side
  // ignores them while it is applying (ApplyingUI).
  const auto filterChanged = [this] {
    Guarded("Database filter: ", [this] {
      // Comparing the generation before and after shows whether the work side took the change. If
      // it ignored the event the number stays the same, and the count must not be marked as
      // pending, because no read is on its way to settle it.
      const qint64 generation = mWork.DataGeneration();
      mWork.QueueFilterQuery(CurrentView());
      // The new filter's matches are not counted yet: a step pressed meanwhile is not held to the
      // old count, and the read it asks for stops at the last match.
      if (mWork.DataGeneration() != generation) {
        mCountPending = true;
        UpdateDataActions();
      }
    });
  };
  connect(mSearch, &TextFieldUndo::TextChanged, this, filterChanged);
  connect(mSearch, &TextFieldUndo::KeyDown, this, [this, filterChanged](const QString& key, bool& handled) {
    // An empty key has no first character to read, so it becomes 0, matches neither branch and
    // leaves handled as it was.
    const int code = key.isEmpty() ? 0 : key.at(0).unicode();
    if (code == 27) {
      // Escape empties the field without calling filterChanged itself: the resulting TextChanged
      // already asks for the view without the search text.
      mSearch->setText(QString());
      handled = true;
    } else if (code == 13 || code == 3) {
      filterChanged();
      handled = true;
    }
  });
  connect(mFilterColumn, &PopupMenuBRV::SelectionChanged, this, filterChanged);
  connect(mMatchCase, &CheckboxBRV::ValueChanged, this, filterChanged);
  // Choosing another table reads it at once, whereas a selection in the structure list below only
  // changes which commands are available.
  mTables->Events.SelectionChanged = [this] { Guarded("Database table list: ", [this] { ReloadTable(); }); };
  mStructure->Events.SelectionChanged = [this] {
    Guarded("Database structure: ", [this] {
      if (!mWork.ApplyingUI()) UpdateDataActions();
    });
  };
  mRecords->Events.SelectionChanged = [this] {
    Guarded("Database records: ", [this] {
      // While a result is being applied the rows are filled by code; status and commands are not
      // worked out from a list that is only partly filled.
      if (mWork.ApplyingUI()) return;
      UpdateDataStatus();
      UpdateDataActions();
    });
  };
  // The rows keep the order they were filled in; a header click never sorts them.
  mRecords->Events.ColumnHeaderPressed = [](int) { return true; };
  connect(mRecords, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    Guarded("Database records: ", [&] {
      // The chosen action belongs to this menu, so it is handled while the menu still exists.
      // Leaving the menu without a choice passes a null action on.
      QMenu menu(this);
      if (!lstRecords_ConstructContextualMenu(&menu, point.x(), point.y())) return;
      // The point of this signal is in the viewport's coordinates for a scrolling view; mapping it
      // from the list itself would shift the menu by the header and border.
      lstRecords_ContextualMenuItemSelected(menu.exec(mRecords->viewport()->mapToGlobal(point)));
    });
  });

  using Action = SQLDataWork::MutateAction;
  connect(mTableActions, &SegmentedButtonBRV::AddPressed, this, [this] { QueueSchemaEdit(Action::CreateTable); });
  connect(mTableActions, &SegmentedButtonBRV::EditPressed, this, [this] { QueueSchemaEdit(Action::RenameTable); });
  connect(mTableActions, &SegmentedButtonBRV::RemovePressed, this, [this] { QueueSchemaEdit(Action::DropTable); });
  connect(mColumnActions, &SegmentedButtonBRV::AddPressed, this, [this] { QueueSchemaEdit(Action::AddColumn); });
  connect(mColumnActions, &SegmentedButtonBRV::EditPressed, this, [this] { QueueSchemaEdit(Action::RenameColumn); });
  connect(mColumnActions, &SegmentedButtonBRV::RemovePressed, this, [this] { QueueSchemaEdit(Action::DropColumn); });
  // Add and Edit queue the same action; the payload tells them apart, true for a new record and
  // false for the shown one.
  connect(mRecordActions, &SegmentedButtonBRV::AddPressed, this,
          [this] { QueueWindowAction(1, QStringLiteral("BeginRecordForm"), true); });
  connect(mRecordActions, &SegmentedButtonBRV::EditPressed, this,
          [this] { QueueWindowAction(1, QStringLiteral("BeginRecordForm"), false); });
  connect(mRecordActions, &SegmentedButtonBRV::RemovePressed, this,
          [this] { QueueWindowAction(1, QStringLiteral("DeleteRecord"), QVariant()); });
  // Makes the double-click handler for one list and one edit. With five rows, row 5 and row -1 are
  // both turned away. The row is selected before the edit is queued because QueueSchemaEdit
  // receives only the action, not the row.
  const auto doublePressed = [this](DesktopTableBRV* list, Action action) {
    return [this, list, action](int row, int) {
      Guarded("Database edit: ", [&] {
        if (row < 0 || row >= list->RowCount()) return;
        list->SetSelectedRowIndex(row);
        QueueSchemaEdit(action);
      });
    };
  };
  mTables->Events.DoublePressed = doublePressed(mTables, Action::RenameTable);
  mStructure->Events.DoublePressed = doublePressed(mStructure, Action::RenameColumn);
  // Makes the delete-key handler for one list. It reports the key as used only when an edit was
  // really queued; another key, no selected row or a refused edit gives false.
  const auto deleteKey = [this](DesktopTableBRV* list, Action action) {
    return [this, list, action](const QString& key) {
      if (!IsDeleteKey(key) || list->SelectedRowIndex() < 0) return false;
      bool queued = false;
      Guarded("Database edit: ", [&] { queued = QueueSchemaEdit(action); });
      return queued;
    };
  };
  for (const auto& entry : {std::pair{mTables, Action::DropTable}, std::pair{mStructure, Action::DropColumn}}) {
    DesktopTableBRV* list = entry.first;
    // The shared list keys come first, and the delete handler is asked only when they did not use
    // the key. The handler is copied into the closure, since the one made here would not outlive
    // the loop step.
    list->Events.KeyDown = [this, list, byDelete = deleteKey(list, entry.second)](const QString& key) {
      return DatabaseListKey(list, key) || byDelete(key);
    };
  }
  // Rows here are fields of one record, so no deletion of a selected row is attached as it is for
  // tables and columns.
  mRecords->Events.KeyDown = [this](const QString& key) { return DatabaseListKey(mRecords, key); };
}

// Fits the heights to the central widget. At a height of 500 the lists end at 452, giving 415 for
// tables and structure, 347 for the record list, and buttons at 459.
void wndSQLDatabase::Relayout() {
  // The split manager moves the panes across; heights follow the bottom edge here.
  QWidget* area = centralWidget();
  if (!area) return;
  const int h = area->height();
  // Below a height of 168 the lists stop shrinking and end at 120, so the record list, which
  // starts at 105, keeps 15 pixels and the buttons may lie beyond the lower edge.
  const int listBottom = std::max(120, h - 48);
  for (DesktopTableBRV* list : {mTables, mStructure}) list->setGeometry(list->x(), 37, list->width(), listBottom - 37);
  mRecords->setGeometry(mRecords->x(), 105, mRecords->width(), std::max(1, listBottom - 105));
  for (SplitterBarBRV* bar : {splitLeft, splitRight}) bar->setGeometry(bar->x(), 0, bar->width(), h);
  const int buttons = listBottom + 7;
  for (SegmentedButtonBRV* button : {mTableActions, mColumnActions, mRecordActions, mNavigation})
    button->move(button->x(), buttons);
  // The split manager may change the x position and width of the record list, from which the
  // footer is measured, so the footer is laid out after it.
  if (mSplitMgr) mSplitMgr->WindowResizedOrResizing();
  LayoutRecordFooter();
}

// Places the arrows flush with the right edge of the record list and gives the status the room
// between them and the edit buttons. With the starting sizes the arrows go to 414 + 366 - 72 =
// 708, and the status runs from 518 for 182 pixels.
void wndSQLDatabase::LayoutRecordFooter() {
  mNavigation->move(mRecords->x() + mRecords->width() - mNavigation->width(), mNavigation->y());
  const int left = mRecordActions->x() + mRecordActions->width() + 8;
  // Room for two lines is always reserved, so a status that wraps needs no new layout. The line
  // spacing is rounded up first: 13.2 gives 28 in total.
  const int statusHeight = 2 * int(std::ceil(QFontMetricsF(mStatus->font()).lineSpacing()));
  // Centred on the buttons, even when taller than them: 28 against 24 starts two pixels above
  // their top.
  const int statusTop = mRecordActions->y() + (mRecordActions->height() - statusHeight) / 2;
  // In a very narrow pane the remaining width could be zero or negative; it is held at 1.
  mStatus->setGeometry(left, statusTop, std::max(1, mNavigation->x() - 8 - left), statusHeight);
}

// Fills a record, column or table button with Add, Edit and Delete, 32 wide each, which makes the
// 96 set in BuildControls. The noun completes the help text, as in "Delete column". It expects a
// control without segments, since the glyphs are set by index from 0.
void wndSQLDatabase::AddEditSegments(SegmentedButtonBRV* button, const QString& noun) {
  const struct {
    const char* caption;
    const QString& tag;
    const char* symbol;
    const char* verb;
  } segments[] = {{"+", SegmentedButtonBRV::kAddTag, "plus", "Add "},
                  {"Edit", SegmentedButtonBRV::kEditTag, "pencil", "Edit "},
                  {"\u2212", SegmentedButtonBRV::kRemoveTag, "minus", "Delete "}};
  // The minus caption is not ASCII and needs decoding as UTF-8; the verbs are plain ASCII, for
  // which Latin-1 is enough.
  for (const auto& segment : segments)
    button->AddButton(QString::fromUtf8(segment.caption), false, 32, nullptr, QLatin1String(segment.verb) + noun, segment.tag);
  for (int i = 0; i < 3; ++i) {
    const QString tooltip = QLatin1String(segments[i].verb) + noun;
    // Where no native symbol is available the segment keeps its text caption. The segments have to
    // exist already, as the glyph is set by position.
    if (NativeImagePtr glyph = PictureBRV::NativeSymbol(QString::fromUtf8(segments[i].symbol), tooltip, 18))
      button->SetNativeGlyph(i, glyph, true);
  }
  button->setFixedHeight(24);
}
