/*
 * Builds the window that browses one SQLite database in three panes (tables, structure, one
 * record) and shows what its work side reads. A choice in the table list goes through ReloadTable,
 * which empties the details and queues a read; the answers come back through ApplyDatabaseOpen and
 * ApplyTableResult, which fill the lists and then refresh status and enabling. While code fills
 * controls the ApplyingUI mark is set, and the change handlers check it so that they don't start
 * new reads. Messages, record forms and exports are queued by name and run later from a timer,
 * outside the event that asked for them. Dialogs are bracketed by BeginDatabaseDialog and
 * EndDatabaseDialog, and a close asked for meanwhile is carried out after them.
 */
#include "viewers/sqlite/ui/wndSQLDatabase.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include <cmath>
#include <exception>
#include <utility>

#include "app/App.h"
#include "app/DocumentWindows.h"
#include "controls/AccessibleNames.h"
#include "controls/CheckboxBRV.h"
#include "controls/PopupMenuBRV.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/TextFieldUndo.h"
#include "controls/split/BRVAutoSplitManager.h"
#include "controls/split/SplitterBarBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "core/DocumentRegistry.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/SmartFolderItemBRV.h"
#include "graphics/ExtensionMenu.h"
#include "graphics/PictureBRV.h"
#include "prefs/CoreBasicUI.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLCSVFormat.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLRowOrder.h"
#include "sqlite/SQLSelectCheck.h"
#include "sqlite/SQLValueText.h"
#include "viewers/sqlite/ui/wndSQLDatabaseInternal.h"
#include "viewers/sqlite/ui/wndSQLQuery.h"
#include "windows/AccessibleNotify.h"
#include "windows/AppWindows.h"
#include "windows/MessageBoxes.h"
#include "windows/wndPrompt.h"

namespace SQLDatabaseWindowInternal {

QString MessageOf(const std::exception& error) { return RuntimeException::MessageOf(error); }

// Without an application object the answer is false, so the window also works where no App exists.
bool QuitPending() { return App::Instance() && App::Instance()->IsQuitPending(); }

}  // namespace SQLDatabaseWindowInternal

namespace {

// Gives log lines a number even for standard exceptions, which carry none: these yield 0, so 0 in
// a log can mean "no number" as well as an error numbered 0.
int ErrorNumberOf(const std::exception& error) {
  if (const auto* runtime = dynamic_cast<const RuntimeException*>(&error)) return runtime->ErrorNumber();
  return 0;
}

// Common setup of the three lists. Single selection of whole rows matters to the rest of the
// window, which reads the current table, column or field from one SelectedRowIndex.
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
  // Two points below the default but at least 8: 13 becomes 11, and 9 becomes 8 rather than 7. A
  // font sized in pixels reports -1 points and so also ends at 8.
  small.setPointSizeF(std::max(8.0, small.pointSizeF() - 2));
  table->setFont(small);
  return table;
}

QLabel* MakeLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  // A QLabel otherwise guesses whether its text is rich text; with plain text set, characters such
  // as < and & appear as they are.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A record value as one line of at most 256 characters. The text is cut first, at a whole
// character, so a value of megabytes costs what a short one does.
QString ShownValue(const QString& text) {
  constexpr int kLimit = 256;
  QString shown;
  int characters = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text.at(i);
    QString piece;
    if (c == QLatin1Char('\r')) {
      // A CR LF pair is consumed together and counts as one character, so "a\r\nb" becomes "a b"
      // and not "a  b". A lone CR or LF is also one space.
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      piece = QStringLiteral(" ");
    } else if (c == QLatin1Char('\n')) {
      piece = QStringLiteral(" ");
    } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      // A surrogate pair is taken as one piece and counted once, so the limit counts whole
      // characters, not UTF-16 units.
      piece = text.mid(i, 2);
      ++i;
    } else {
      piece = c;
    }
    // Tested before the piece is added, so a text of exactly 256 characters is returned whole.
    // Only a 257th leads to the cut, whose result is 253 characters plus the ellipsis, 254 in all.
    if (characters == kLimit) {
      // One more character than fits: the cut shows 253 and the ellipsis.
      int keep = 0;
      qsizetype end = 0;
      while (keep < kLimit - 3 && end < shown.size()) {
        // Walks the text from the front, stepping two units over a surrogate pair, so that the cut
        // can't fall between its halves. Cutting at unit 253 directly would do so in a text with
        // emoji before that point.
        end += shown.at(end).isHighSurrogate() && end + 1 < shown.size() ? 2 : 1;
        ++keep;
      }
      return shown.left(end) + QChar(0x2026);
    }
    shown += piece;
    ++characters;
  }
  return shown;
}

}  // namespace

