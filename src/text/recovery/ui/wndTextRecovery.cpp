/*
 * Lists the recovery records in a modal window and returns the ticked ones to the caller of
 * Present. RefreshRecords copies the service's rows and starts a timer, and RenderRows then clears
 * and refills the table in short slices so that the window stays responsive. mCatalogRevision ties
 * the copied rows to the service's catalog: when the two differ the list is built anew and the
 * buttons do nothing, and -1 means that no valid list is held. Ticks are kept by record ID, not by
 * row, so they survive a rebuild.
 */
#include "text/recovery/ui/wndTextRecovery.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <exception>

#include "controls/table/DesktopTableBRV.h"
#include "core/RuntimeException.h"
#include "prefs/CoreBasicUI.h"
#include "text/recovery/ui/TextRecovery.h"

namespace {

const QString kID = QStringLiteral("ID");
const QString kFresh = QStringLiteral("Fresh");
// A slice ends after 64 rows removed or added, or after 8000 microseconds, whichever comes first.
constexpr int kSliceRows = 64;
constexpr qint64 kSliceMicroseconds = 8000;

// The time is in seconds since the epoch, with fractions: 1.5 becomes 1500 milliseconds. A missing
// or unreadable time throws, which RenderRows turns into the list error.
QString SnapshotTime(const QVariant& when) {
  bool ok = false;
  const double seconds = when.toDouble(&ok);
  if (!ok || !when.isValid()) throw RuntimeException(QStringLiteral("A recovery row has no time of its snapshot."));
  return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0)).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The value must really be a string; a number is refused although QVariant could convert it.
QString RequiredText(const Dictionary& row, const QString& key) {
  const QVariant value = row.Value(key);
  if (value.metaType().id() != QMetaType::QString)
    throw RuntimeException(QStringLiteral("A recovery row has no ") + key + QStringLiteral("."));
  return value.toString();
}

}  // namespace

wndTextRecovery::wndTextRecovery(TextRecovery& service, QWidget* parent) : WindowBRV(parent), mService(service) {
  setWindowTitle(QStringLiteral("Recover Unsaved Text"));
  IncludeInWindowMenu = false;
  // Escape closes it as the close box does: nothing restored, nothing discarded.
  EscapeClosesBRV = true;
  resize(660, 390);
  setMinimumSize(660, 390);
  setMaximumSize(32000, 32000);
  HasMinimizeBoxBRV(false);
  HasMaximizeBoxBRV(false);

  auto* content = new QWidget(this);
  auto* layout = new QGridLayout(content);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setHorizontalSpacing(8);
  layout->setVerticalSpacing(12);

  mTable = new DesktopTableBRV(content);
  mTable->setObjectName(QStringLiteral("lstRecords"));
  mTable->setAccessibleName(QStringLiteral("Unsaved documents"));
  mTable->SetColumnCount(3);
  mTable->SetColumnHeaderAt(0, QStringLiteral("Select"));
  mTable->SetColumnHeaderAt(1, QStringLiteral("Document"));
  mTable->SetColumnHeaderAt(2, QStringLiteral("Last Snapshot"));
  mTable->SetColumnWidths(QStringLiteral("62,58%,*"));
  mTable->SetDefaultRowHeight(24);
  mTable->QuickLookOnSpace = false;
  mTable->DefaultFirstColumnMinimumWidthBRV = 100;
  mTable->setSelectionMode(QAbstractItemView::SingleSelection);
  mTable->setShowGrid(false);
  mTable->Events.CellAction = [this](int row, int column) { lstRecords_CellAction(row, column); };
  layout->addWidget(mTable, 0, 0, 1, 4);

  mStatusLabel = new QLabel(QStringLiteral("Checking for unsaved text\u2026"), content);
  mStatusLabel->setObjectName(QStringLiteral("lblStatus"));
  mStatusLabel->setTextFormat(Qt::PlainText);
  mStatusLabel->setWordWrap(true);
  layout->addWidget(mStatusLabel, 1, 0, 1, 3);

  mBusy = new QProgressBar(content);
  mBusy->setObjectName(QStringLiteral("arwBusy"));
  // An empty range makes Qt show a busy indicator instead of a percentage.
  mBusy->setRange(0, 0);
  mBusy->setTextVisible(false);
  mBusy->setFixedSize(16, 16);
  mBusy->setVisible(false);
  layout->addWidget(mBusy, 1, 3, Qt::AlignRight);

  mDiscard = new QPushButton(QStringLiteral("Discard\u2026"), content);
  mDiscard->setObjectName(QStringLiteral("btnDiscard"));
  mDiscard->setFixedSize(96, 24);
  mRestore = new QPushButton(QStringLiteral("Restore"), content);
  mRestore->setObjectName(QStringLiteral("btnRestore"));
  mRestore->setFixedSize(96, 24);
  mRestore->setDefault(true);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(mDiscard);
  buttons->addWidget(mRestore);
  layout->addLayout(buttons, 2, 0, 1, 4);
  layout->setRowStretch(0, 1);
  setCentralWidget(content);
  setTabOrder(mTable, mDiscard);
  setTabOrder(mDiscard, mRestore);
  connect(mDiscard, &QPushButton::clicked, this, [this] { btnDiscard_Pressed(); });
  connect(mRestore, &QPushButton::clicked, this, [this] { btnRestore_Pressed(); });

  // Only set up here; RefreshRecords starts it when there are rows to draw.
  mRenderTimer = new QTimer(this);
  mRenderTimer->setInterval(10);
  connect(mRenderTimer, &QTimer::timeout, this, [this] { RenderRows(mRenderTimer); });
  mDiscard->setEnabled(false);
  mRestore->setEnabled(false);
  mTableFocus.TakeFirstFocus();
}

wndTextRecovery::~wndTextRecovery() = default;

// The list is shared with the window, so the result can be read after ShowModal even if the window
// is gone by then. It stays empty unless Restore was chosen.
QList<Dictionary> wndTextRecovery::Present(TextRecovery& service) {
  auto chosen = std::make_shared<QList<Dictionary>>();
  auto* window = new wndTextRecovery(service);
  window->SetRestoreTarget(chosen);
  window->SetWindowCenterBRV();
  service.SetWindow(window);
  window->ShowModal();
  return *chosen;
}

// Only the listed commands reach the base window; any other is reported as not handled.
bool wndTextRecovery::HandleMenuCommand(const QString& itemName) {
  static const QStringList kHandled = {"WindowMinimize",       "WindowZoom",       "FileClose",
                                       "ViewHideShowToolbar",  "ViewCustomizeToolbar", "ToolbarViewIcons",
                                       "ToolbarViewText",      "ToolbarViewIconsText", "ToolbarViewSmall"};
  for (const QString& name : kHandled)
    if (name.compare(itemName, Qt::CaseInsensitive) == 0) return WindowBRV::HandleMenuCommand(itemName);
  return false;
}

void wndTextRecovery::Opening() {
  mClosed = false;
  mCheckedIDs.clear();
  RefreshRecords();
}

void wndTextRecovery::Closing() {
  // Set first, so that a late timer tick or refresh returns without touching the table.
  mClosed = true;
  CancelRefreshTimer();
  if (mRestoreTarget) *mRestoreTarget = RestoreSelection;
}

void wndTextRecovery::lstRecords_CellAction(int row, int column) {
  if (column == 0) RecordCheckChanged(row);
}

void wndTextRecovery::btnDiscard_Pressed() { mService.DiscardChecked(); }

void wndTextRecovery::btnRestore_Pressed() {
  if (!mRestore->isEnabled()) return;
  RestoreSelection = CheckedRecords();
  // CheckedRecords gives nothing when the catalog has changed since the list was drawn; the window
  // then stays open.
  if (!RestoreSelection.isEmpty()) close();
}