// Builds the controls at fixed places for an 800 by 500 content area, then connects them, then
// empties the details. The work side gets this window as its host while the window is still under
// construction, so the controls it reaches don't exist until the body below has run.
wndSQLDatabase::wndSQLDatabase(QWidget* parent) : WindowBRV(parent), mWork(*this) {
  setWindowTitle(QStringLiteral("Untitled"));
  resize(800, 500);
  setMinimumSize(800, 400);
  setMaximumSize(32000, 32000);
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("contentArea"));
  central->resize(800, 500);
  setCentralWidget(central);

  splitLeft = new SplitterBarBRV(central);
  splitLeft->setObjectName(QStringLiteral("splitLeft"));
  splitLeft->setGeometry(168, 0, 12, 500);
  splitRight = new SplitterBarBRV(central);
  splitRight->setObjectName(QStringLiteral("splitRight"));
  splitRight->setGeometry(390, 0, 12, 500);
  // The two bars differ only in the room kept after them: 150 for the left one, 400 for the right
  // one, beyond which lie the search field, the filter row, the record list and its footer.
  for (auto [bar, minAfter] : {std::pair{splitLeft, 150}, std::pair{splitRight, 400}}) {
    BRVAutoSplitManager::SetLocks(bar, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    bar->AutoManaged = true;
    bar->MinBefore = 150;
    bar->MinAfter = minAfter;
    bar->MaxBefore = 32000;
    bar->MaxAfter = 32000;
    bar->ScopeFullWindow = true;
    bar->setFocusPolicy(Qt::NoFocus);
  }

  // Record pane.
  mRecordLabel = MakeLabel(central, QStringLiteral("Record"));
  // The panes share one grid. The right bar spans 390 to 402, the record pane starts 12 further on
  // at 414, and 414 + 366 = 780 leaves a margin of 20 in the 800 wide area. The structure pane
  // follows the left bar in the same way: 168 + 12 + 12 = 192.
  mRecordLabel->setGeometry(414, 12, 366, 17);
  BRVAutoSplitManager::SetLocks(mRecordLabel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
  mNavigation = new SegmentedButtonBRV(central);
  mNavigation->setObjectName(QStringLiteral("segNavigationBar"));
  mNavigation->setGeometry(708, 459, 72, 24);
  BRVAutoSplitManager::SetLocks(mNavigation, Qt::RightEdge | Qt::BottomEdge);
  mRecords = MakeList(central, "lstRecords");
  mRecords->setGeometry(414, 105, 366, 347);
  BRVAutoSplitManager::SetLocks(mRecords, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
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
  // The search field has no label beside it, so its placeholder also serves as the name a screen
  // reader speaks.
  mSearch->setAccessibleName(mSearch->placeholderText());
  mFilterColumn = new PopupMenuBRV(central);
  mFilterColumn->setObjectName(QStringLiteral("popFilterColumn"));
  mFilterColumn->setGeometry(414, 69, 236, 22);
  BRVAutoSplitManager::SetLocks(mFilterColumn, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
  mMatchCase = new CheckboxBRV(QStringLiteral("Match case"), central);
  mMatchCase->setObjectName(QStringLiteral("chkFilterCase"));
  mMatchCase->setToolTip(QStringLiteral("Unchecked: SQLite folds A\u2013Z only; other characters match exactly."));
  mMatchCase->setGeometry(662, 70, 118, 20);
  BRVAutoSplitManager::SetLocks(mMatchCase, Qt::TopEdge | Qt::RightEdge);
  mStatus = MakeLabel(central, QString());
  mStatus->setObjectName(QStringLiteral("lblFilterStatus"));
  mStatus->setGeometry(518, 462, 182, 17);
  // The room beside the record buttons is narrow: the status takes the small font and, when a
  // count is still too long for one line, a second line.
  QFont statusFont = mStatus->font();
  // Scales 13 points to 11 and other sizes in proportion. A font set in pixels reports a negative
  // point size, which can't be scaled, and keeps its size.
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
  // The content area can change size without the window doing so, for instance when a toolbar
  // appears; the filter lets eventFilter lay the panes out again then.
  central->installEventFilter(this);
  AccessibleNames::NameAfterLabel(mTables, mTablesLabel);
  AccessibleNames::NameAfterLabel(mStructure, mStructureLabel);
  AccessibleNames::NameAfterLabel(mRecords, mRecordLabel);

  // The controls drop their segments when they open, so the segments are built then.
  connect(mNavigation, &SegmentedButtonBRV::Opening, this, [this] {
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
      // A press is ignored when the control or the single segment is disabled. The direction is
      // taken from the tag, not from the index, so the segments may change order without changing
      // what they do.
      if (!segment || !mNavigation->isEnabled() || !segment->Enabled) return;
      const QString tag = segment->Tag;
      if (Is(tag, "previous-record")) GoPrevRecord();
      else if (Is(tag, "next-record")) GoNextRecord();
      (void)index;
    });
  });
  connect(mSearch, &TextFieldUndo::TextChanged, this, [this] { Guarded("Database filter: ", [this] { FilterChanged(); }); });
  connect(mSearch, &TextFieldUndo::KeyDown, this, [this](const QString& key, bool& handled) {
    // The key arrives as text, and an empty one counts as code 0, which matches nothing. Escape
    // (27) empties the field; Return (13) and code 3 queue the query again from the first record
    // even though the text hasn't changed.
    const int code = key.isEmpty() ? 0 : key.at(0).unicode();
    if (code == 27) {
      mSearch->setText(QString());
      handled = true;
    } else if (code == 13 || code == 3) {
      Guarded("Database filter: ", [this] { mWork.QueueDataQuery(true); });
      handled = true;
    }
  });
  connect(mFilterColumn, &PopupMenuBRV::SelectionChanged, this,
          [this](int) { Guarded("Database filter: ", [this] { FilterChanged(); }); });
  connect(mMatchCase, &CheckboxBRV::ValueChanged, this, [this] { Guarded("Database filter: ", [this] { FilterChanged(); }); });
  // No check of ApplyingUI is needed here, unlike in the two lists below, because ReloadTable
  // makes that check itself.
  mTables->Events.SelectionChanged = [this] { Guarded("Database table list: ", [this] { ReloadTable(); }); };
  mStructure->Events.SelectionChanged = [this] {
    Guarded("Database structure: ", [this] {
      if (!mWork.ApplyingUI()) UpdateDataActions();
    });
  };
  mRecords->Events.SelectionChanged = [this] {
    Guarded("Database records: ", [this] {
      if (mWork.ApplyingUI()) return;
      UpdateDataStatus();
      UpdateDataActions();
    });
  };
  // The rows keep the order they were filled in; a header click never sorts them.
  mRecords->Events.ColumnHeaderPressed = [](int) { return true; };
  connect(mRecords, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    Guarded("Database records: ", [&] {
      // The menu lives on the stack, because exec returns only when it has closed. It returns null
      // when nothing was chosen, which the handler answers with false. The point is relative to
      // the viewport, hence its use for the screen position.
      QMenu menu(this);
      if (!lstRecords_ConstructContextualMenu(&menu, point.x(), point.y())) return;
      lstRecords_ContextualMenuItemSelected(menu.exec(mRecords->viewport()->mapToGlobal(point)));
    });
  });

  using Action = SQLDataWork::MutateAction;
  // Table and column edits all pass through QueueSchemaEdit, as do the double clicks and the
  // delete key further down, so the rules for them sit in one place.
  connect(mTableActions, &SegmentedButtonBRV::AddPressed, this, [this] { QueueSchemaEdit(Action::CreateTable); });
  connect(mTableActions, &SegmentedButtonBRV::EditPressed, this, [this] { QueueSchemaEdit(Action::RenameTable); });
  connect(mTableActions, &SegmentedButtonBRV::RemovePressed, this, [this] { QueueSchemaEdit(Action::DropTable); });
  connect(mColumnActions, &SegmentedButtonBRV::AddPressed, this, [this] { QueueSchemaEdit(Action::AddColumn); });
  connect(mColumnActions, &SegmentedButtonBRV::EditPressed, this, [this] { QueueSchemaEdit(Action::RenameColumn); });
  connect(mColumnActions, &SegmentedButtonBRV::RemovePressed, this, [this] { QueueSchemaEdit(Action::DropColumn); });
  // The payload tells the two uses of the record form apart when RunDeferredAction reads it: true
  // for a new record, false for editing the shown one.
  connect(mRecordActions, &SegmentedButtonBRV::AddPressed, this,
          [this] { QueueWindowAction(1, QStringLiteral("BeginRecordForm"), true); });
  connect(mRecordActions, &SegmentedButtonBRV::EditPressed, this,
          [this] { QueueWindowAction(1, QStringLiteral("BeginRecordForm"), false); });
  connect(mRecordActions, &SegmentedButtonBRV::RemovePressed, this,
          [this] { QueueWindowAction(1, QStringLiteral("DeleteRecord"), QVariant()); });
  // Makes the double-click handler for one list and one action. The row is checked because a
  // double click can miss the rows, and it is selected first because QueueSchemaEdit is told the
  // action but not the row.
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
  const auto deleteKey = [this](DesktopTableBRV* list, Action action) {
    return [this, list, action](const QString& key) {
      // Returning false leaves the key to other handling. That happens for other keys, when no row
      // is selected, and when QueueSchemaEdit queued nothing.
      if (!IsDeleteKey(key) || list->SelectedRowIndex() < 0) return false;
      bool queued = false;
      Guarded("Database edit: ", [&] { queued = QueueSchemaEdit(action); });
      return queued;
    };
  };
  for (const auto& entry : {std::pair{mTables, Action::DropTable}, std::pair{mStructure, Action::DropColumn}}) {
    DesktopTableBRV* list = entry.first;
    // DatabaseListKey is asked first, and the delete key is tried only if it declined. The delete
    // handler is made here and stored inside the lambda, so it lives as long as the list's event.
    // The record list gets no delete key.
    list->Events.KeyDown = [this, list, byDelete = deleteKey(list, entry.second)](const QString& key) {
      return DatabaseListKey(list, key) || byDelete(key);
    };
  }
  mRecords->Events.KeyDown = [this](const QString& key) { return DatabaseListKey(mRecords, key); };
  SetupDatabaseMenu();
  ChainTabOrder();

  // The timer repeats because each tick takes at most one action from the queue; those still
  // waiting need further ticks. CoreBasicUI is handed the timer together with the queue when an
  // action is added or taken.
  tmrDeferredActions.setInterval(1);
  tmrDeferredActions.setSingleShot(false);
  connect(&tmrDeferredActions, &QTimer::timeout, this,
          [this] { Guarded("Database deferred action: ", [this] { RunDeferredAction(); }); });
  // Comes last because it touches the lists, the filter controls, the labels and the status, which
  // must exist by now. It also gives the filter menu its first entry, "All columns".
  ClearTableDetails();
}

// Closing unregisters too; this covers a window that is destroyed without having gone through it.
wndSQLDatabase::~wndSQLDatabase() { DocumentRegistry::Unregister(this); }

// ---- Window events ------------------------------------------------------------------------

void wndSQLDatabase::showEvent(QShowEvent* event) {
  WindowBRV::showEvent(event);
  PlaceDatabaseMenu();
  // Registered when shown, not when built. A show event that arrives after the final close must
  // not put the window back into the registry that Closing took it out of.
  if (!ClosedForSureBRV) DocumentRegistry::Register(this);
}

void wndSQLDatabase::Activated() { DocumentRegistry::BringToFront(this); }

void wndSQLDatabase::Opening() {
  // Reopens the action queue first, since QueueWindowAction drops whatever it gets while this mark
  // is set. The panes get their heights before the split manager starts, and the manager is made
  // once, even if Opening runs again.
  mWindowActionsClosed = false;
  SetupSQLToolbar();
  Relayout();
  if (!mSplitMgr) {
    mSplitMgr = BRVAutoSplitManager::ForWindow(this);
    mSplitMgr->Kickstart();
  }
  UpdateDataActions();
}

void wndSQLDatabase::Resized() { Relayout(); }
void wndSQLDatabase::Resizing() { Relayout(); }

bool wndSQLDatabase::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == centralWidget()) Relayout();
  // The resize is watched, not consumed: the base class still decides what happens to the event.
  return WindowBRV::eventFilter(watched, event);
}

void wndSQLDatabase::Relayout() {
  // The split manager moves the panes across; heights follow the bottom edge here.
  QWidget* area = centralWidget();
  if (!area) return;
  const int h = area->height();
  // With a height of 500 the lists end at 452, so those starting at 37 are 415 high and the record
  // list starting at 105 is 347 high, as in the constructor. The floor of 120 keeps heights
  // positive in a very low area: the record list is then 15 high.
  const int listBottom = std::max(120, h - 48);
  for (DesktopTableBRV* list : {mTables, mStructure}) list->setGeometry(list->x(), 37, list->width(), listBottom - 37);
  mRecords->setGeometry(mRecords->x(), 105, mRecords->width(), std::max(1, listBottom - 105));
  for (SplitterBarBRV* bar : {splitLeft, splitRight}) bar->setGeometry(bar->x(), 0, bar->width(), h);
  const int buttons = listBottom + 7;
  for (SegmentedButtonBRV* button : {mTableActions, mColumnActions, mRecordActions, mNavigation})
    button->move(button->x(), buttons);
  // The manager is told before the footer is laid out, because the footer is measured from the
  // record list's position and width, which the manager may change.
  if (mSplitMgr) mSplitMgr->WindowResizedOrResizing();
  LayoutRecordFooter();
}

// Places the navigation at the right end of the record list and gives the status what is left
// between the buttons. In the first layout: 414 + 366 - 72 = 708 for the navigation, 414 + 96 + 8
// = 518 for the status, and 708 - 8 - 518 = 182 for its width.
void wndSQLDatabase::LayoutRecordFooter() {
  mNavigation->move(mRecords->x() + mRecords->width() - mNavigation->width(), mNavigation->y());
  const int left = mRecordActions->x() + mRecordActions->width() + 8;
  // Room for two lines is always reserved, so a status that wraps doesn't move anything. The block
  // is centred on the buttons: with a line spacing of 14 it is 28 high and starts 2 above their
  // 24.
  const int statusHeight = 2 * int(std::ceil(QFontMetricsF(mStatus->font()).lineSpacing()));
  const int statusTop = mRecordActions->y() + (mRecordActions->height() - statusHeight) / 2;
  mStatus->setGeometry(left, statusTop, std::max(1, mNavigation->x() - 8 - left), statusHeight);
}

// Gives a control its add, edit and delete segments, with the noun completing the tooltips ("Add
// record"). It adds without clearing, so it relies on the control being empty when its Opening
// event comes.
void wndSQLDatabase::AddEditSegments(SegmentedButtonBRV* button, const QString& noun) {
  const struct {
    const char* caption;
    const QString& tag;
    const char* symbol;
    const char* verb;
  } segments[] = {{"+", SegmentedButtonBRV::kAddTag, "plus", "Add "},
                  {"Edit", SegmentedButtonBRV::kEditTag, "pencil", "Edit "},
                  {"\u2212", SegmentedButtonBRV::kRemoveTag, "minus", "Delete "}};
  for (const auto& segment : segments)
    button->AddButton(QString::fromUtf8(segment.caption), false, 32, nullptr, QLatin1String(segment.verb) + noun, segment.tag);
  for (int i = 0; i < 3; ++i) {
    const QString tooltip = QLatin1String(segments[i].verb) + noun;
    // The index must follow the order in which the segments were added above. Where no native
    // symbol is available the pointer is null and the segment keeps its text caption.
    if (NativeImagePtr glyph = PictureBRV::NativeSymbol(QString::fromUtf8(segments[i].symbol), tooltip, 18))
      button->SetNativeGlyph(i, glyph, true);
  }
  button->setFixedHeight(24);
}

// ---- Closing ------------------------------------------------------------------------------

// The window as the one closing flow sees it. The database takes each edit as it is made, so
// there is no document to ask about; an open record form is settled before the flow.
class wndSQLDatabase::ClosingView : public ClosingState {
 public:
  explicit ClosingView(wndSQLDatabase& window) : w(window) {}
  bool IsBusy() const override { return w.mWork.IsBusy(); }
  bool IsSaving() const override { return w.WritingDatabase(); }
  bool InDialog() const override { return w.mWork.AnyDialogOpen(); }
  // The view lives for one closing attempt, so its own mark covers the time within that attempt;
  // the work side's mark carries the wish to close beyond it.
  bool CloseWhenStopped() const override { return w.mWork.CloseWhenStopped() || mStopForClose; }
  void SetCloseWhenStopped(bool forQuit) override {
    // The window closes once idle, and the quit then goes on.
    if (forQuit) w.mQuitAfterClose = true;
    mStopForClose = true;
  }
  void RequestStop() override {
    // Depends on SetCloseWhenStopped having been called first. With that mark the stop is one that
    // ends in closing the window; without it the running work is merely stopped.
    if (mStopForClose) w.mWork.StopForClose();
    else w.mWork.RequestStop();
  }
  // The reason BeginSave and AskSaveChanges below can give fixed answers: with nothing ever
  // reported as changed, there is nothing to save or ask about.
  bool IsChanged() const override { return false; }
  QString DocumentTitle() const override { return w.windowTitle(); }
  // The write goes on; the quit resumes once it is in the database.
  void SetAfterSave(bool, bool quit) override {
    w.mAfterSave.Add(false, quit);
  }
  bool BeginSave() override { return false; }
  int AskStopAndClose() override {
    bool stop = false;
    w.BeginDatabaseDialog();
    try {
      stop = w.ConfirmDatabaseAction(QStringLiteral("Stop this operation and close?"),
                                     QStringLiteral("Any unfinished CSV export will be discarded."),
                                     QStringLiteral("Stop and Close"), QStringLiteral("Keep Working"));
    } catch (...) {
      // The dialog must be ended on this path too. Otherwise the window would go on counting as
      // having a dialog open, which keeps its controls disabled and its messages waiting.
      w.EndDatabaseDialog();
      throw;
    }
    w.EndDatabaseDialog();
    return stop ? 1 : 0;
  }
  int AskSaveChanges(const QString&) override { return 0; }
  bool HoldsClose(bool) override {
    // A read that is queued but not started has no worth for a closing window, so it is dropped
    // here; the answer false means that the close isn't held up.
    w.mWork.DropQueuedQuery();
    return false;
  }

 private:
  wndSQLDatabase& w;
  bool mStopForClose = false;
};

// Only an edit of the database counts as writing. A read, an open or an export makes the window
// busy but not saving, so the closing flow may offer to stop those.
bool wndSQLDatabase::WritingDatabase() const {
  const std::shared_ptr<SQLDataRequest> request = mWork.DataRequest();
  return request && std::holds_alternative<SQLDataWork::Mutate>(request->Work);
}

bool wndSQLDatabase::RequestClose() {
  if (ClosedForSureBRV) return true;
  // An open record form is settled before the general flow, but only while no task runs; with one
  // running, the flow deals with the busy window first. A false from the form means "not now": the
  // user cancelled, a value was refused, or the change is still being written.
  if (RecordFormOpen() && !mWork.HasTask() && !SettleRecordFormForQuit()) return false;
  ClosingView state(*this);
  return DocumentClosing::RequestClose(state, ClosingRulesOf::kSQLiteWindow, ClosedForSureBRV,
                                       [this] { return CloseBRV(true); });
}