// The position is the index of the topmost visible row; rowAt gives -1 for an empty table, which
// counts as 0.
int wndTextRecovery::ScrollPosition() const {
  const int top = mTable->rowAt(0);
  return top < 0 ? 0 : top;
}

void wndTextRecovery::CancelRefreshTimer() {
  if (mRenderTimer) mRenderTimer->stop();
}

void wndTextRecovery::RefreshRecords() {
  if (mClosed) return;
  if (!mService.CatalogUpdatesAllowed()) {
    StopRefresh();
    return;
  }
  const qint64 revision = mService.CatalogRevision();
  if (revision == mCatalogRevision) {
    UpdatePresentation();
    return;
  }
  // The scroll position must be read before the old rows are removed.
  CaptureViewState();
  CancelRefreshTimer();
  mRows.clear();
  QSet<QString> checked;
  for (const Dictionary& row : mService.Rows()) {
    mRows.append(row);
    const QString id = row.Value(kID).toString();
    // A tick survives only if its record is still listed and fresh. With A and B ticked and B no
    // longer fresh, only A stays ticked.
    if (mCheckedIDs.contains(id) && row.Value(kFresh).toBool()) checked.insert(id);
  }
  mCheckedIDs = checked;
  mCatalogRevision = revision;
  mNextRow = 0;
  mRemovingRows = mTable->RowCount() > 0;
  mRendering = true;
  mListError.clear();
  mRenderTimer->start();
  UpdatePresentation();
}

void wndTextRecovery::RenderRows(QTimer* timer) {
  if (timer != mRenderTimer || mClosed) return;
  if (!mService.CatalogUpdatesAllowed()) {
    StopRefresh();
    return;
  }
  // The catalog changed between two slices, so the half-drawn list is given up and started again.
  if (mService.CatalogRevision() != mCatalogRevision) {
    RefreshRecords();
    return;
  }
  // A position other than the one last applied means the user has scrolled since, and that
  // position is kept from now on.
  if (ScrollPosition() != mLastAppliedScroll) mRestoreScroll = ScrollPosition();
  // Setting check boxes below may raise the cell action; the flag makes RecordCheckChanged ignore
  // it.
  mApplyingRows = true;
  const double start = CoreBasicUI::WindowActionClock();
  int count = 0;
  // The first row of a slice passes whatever the clock says, so every slice can make progress.
  auto withinBudget = [&] { return count == 0 || CoreBasicUI::WindowActionClock() - start < kSliceMicroseconds; };
  try {
    while (count < kSliceRows && mRemovingRows && withinBudget()) {
      if (mTable->RowCount() > 0) {
        mTable->RemoveRowAt(mTable->RowCount() - 1);
        ++count;
      } else {
        // Finding the table empty costs no count, so adding can begin in the same slice.
        mRemovingRows = false;
      }
    }
    while (count < kSliceRows && !mRemovingRows && mNextRow < mRows.size() && withinBudget()) {
      const Dictionary& row = mRows.at(mNextRow);
      const QString title = RequiredText(row, QStringLiteral("Title"));
      const QString id = RequiredText(row, kID);
      const QString when = SnapshotTime(row.Value(QStringLiteral("When")));
      mTable->AddRow({QString(), title, when});
      const int added = mTable->LastAddedRowIndex();
      mTable->SetRowTagAt(added, row.ToVariant());
      // A record that is not fresh gets no check box and so cannot be restored or discarded from
      // here.
      if (row.Value(kFresh).toBool()) {
        mTable->SetCellTypeAt(added, 0, TableCellType::CheckBox);
        mTable->SetCellCheckBoxValueAt(added, 0, mCheckedIDs.contains(id));
      }
      ++mNextRow;
      ++count;
    }
    if (!mRemovingRows && mNextRow >= mRows.size()) {
      mRendering = false;
      CancelRefreshTimer();
    }
    // Applied after each slice, because a table that is still short may not reach the wanted row
    // yet. With row 50 wanted and 30 rows present it stops earlier, while mRestoreScroll keeps 50
    // for the next slice.
    mTable->SetScrollPosition(int(mRestoreScroll));
    mLastAppliedScroll = ScrollPosition();
  } catch (const std::exception& error) {
    CancelRefreshTimer();
    // Marks the list as invalid, which disables the buttons and makes the next RefreshRecords
    // build it again.
    mCatalogRevision = -1;
    mRendering = false;
    mListError = QStringLiteral("Recovery list unavailable. Close and reopen Recover.");
    const auto* own = dynamic_cast<const RuntimeException*>(&error);
    CoreBasicUI::DebugLogBRV(QStringLiteral("Text Recovery list: ") +
                             (own ? own->Message() : QString::fromLocal8Bit(error.what())));
  }
  mApplyingRows = false;
  UpdatePresentation();
}