bool wndSQLDatabase::SettleRecordFormForQuit() {
  // The form can be destroyed while the question below is open, since a modal dialog runs an event
  // loop. The guarded pointer is then null instead of dangling.
  QPointer<wndSQLQuery> form = mRecordForm;
  if (!form) return true;
  // The answers are 1 for Save, 0 for Cancel and -1 for Don't Save. A form without changes keeps
  // -1, so it is closed without a question.
  int answer = -1;
  if (form->HasRecordChanges()) {
    BeginDatabaseDialog();
    try {
      answer = RecordSaveQuestion
                   ? RecordSaveQuestion()
                   : CoreBasicUI::MsgDialogBRV(1, QStringLiteral("Save the changes to this record?"),
                                               QStringLiteral("The record form of \u201C") + windowTitle() +
                                                   QStringLiteral("\u201D holds changes that are not in the database yet."),
                                               true, QStringLiteral("Save"), true, QStringLiteral("Cancel"), true,
                                               QStringLiteral("Don\u2019t Save"));
    } catch (...) {
      EndDatabaseDialog();
      throw;
    }
    EndDatabaseDialog();
  }
  // Besides Cancel, this stops when the form vanished or another one took its place during the
  // question: the answer was about a form that is no longer the open one.
  if (answer == 0 || !form || form != mRecordForm) return false;
  if (answer == -1) {
    form->CloseRecordForm();
    FinishRecordForm();
    return true;
  }
  // Save: the form checks its values (a refused one keeps the form, with its message) and the
  // change goes to the database; the quit goes on once it is written.
  form->SubmitRecord();
  // Still no changes after submitting means that the form refused a value. It stays open, and the
  // quit stops here.
  if (!form->RecordChanges()) return false;
  FinishRecordForm();
  if (!mWork.HasTask()) return true;  // nothing to write after all
  // The write now runs in the worker, so the quit is noted to be taken up after it, and false
  // holds the window open until then.
  mAfterSave.Add(false, true);
  return false;
}

bool wndSQLDatabase::CancelClosing(bool appQuitting) {
  // True refuses the close. An open record form blocks it outright here; the quit takes another
  // way, where RequestClose settles the form beforehand.
  if (RecordFormOpen()) return true;
  ClosingView state(*this);
  return DocumentClosing::CancelClosing(state, ClosingRulesOf::kSQLiteWindow, appQuitting, false);
}

void wndSQLDatabase::Closing() {
  DocumentRegistry::Unregister(this);
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  // Set before the queue is emptied, so that nothing the remaining steps set off can queue an
  // action for a window that is going away.
  mWindowActionsClosed = true;
  tmrDeferredActions.stop();
  mDeferredActions.clear();
  mSQLToolbarReady = false;
  mSQLToolbarLatch.Clear();
  // The work side ends before ReleaseEmptyWAL deals with the database's files, so no further read
  // is started on them from this window.
  mWork.Close();
  // Viewing leaves a WAL database's empty log and index behind; a close leaves the folder as found.
  if (!SourceFile().isEmpty()) SQLDatabaseTasks::ReleaseEmptyWAL(SourceFile());
  if (mSplitMgr) {
    mSplitMgr->WindowClosing();
    mSplitMgr.reset();
  }
}

void wndSQLDatabase::CloseAfterEdit() {
  // May be called when closing isn't due, for instance if new work began after the action was
  // queued; it then does nothing. EndDatabaseDialog queues it again when a later dialog ends and
  // the window is idle.
  if (!mWork.CloseWhenStopped() || mWork.IsBusy()) return;
  const bool quit = mQuitAfterClose;
  CloseBRV(quit);
  // A close asked for by the quit: the quit goes on now that this window is gone.
  if (quit && ClosedForSureBRV) App::RequestQuitSoon();
}

// ---- Deferred actions, messages and dialogs ------------------------------------------------

void wndSQLDatabase::QueueWindowAction(int delay, const QString& name, const QVariant& payload) {
  if (mWindowActionsClosed) return;
  CoreBasicUI::ScheduleWindowAction(&tmrDeferredActions, mDeferredActions, delay, name, payload);
}

// Runs one queued action, chosen by its name. The names must match those given to
// QueueWindowAction letter for letter, as an unknown one is dropped without a message. An empty
// turn, with no action due, simply returns.
void wndSQLDatabase::RunDeferredAction() {
  const std::optional<WindowAction> action = CoreBasicUI::TakeWindowAction(&tmrDeferredActions, mDeferredActions);
  if (!action) return;
  const QString& name = action->Name;
  if (Is(name, "ExportCurrentRecord")) {
    ExportCurrentRecord();
  } else if (Is(name, "PerformSQLToolbarAction")) {
    PerformSQLToolbarAction();
  } else if (Is(name, "EditSchema")) {
    if (action->Payload.canConvert<SchemaEditRequest>()) RunQueuedSchemaEdit(action->Payload.value<SchemaEditRequest>());
  } else if (Is(name, "BeginRecordForm")) {
    BeginRecordForm(action->Payload.toBool());
  } else if (Is(name, "FinishRecordForm")) {
    FinishRecordForm();
  } else if (Is(name, "RetryRecordForm")) {
    const auto retry = action->Payload.value<SQLDatabaseWindowInternal::RecordFormRetry>();
    RetryRecordForm(retry.request, retry.message);
  } else if (Is(name, "DeleteRecord")) {
    DeleteCurrentRecord();
  } else if (Is(name, "PresentDatabaseMessage")) {
    PresentDatabaseMessage(action->Payload.toString());
  } else if (Is(name, "CloseAfterEdit")) {
    CloseAfterEdit();
  }
}

void wndSQLDatabase::ShowDataMessage(const QString& text) {
  // The message is queued because callers such as ApplyPage are still in the middle of updating
  // the window, and a dialog opened there would let other events in.
  if (text.isEmpty() || mWork.IsClosingOrClosed()) return;
  QueueWindowAction(1, QStringLiteral("PresentDatabaseMessage"), text);
}

void wndSQLDatabase::PresentDatabaseMessage(const QString& message) {
  if (mWork.IsClosingOrClosed() || QuitPending()) return;
  if (mWork.ModalDialogOpen() || mWork.ExportDialogOpen() || RecordFormOpen()) {
    // Another dialog or the record form is open, so the message puts itself back into the queue
    // and tries again in 100 ms, as often as needed. When a quit is pending it is dropped instead,
    // by the check above.
    QueueWindowAction(100, QStringLiteral("PresentDatabaseMessage"), message);
    return;
  }
  try {
    BeginDatabaseDialog();
    if (MessageShower) {
      MessageShower(message);
    } else {
      CoreBasicUI::MsgBoxBRV(message, false, true, true, this);
    }
  } catch (const std::exception& error) {
    // If the dialog can't be shown, the message goes to the log together with the error, so that
    // its text isn't lost. The dialog is ended after this block in both cases.
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database message: ") + MessageOf(error) + QLatin1Char('\n') + message);
  }
  EndDatabaseDialog();
}

bool wndSQLDatabase::ConfirmDatabaseAction(const QString& message, const QString& explanation, const QString& okCaption,
                                           const QString& cancelCaption) {
  if (ConfirmAnswer) return ConfirmAnswer(message);
  // Only the confirming button yields 1; any other answer counts as no.
  return CoreBasicUI::MsgDialogBRV(2, message, explanation, true, okCaption, true, cancelCaption, false, QString()) == 1;
}

// Each call needs a matching EndDatabaseDialog, also when an exception passes. In between,
// UpdateDataActions sees a dialog open and disables the controls behind it.
void wndSQLDatabase::BeginDatabaseDialog() {
  mWork.BeginModalDialog();
  UpdateDataActions();
}

void wndSQLDatabase::EndDatabaseDialog() {
  mWork.EndModalDialog();
  UpdateDataActions();
  // A close asked for during the dialog is queued, not done here, because the caller still has its
  // own work to finish with this window after the dialog.
  if (mWork.CloseWhenStopped() && !mWork.IsBusy()) QueueWindowAction(1, QStringLiteral("CloseAfterEdit"), QVariant());
}

// ---- Table list, structure and record page ------------------------------------------------

int wndSQLDatabase::SelectedTableIndex() const { return mTables->SelectedRowIndex(); }

QString wndSQLDatabase::SelectedTableName() const {
  const int row = mTables->SelectedRowIndex();
  // An empty name means that no table is selected.
  return row >= 0 ? mTables->CellTextAt(row, 0) : QString();
}

int wndSQLDatabase::TableRowCount() const { return mTables->RowCount(); }
void wndSQLDatabase::RemoveAllTableRows() { mTables->RemoveAllRows(); }
QString wndSQLDatabase::FilterText() const { return mSearch->text(); }
int wndSQLDatabase::FilterColumnIndex() const { return mFilterColumn->currentIndex(); }
QString wndSQLDatabase::FilterColumnText() const { return mFilterColumn->currentText(); }
bool wndSQLDatabase::MatchCase() const { return mMatchCase->Value(); }

void wndSQLDatabase::SetFilterStatus(const QString& text) {
  mStatus->setText(text);
  mStatus->setToolTip(text);
  // The record list's description is the record it shows: a reader in the list hears the record
  // a key moved to ("Record 2 of 3"), as the search field tells its count.
  // The status is cleared while a page is read: only the record that comes is told.
  if (mRecords->accessibleDescription() == text) return;
  // The empty text is stored as well, though not announced. After "Record 2 of 3", a reload clears
  // the description, so the same text coming back differs from it and is told again.
  mRecords->setAccessibleDescription(text);
  if (text.isEmpty()) return;
  QAccessibleEvent told(mRecords, QAccessible::DescriptionChanged);
  AccessibleNotify::Send(told);
}

void wndSQLDatabase::RemoveAllRecordRows() { mRecords->RemoveAllRows(); }

void wndSQLDatabase::SetTitle(const QString& title) { setWindowTitle(SQLDatabaseTasks::DisplayName(title)); }

void wndSQLDatabase::EndWorkProgress() { wndPrompt::TrackWork(this, false, QString(), nullptr); }

// Puts the window into the state of a table not yet read: first the work side's table state, then
// what is remembered of the last applied query, then the controls. The table list and its
// selection stay.
void wndSQLDatabase::ClearTableDetails() {
  mWork.ClearTableState();
  mManualHasMore = false;
  mTableSpecification.clear();
  mRecordRowID.clear();
  TotalRecords = 0;
  mUnfilteredCount = 0;
  mColumnNames.clear();
  mAppliedParameters.clear();
  mAppliedSQL.clear();
  mAppliedFilterText.clear();
  mAppliedFilterColumn.clear();
  mAppliedFilterAll = true;
  mAppliedMatchCase = false;
  // Emptying the search field and the case box sets off the filter handlers, which would queue a
  // read; the mark silences them. The former value is put back, not false, because
  // ApplyDatabaseOpen calls this while its own mark is set.
  const bool applying = mWork.ApplyingUI();
  mWork.SetApplyingUI(true);
  try {
    mStructure->RemoveAllRows();
    mRecords->RemoveAllRows();
    mFilterColumn->RemoveAllRows();
    // The fixed first entry carries the tag -1; ApplyPage tags the real columns with their index
    // from 0.
    mFilterColumn->AddRowWithTagBRV(QStringLiteral("All columns"), -1);
    mFilterColumn->setCurrentIndex(0);
    mSearch->setText(QString());
    mMatchCase->SetValue(false);
    mRecordLabel->setText(QStringLiteral("Record"));
    mStructureLabel->setText(QStringLiteral("Structure"));
    AccessibleNames::NameAfterLabel(mRecords, mRecordLabel);
    AccessibleNames::NameAfterLabel(mStructure, mStructureLabel);
    SetFilterStatus(QString());
  } catch (...) {
    mWork.SetApplyingUI(applying);
    throw;
  }
  mWork.SetApplyingUI(applying);
}

// Fills the table list from a finished open and starts reading the selected table. A failure in
// that part leaves an empty window and, if open errors are shown, a message. The steps after it,
// such as remembering the file, only log their failures, because the database is already on
// screen.
void wndSQLDatabase::ApplyDatabaseOpen(const SQLDataWork::OpenResult& result) {
  mWork.SetApplyingUI(true);
  mWork.WithdrawDatabase();
  QString failure;
  int errorNumber = 0;
  bool failed = false;
  try {
    mEditableTables = result.editableTables;
    mDatabaseWriteable = result.writeable;
    const QStringList& tables = result.tables;
    mTables->RemoveAllRows();
    for (const QString& name : tables) mTables->AddRow({name});
    if (mTables->RowCount() > 0)
      mTables->SetSelectedRowIndex(std::max<qsizetype>(0, tables.indexOf(mWork.TableAfterEdit())));
    // The table to select after an edit is used once. If it is no longer in the list, indexOf
    // gives -1 and the maximum with 0 selects the first table.
    mWork.ForgetTableAfterEdit();
    mWork.AcceptOpenResult(result);
    // The mark must be off before ReloadTable, which refuses to run while it is set. It was on
    // until here so that selecting the row above didn't already start a read.
    mWork.SetApplyingUI(false);
    ReloadTable();
    UpdateDataActions();
  } catch (const std::exception& error) {
    failed = true;
    failure = MessageOf(error).isEmpty() ? QStringLiteral("The database could not be displayed.") : MessageOf(error);
    errorNumber = ErrorNumberOf(error);
  }
  if (failed) {
    // The result may have been accepted before the failure, so it is taken back first; then the
    // lists are emptied, with errors ignored, since the first failure is the one to report.
    mWork.RejectOpenResult();
    mWork.SetApplyingUI(true);
    try {
      mTables->RemoveAllRows();
      ClearTableDetails();
    } catch (...) {
    }
  }
  mWork.SetApplyingUI(false);
  if (failed) {
    mWork.StopPolling();
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database OPEN: Displaying the table list (error ") +
                             QString::number(errorNumber) + QStringLiteral("): ") + failure);
    UpdateDataActions();
    if (mWork.ShowsOpenErrors())
      ShowDataMessage(QStringLiteral("The database opened, but its contents could not be displayed.\n\n") + failure);
    return;
  }
  try {
    SetWindowFileBRV(mWork.SourceFile());
    if (App* app = App::Instance(); app && !QuitPending()) app->RememberFile(mWork.SourceFile(), DocumentGrant, QString());
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database window proxy icon: ") + QString::number(ErrorNumberOf(error)) +
                             QLatin1Char(' ') + MessageOf(error));
  }
  try {
    mTables->AdjustColumnWidths(true, false);
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database table column width: ") + QString::number(ErrorNumberOf(error)) +
                             QLatin1Char(' ') + MessageOf(error));
  }
}

bool wndSQLDatabase::ReloadTable() {
  // During dialogs, an open, an export or an update of the controls, a change of selection must
  // not start a read or wipe the details being used.
  if (mWork.ApplyingUI() || mWork.UpdatingDataActions() || RecordFormOpen() || mWork.ModalDialogOpen() ||
      mWork.ExportDialogOpen() || mWork.OpeningDatabase() || mWork.ExportActive())
    return false;
  ClearTableDetails();
  // Queued even without a selected table; the return value only tells whether there is one. The
  // details are emptied first so that the old filter text doesn't apply to the new table.
  mWork.QueueDataQuery(true);
  return mTables->SelectedRowIndex() >= 0;
}

void wndSQLDatabase::ApplyTableResult(const SQLDataWork::Query& query, const SQLDataWork::QueryResult& result) {
  ApplyPage(query, result, result.rowID, result.specification, result.countPending, false);
}

void wndSQLDatabase::ApplyTableResult(const SQLDataWork::Manual& manual, const SQLDataWork::ManualResult& result) {
  // A manual query has no row id, no table specification and no pending count. Whether a next
  // record exists comes from hasMore instead of a total.
  ApplyPage(manual, result, QString(), std::nullopt, false, result.hasMore);
}