void wndTextRecovery::CaptureViewState() {
  const int now = ScrollPosition();
  // During drawing an unchanged position only shows how far the short table could scroll, so the
  // wanted row is not overwritten with it.
  if (!mRendering || now != mLastAppliedScroll) mRestoreScroll = now;
  mLastAppliedScroll = now;
}

void wndTextRecovery::RecordCheckChanged(int row) {
  if (mApplyingRows || mRendering || mClosed || row < 0 || row >= mTable->RowCount()) return;
  const QVariant tag = mTable->RowTagAt(row);
  if (!Dictionary::IsDictionary(tag)) return;
  const Dictionary entry = tag.value<Dictionary>();
  if (!entry.Value(kFresh).toBool()) return;
  const QString id = entry.Value(kID).toString();
  if (mTable->CellCheckBoxValueAt(row, 0))
    mCheckedIDs.insert(id);
  else
    mCheckedIDs.remove(id);
  UpdateButtons();
}

// Rows come back in list order, and none while the list is being drawn or is out of date.
QList<Dictionary> wndTextRecovery::CheckedRecords() const {
  QList<Dictionary> rows;
  if (mClosed || mRendering || mService.CatalogRevision() != mCatalogRevision) return rows;
  for (const Dictionary& row : mRows)
    if (mCheckedIDs.contains(row.Value(kID).toString())) rows.append(row);
  return rows;
}

// Forgets the revision, so that the list is rebuilt once catalog updates are allowed again.
void wndTextRecovery::StopRefresh() {
  if (!mClosed) CaptureViewState();
  CancelRefreshTimer();
  mCatalogRevision = -1;
  mRendering = false;
  if (!mClosed) UpdatePresentation();
}

void wndTextRecovery::UpdateButtons() {
  const bool ready = !mRendering && mService.CatalogRevision() == mCatalogRevision && !mService.IsBusy() &&
                     mService.CatalogUpdatesAllowed();
  mRestore->setEnabled(ready && !mCheckedIDs.isEmpty());
  // Restore takes any number of ticked records, Discard exactly one.
  mDiscard->setEnabled(ready && mCheckedIDs.size() == 1);
}

void wndTextRecovery::UpdatePresentation() {
  mBusy->setVisible(mRendering || mService.IsBusy());
  // The window opens on its first row, so that the first Space ticks it.
  if (!mRendering && !mFirstRowChosen && mTable->RowCount() > 0) {
    mFirstRowChosen = true;
    // A selection that is already there is kept, and the choice is made once for each window.
    if (mTable->SelectedRowIndex() < 0) mTable->SetSelectedRowIndex(0);
  }
  mTableFocus.SetEnabled(mTable, !mRendering);
  mStatusLabel->setText(!mListError.isEmpty()
                            ? mListError
                            : mService.StatusText(mCatalogRevision < 0 ? -1 : mRows.size(), mRendering));
  UpdateButtons();
}