// Shows one page, which holds at most one record, for both kinds of read. A table read can pass
// here twice: first with its count pending, then with the final numbers. Each pass rebuilds the
// lists in full, so neither depends on what the other left.
void wndSQLDatabase::ApplyPage(const SQLDataWork::PageRead& read, const SQLDataWork::PageResult& page,
                               const QString& rowID, const std::optional<QString>& specification, bool countPending,
                               bool hasMore) {
  const bool applying = mWork.ApplyingUI();
  mWork.SetApplyingUI(true);
  // Forgotten before anything is rebuilt: if a step below fails, no command can work on the former
  // record beside the new columns.
  mWork.ForgetShownRecord();
  // Names the step in progress, so that the log entry in the catch block tells where the display
  // failed.
  QString stage = QStringLiteral("Preparing the records");
  try {
    mColumnNames = page.names;
    mAppliedParameters = page.parameters;
    mAppliedSQL = page.sql;
    // The filter is taken from the read that produced the page, not from the controls, which the
    // user may have changed while the worker ran.
    mAppliedFilterText = read.filter;
    mAppliedFilterAll = read.filterAll;
    mAppliedFilterColumn = read.filterColumn;
    mAppliedMatchCase = read.matchCase;
    mWork.SetRecordPosition(page.offset);
    TotalRecords = page.count;
    mUnfilteredCount = page.allCount;
    mCountPending = countPending;

    stage = QStringLiteral("Displaying the table structure");
    mStructure->RemoveAllRows();
    mStructure->SetColumnCount(2);
    mStructure->SetColumnHeaderAt(0, QStringLiteral("Name"));
    mStructure->SetColumnHeaderAt(1, QStringLiteral("Type"));
    mStructure->SetColumnAlignmentAt(0, Qt::AlignRight);
    const Dictionary& structure = page.structure;
    for (qsizetype k = 0; k < structure.Count(); ++k) {
      // The structure is keyed by position written as text: "0", "1" and so on. Each row's tag
      // keeps the whole entry, of which the list shows only the name and the type.
      const Dictionary entry = structure.Value(QString::number(k)).value<Dictionary>();
      mStructure->AddRow({entry.Value(QStringLiteral("name")).toString(), entry.Value(QStringLiteral("type")).toString()});
      mStructure->SetRowTagAt(mStructure->LastAddedRowIndex(), entry.ToVariant());
    }
    try {
      mStructure->AdjustColumnWidths(true, false);
    } catch (const std::exception& error) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("Database structure column widths: ") + QString::number(ErrorNumberOf(error)) +
                               QLatin1Char(' ') + MessageOf(error));
    }

    stage = QStringLiteral("Displaying the filter columns");
    mFilterColumn->RemoveAllRows();
    mFilterColumn->AddRowWithTagBRV(QStringLiteral("All columns"), -1);
    int selected = 0;
    for (qsizetype i = 0; i < mColumnNames.size(); ++i) {
      mFilterColumn->AddRowWithTagBRV(mColumnNames.at(i), int(i));
      // One more than the column's index, because "All columns" comes first. With columns id, name
      // and email, a filter on name selects entry 2. A column that isn't found leaves 0, and of
      // equal names the last one wins.
      if (!mAppliedFilterAll && mColumnNames.at(i) == mAppliedFilterColumn) selected = int(i) + 1;
    }
    mFilterColumn->setCurrentIndex(selected);

    stage = QStringLiteral("Displaying the record");
    mRecords->RemoveAllRows();
    mRecords->SetColumnCount(2);
    mRecords->SetColumnHeaderAt(0, QStringLiteral("Field Name"));
    mRecords->SetColumnHeaderAt(1, QStringLiteral("Value"));
    mRecords->SetColumnAlignmentAt(0, Qt::AlignRight);
    mRecords->SetColumnAlignmentAt(1, Qt::AlignLeft);
    const QList<SQLPageRow>& rows = page.rows;
    if (rows.size() > 1) throw RuntimeException(QStringLiteral("The database returned more than one record for this view."), 0);
    if (rows.size() == 1) {
      const SQLPageRow& record = rows.front();
      for (qsizetype j = 0; j < mColumnNames.size(); ++j) {
        // A record with fewer cells than there are column names gives a default cell here instead
        // of reading past the end.
        const SQLCell cell = record.cells.value(j);
        mRecords->AddRow({mColumnNames.at(j), ShownValue(cell.display)});
        const int row = mRecords->LastAddedRowIndex();
        mRecords->SetCellTagAt(row, 0, mColumnNames.at(j));
        // The tags hold the full name and the stored value, while the visible text may be cut to
        // 256 characters with its line breaks replaced. Copying reads the tags, so it gets the
        // whole value.
        mRecords->SetCellTagAt(row, 1, cell.stored);
      }
      mWork.ShowRecord(record);
    }
    mRecordRowID = rowID;
    mManualHasMore = hasMore;
    if (specification) mTableSpecification = *specification;
    const bool manual = mWork.ShowsManualQuery();
    mRecordLabel->setText(manual ? QStringLiteral("Query Record") : QStringLiteral("Record"));
    mStructureLabel->setText(manual ? QStringLiteral("Columns") : QStringLiteral("Structure"));
    AccessibleNames::NameAfterLabel(mRecords, mRecordLabel);
    AccessibleNames::NameAfterLabel(mStructure, mStructureLabel);
    // Must precede UpdateDataStatus, which returns at once while the data isn't marked ready.
    mWork.MarkDataReady();
    UpdateDataStatus();
  } catch (const std::exception& error) {
    const QString message = MessageOf(error).isEmpty()
                                ? QStringLiteral("An unexpected error occurred while displaying this table.")
                                : MessageOf(error);
    // Nothing half shown may be navigated, copied or exported: the work side drops the data, and
    // the applied SQL is cleared, which also keeps the export of results disabled.
    mWork.DropShownData();
    mAppliedSQL.clear();
    mAppliedParameters.clear();
    try {
      mRecords->RemoveAllRows();
    } catch (...) {
    }
    // The mark goes back to what the caller had before the message and the enabling are dealt
    // with, on this path as on the successful one.
    mWork.SetApplyingUI(applying);
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database QUERY: ") + stage + QStringLiteral(" (error ") +
                             QString::number(ErrorNumberOf(error)) + QStringLiteral("): ") + message);
    ShowDataMessage(QStringLiteral("The records could not be displayed.\n\n") + message);
    UpdateDataActions();
    return;
  }
  mWork.SetApplyingUI(applying);
  UpdateDataActions();
}

// Composes the status from the applied state. With position 4, 20 matches and 300 records in all,
// a filtered table reads "Record 5 of 20 matching (300 total)"; while the matches are counted it
// reads "Record 5 matching (300 total) • counting…". A manual query shows no total, only whether
// more results follow.
void wndSQLDatabase::UpdateDataStatus() {
  if (!mWork.DataReady()) return;
  QString text;
  if (!mWork.ShownRecord()) {
    text = mAppliedFilterText.isEmpty() ? QStringLiteral("No records") : QStringLiteral("No matches");
  } else {
    text = QStringLiteral("Record ") + QString::number(mWork.CurrentRecord() + 1);
    if (mWork.ShowsManualQuery()) {
      text += mManualHasMore ? QStringLiteral(" \u2022 more results") : QStringLiteral(" \u2022 end of results");
    } else {
      if (mCountPending) {
        // A first page shown while its records, or a filter's matches, are still counted.
        if (!mAppliedFilterText.isEmpty())
          text += QStringLiteral(" matching (") + QString::number(mUnfilteredCount) + QStringLiteral(" total)");
        text += QStringLiteral(" \u2022 counting\u2026");
      } else {
        text += QStringLiteral(" of ") + QString::number(TotalRecords);
        if (!mAppliedFilterText.isEmpty())
          text += QStringLiteral(" matching (") + QString::number(mUnfilteredCount) + QStringLiteral(" total)");
      }
    }
  }
  SetFilterStatus(text);
}

// ---- Navigation, filter and record commands -----------------------------------------------

bool wndSQLDatabase::GoPrevRecord() {
  // Positions count from 0, so below 1 there is no previous record. A running worker also refuses
  // the step, even when a first page is already shown while its records are counted.
  if (!mWork.DataReady() || mWork.ExportActive() || mWork.HasWorker() || mWork.CurrentRecord() < 1) return false;
  mWork.ShowRecordAt(std::max<qint64>(0, mWork.CurrentRecord() - 1));
  return true;
}

bool wndSQLDatabase::GoNextRecord() {
  if (!mWork.DataReady() || mWork.ExportActive() || mWork.HasWorker()) return false;
  // A manual query has no total and goes by whether the last read saw more. For a table the last
  // position is the total minus one: with 3 records, position 2 gives 2 + 1 >= 3 and the step is
  // refused.
  if (mWork.ShowsManualQuery() ? !mManualHasMore : mWork.CurrentRecord() + 1 >= TotalRecords) return false;
  mWork.ShowRecordAt(mWork.CurrentRecord() + 1);
  return true;
}

void wndSQLDatabase::FilterChanged() {
  if (mWork.ApplyingUI() || mWork.ExportActive()) return;
  // Starts again at the first record, since the old position may lie beyond the matches of the new
  // filter.
  mWork.QueueDataQuery(true);
}

QString wndSQLDatabase::CSVHeader() const {
  QStringList cells;
  for (const QString& name : mColumnNames) cells << SQLDatabaseTasks::CSVCell(name);
  QByteArray line = cells.join(QLatin1Char(',')).toUtf8();
  SQLDatabaseTasks::FinishCSVRecord(line);
  return QString::fromUtf8(line);
}

Dictionary wndSQLDatabase::CurrentRecordCSV() const {
  // An empty dictionary stands for "no record". Otherwise it holds one line under the key "0", and
  // the copy command checks for a count of exactly 1 before using it.
  if (!mWork.ShownRecord()) return Dictionary();
  // The page keeps each value's stored bytes, so the line keeps TEXT exactly as stored.
  QByteArray line;
  for (qsizetype i = 0; i < mColumnNames.size(); ++i) {
    if (i) line.append(',');
    line.append(SQLDatabaseTasks::CSVCellBytes(mWork.ShownRecord()->cells.value(i).stored));
  }
  SQLDatabaseTasks::FinishCSVRecord(line);
  return Dictionary{{QStringLiteral("0"), line}};
}

bool wndSQLDatabase::lstRecords_ConstructContextualMenu(QMenu* menu, int x, int y) {
  if (!menu || !mWork.DataReady() || mWork.IsBusy() || mWork.QueryPending() || !mWork.ShownRecord()) return false;
  // The clicked cell is kept in the window because the chosen menu item carries just its tag;
  // lstRecords_ContextualMenuItemSelected reads row and column from here. A click beside the cells
  // gives -1 and opens no menu.
  mContextRow = mRecords->rowAt(y);
  mContextColumn = mRecords->columnAt(x);
  if (mContextRow < 0 || mContextRow >= mRecords->RowCount() || mContextColumn < 0 || mContextColumn >= mRecords->ColumnCount())
    return false;
  mRecords->SetSelectedRowIndex(mContextRow);
  ExtensionMenu::AppendBRV(menu, mContextColumn == 0 ? QStringLiteral("Copy Field Name") : QStringLiteral("Copy Value"),
                           QStringLiteral("copy_value"));
  ExtensionMenu::AddSeparatorBRV(menu);
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Record as CSV"), QStringLiteral("copy_record"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Export Record as CSV\u2026"), QStringLiteral("export_record"));
  return true;
}

bool wndSQLDatabase::lstRecords_ContextualMenuItemSelected(QAction* item) {
  // The conditions under which the menu opened are checked again, because events go on being
  // handled while it is open, and the record may have been replaced by the time of the choice.
  if (!item || !mWork.DataReady() || mWork.IsBusy() || mWork.QueryPending() || !mWork.ShownRecord() || mContextRow < 0 ||
      mContextRow >= mRecords->RowCount())
    return false;
  const QString tag = item->data().toString();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (Is(tag, "copy_value")) {
    if (mContextColumn < 0 || mContextColumn >= mRecords->ColumnCount()) return false;
    const QVariant cell = mRecords->CellTagAt(mContextRow, mContextColumn);
    // A value's tag may hold stored bytes, which are decoded as UTF-8; a field name's tag is a
    // string and is copied as it is.
    if (clipboard)
      clipboard->setText(cell.typeId() == QMetaType::QByteArray ? QString::fromUtf8(cell.toByteArray()) : cell.toString());
    return true;
  }
  if (Is(tag, "copy_record")) {
    const Dictionary record = CurrentRecordCSV();
    if (record.Count() != 1) return false;
    if (clipboard)
      clipboard->setText(CSVHeader() + QStringLiteral("\r\n") + QString::fromUtf8(record.Value(QStringLiteral("0")).toByteArray()));
    return true;
  }
  if (Is(tag, "export_record")) {
    // The export runs later from the queue, so the data generation at the time of the choice is
    // noted along with it.
    mScheduledExportGeneration = mWork.DataGeneration();
    QueueWindowAction(1, QStringLiteral("ExportCurrentRecord"), QVariant());
    return true;
  }
  return false;
}

// ---- Enabling and progress ----------------------------------------------------------------

void wndSQLDatabase::UpdateDataActions() {
  // Enabling and disabling controls can set off events that lead back here; the mark ends such a
  // second call at once. ReloadTable respects the same mark.
  if (mWork.UpdatingDataActions() || mWork.IsClosed()) return;
  mWork.SetUpdatingDataActions(true);
  try {
    UpdateSQLProgress();
    const SQLDatabaseWork& w = mWork;
    const std::shared_ptr<SQLDataRequest> request = w.DataRequest();
    const bool working = w.HasWorker() || w.QueryPending() || w.OpeningDatabase() || w.ExportActive();
    const bool dialogOpen = w.ExportDialogOpen() || w.ModalDialogOpen() || RecordFormOpen();
    const bool saving = request && std::holds_alternative<SQLDataWork::Mutate>(request->Work);
    // Usable doesn't require that no read is running. The table list and the filter thus stay
    // enabled during a page read, so the user can pick another table or go on typing, while the
    // lists of structure and records wait for idleUsable. An edit being written disables them all.
    const bool usable = w.DatabaseReady() && !w.OpeningDatabase() && !w.ExportActive() && !dialogOpen && !w.CloseWhenStopped() && !saving;
    const bool tableView = !w.ShowsManualQuery();
    const bool tableSelected = mTables->SelectedRowIndex() >= 0;
    const bool idleUsable = usable && !working;

    mTablesFocus.SetEnabled(mTables, usable);
    const bool filters = usable && tableView && tableSelected;
    mSearch->setEnabled(filters);
    mFilterColumn->setEnabled(filters);
    mMatchCase->setEnabled(filters);
    mStructureFocus.SetEnabled(mStructure, w.DataReady() && idleUsable);
    mRecordsFocus.SetEnabled(mRecords, w.DataReady() && idleUsable);
    LayoutRecordFooter();
    UpdateDatabaseEditing(idleUsable && !dialogOpen, tableView);
    // Read back after the list was enabled or disabled above, so navigation follows the record
    // list without repeating its conditions.
    const bool records = mRecords->isEnabled();
    mNavigation->SetEnabledByTag(QStringLiteral("previous-record"), records && w.CurrentRecord() > 0);
    mNavigation->SetEnabledByTag(QStringLiteral("next-record"),
                                 records && (tableView ? w.CurrentRecord() + 1 < TotalRecords : mManualHasMore));

    // The toolbar's rules, which its menu items share.
    const QHash<QString, bool> commands{
        {QStringLiteral("refresh"), !w.SourceFile().isEmpty() && !working && !dialogOpen && !w.CloseWhenStopped() &&
                                        (w.CatalogNeedsRefresh() || !w.DatabaseReady() || tableSelected || !tableView)},
        {QStringLiteral("query"), idleUsable},
        {QStringLiteral("specification"), idleUsable && !mTableSpecification.isEmpty() && tableSelected},
        {QStringLiteral("export-results"), idleUsable && w.DataReady() && !mAppliedSQL.isEmpty()},
        {QStringLiteral("export-record"), idleUsable && w.DataReady() && w.ShownRecord()},
        {QStringLiteral("export-database"), idleUsable && mTables->RowCount() > 0},
    };
    // The toolbar may not be built yet, or already be closed; the menu below gets the same table
    // of commands, so the two can't disagree.
    if (mSQLToolbarReady && xSQLToolbar) {
      for (auto it = commands.begin(); it != commands.end(); ++it) xSQLToolbar->SetButtonEnabled(it.key(), it.value());
    }
    UpdateDatabaseMenu(commands);
  } catch (...) {
    // Without this reset an exception would leave the mark set, and every later call would return
    // at its first line with the controls frozen.
    mWork.SetUpdatingDataActions(false);
    throw;
  }
  mWork.SetUpdatingDataActions(false);
}

void wndSQLDatabase::UpdateSQLProgress() {
  const SQLDatabaseWork& w = mWork;
  const std::shared_ptr<SQLDataRequest> request = w.DataRequest();
  // The progress display makes way for the window's own dialogs and for a pending close, even
  // while the worker runs on. UpdateDataActions calls this each time, so it comes back when the
  // dialog ends.
  if (!request || w.ExportDialogOpen() || w.ModalDialogOpen() || w.CloseWhenStopped() || w.IsClosed()) {
    wndPrompt::TrackWork(this, false, QString(), nullptr);
    return;
  }
  QString caption;
  // Asked first because a cancelled export or read still counts as active until its worker ends;
  // the user should see that the stop was taken.
  if (request->IsCancelled()) {
    caption = QStringLiteral("Stopping\u2026");
  } else if (w.ExportActive()) {
    caption = QStringLiteral("Exporting ") + QString::number(request->Written()) + QStringLiteral(" rows\u2026");
  } else if (std::holds_alternative<SQLDataWork::Mutate>(request->Work)) {
    caption = QStringLiteral("Saving database changes\u2026");
  } else if (w.OpeningDatabase()) {
    caption = QStringLiteral("Opening database\u2026");
  } else {
    caption = QStringLiteral("Reading SQLite\u2026");
  }
  wndPrompt::TrackWork(this, true, caption, [this] { mWork.RequestStop(); });
}

// ---- SELECT and specification -------------------------------------------------------------

std::optional<std::pair<QString, QString>> wndSQLDatabase::PresentSQLDialog(const QString& title, const QString& text,
                                                                          bool readOnly, bool canBrowse) {
  // Noted before the dialog opens. Its event loop lets other results arrive, and an answer given
  // for the old data is discarded when the number has changed by the time it closes.
  const qint64 generation = mWork.DataGeneration();
  BeginDatabaseDialog();
  std::optional<std::pair<QString, QString>> result;
  QString failure;
  try {
    result = wndSQLQuery::Present(this, title, text, readOnly, canBrowse);
  } catch (const std::exception& error) {
    failure = MessageOf(error);
  }
  // Ended before the outcome is judged, because a message queued there would keep waiting for as
  // long as the window counts as having a dialog open.
  EndDatabaseDialog();
  if (!DialogOutcomeUsable(failure, generation)) return std::nullopt;
  return result;
}

bool wndSQLDatabase::DialogOutcomeUsable(const QString& failure, qint64 generation) {
  // A close asked for while the dialog was open happens now; its result is dropped.
  if (mWork.CloseWhenStopped()) {
    if (!mWork.IsBusy()) CloseBRV();
    return false;
  }
  if (!failure.isEmpty()) {
    ShowDataMessage(QStringLiteral("The dialog could not open.\n\n") + failure);
    return false;
  }
  return mWork.DataGeneration() == generation;
}

void wndSQLDatabase::ShowSQLQuery() {
  if (mWork.IsBusy() || !mWork.DatabaseReady() || mWork.CloseWhenStopped()) return;
  QString text = mLastManualQuery;
  if (text.isEmpty()) {
    text = mTables->SelectedRowIndex() >= 0
               ? QStringLiteral("SELECT * FROM ") + SQLDatabaseTasks::QuoteIdentifier(SelectedTableName())
               : QStringLiteral("SELECT name, type FROM sqlite_master ORDER BY name");
  }
  // Going back to browsing makes sense only from a manual query and with a table to return to.
  const bool canBrowse = mWork.ShowsManualQuery() && mTables->SelectedRowIndex() >= 0;
  const auto result = PresentSQLDialog(QStringLiteral("Read-Only SELECT Query"), text, false, canBrowse);
  if (!result) return;
  if (Is(result->first, "browse")) {
    ReloadTable();
  } else if (Is(result->first, "run")) {
    // Kept before it is checked, so a statement that is refused comes back for correction the next
    // time the dialog opens.
    mLastManualQuery = result->second;
    QString checked;
    try {
      checked = SQLDatabaseTasks::CheckedSelectSQL(mLastManualQuery);
    } catch (const std::exception& error) {
      ShowDataMessage(MessageOf(error));
      return;
    }
    mWork.UseManualQuery(checked);
    // Clearing the filter controls would otherwise queue a read for each change. With the mark set
    // they change silently, and the one read is queued below, after the position is back at 0.
    mWork.SetApplyingUI(true);
    try {
      mSearch->setText(QString());
      mMatchCase->SetValue(false);
      mFilterColumn->setCurrentIndex(0);
    } catch (...) {
      mWork.SetApplyingUI(false);
      throw;
    }
    mWork.SetApplyingUI(false);
    mWork.SetRecordPosition(0);
    mWork.QueueDataQuery(true);
  }
}

void wndSQLDatabase::ShowTableSpecification() {
  if (mWork.IsBusy() || !mWork.DataReady() || mTableSpecification.isEmpty() || mTables->SelectedRowIndex() < 0) return;
  // Taken before the dialog, so that the export is named after the table whose specification was
  // shown, whatever is selected afterwards.
  const QString table = SelectedTableName();
  const auto result = PresentSQLDialog(SQLDatabaseTasks::DisplayName(table) + QStringLiteral(" \u2014 Specification"),
                                       mTableSpecification, true, false);
  if (!result) return;
  if (Is(result->first, "export")) BeginSpecificationExport(result->second, table);
}

// ---- Opening ------------------------------------------------------------------------------

namespace CommandOpenSQLDatabase {

// Opens a file in the window that already shows it, or in a new one. False means that no attempt
// was made: no file, a pending quit or a refused authorization. True says only that a window took
// the file, not that the database could be read; the open goes on after this returns.
bool OpenDatabaseFile(const QString& file, bool report, std::shared_ptr<SmartFolderItemBRV> grant) {
  if (file.isEmpty() || QuitPending() || (App::Instance() && !App::Instance()->AuthorizeToolAction())) return false;
  const QString path = FolderItemExtension::NativePath(file);
  for (QWidget* widget : AppWindows::Ordered()) {
    auto* window = qobject_cast<wndSQLDatabase*>(widget);
    if (!window || window->ClosedForSureBRV || !FolderItemExtension::SameFile(window->SourceFile(), path)) continue;
    // A window that already holds a grant for its file keeps it; the new one fills a gap.
    if (!window->DocumentGrant) window->DocumentGrant = grant;
    window->Show(QString(), false);
    // The file is read afresh when it is opened again, unless the window is busy, where coming to
    // the front is all that happens.
    if (!window->IsBusy()) window->BeginOpenDatabase(path, report);
    return true;
  }
  auto* window = new wndSQLDatabase();
  // Nothing else keeps this pointer for deletion: the window frees itself when it closes.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->DocumentGrant = std::move(grant);
  window->Show(QString(), false);
  window->BeginOpenDatabase(path, report);
  return true;
}

}  // namespace CommandOpenSQLDatabase

namespace SQLDatabaseShell {

// Makes this viewer the opener for SQLite documents. It must run before such a document is opened
// through DocumentWindows, which learns of this window only here.
void Install() {
  DocumentWindows::SetOpener(DocumentKind::SQLite, [](const QString& file, bool report, FileReference reference) {
    return CommandOpenSQLDatabase::OpenDatabaseFile(file, report, std::move(reference));
  });
}

}  // namespace SQLDatabaseShell
