// Width fitting: measuring columns and sharing the visible width among them.
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

#include "controls/table/DesktopTableBRV.h"
#include "controls/table/DesktopTableBRVKeyed.h"
#include "controls/table/TableCellMetadata.h"

using namespace TableCellMetadata;

// Works out column widths in pixels and writes them back as width expressions.
// AutoFitColumnsIfUnsaved either reapplies the stored preferred widths or runs AdjustColumnWidths,
// which measures the visible resizable columns, fills mPreferredColumnWidths and passes them to
// ApplyPreferredColumnWidthsBRV to share out the available width. While widths are being written
// mSizingColumns is true, and the fitting methods return at once if entered again. Graphics state
// is saved and restored around each measured cell, so one cell's font does not affect the next.
DesktopTableBRV::GraphicsState DesktopTableBRV::SaveState(const Graphics& g) {
  return {g.FontName, g.FontSize, g.Bold, g.DrawingColor, g.Transparency};
}

void DesktopTableBRV::RestoreState(Graphics& g, const GraphicsState& s) {
  g.FontName = s.fontName;
  g.FontSize = s.fontSize;
  g.Bold = s.bold;
  g.DrawingColor = s.colour;
  g.Transparency = s.transparency;
}

// MeasuredColumnWidth sets mMeasuringItalic for each cell. Italic text is measured with a copy of
// the current font, so g itself stays unchanged.
double DesktopTableBRV::TextWidthOf(Graphics& g, const QString& text) const {
  if (!mMeasuringItalic) return g.TextWidth(text);
  QFont font = g.CurrentFont();
  font.setItalic(true);
  return QFontMetricsF(font).horizontalAdvance(text);
}

// Returns row numbers in ascending order without repeats, so the ranges gathered below may
// overlap.
std::vector<int> DesktopTableBRV::RowsToMeasure() const {
  std::vector<int> rows;
  const int count = RowCount();
  if (count <= kMeasureEveryRowLimit) {
    rows.resize(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) rows[static_cast<size_t>(r)] = r;
    return rows;
  }
  // Measuring runs on the main thread: beyond a few thousand rows, take the leading rows, the
  // rows in view and an even sample of the rest, so that a fit stays quick on huge lists.
  std::vector<char> taken(static_cast<size_t>(count), 0);
  auto take = [&](int r) {
    if (r >= 0 && r < count && !taken[static_cast<size_t>(r)]) {
      taken[static_cast<size_t>(r)] = 1;
      rows.push_back(r);
    }
  };
  for (int r = 0; r < kMeasureLeadingRows; ++r) take(r);
  const int top = rowAt(0);
  const int bottom = rowAt(std::max(0, viewport()->height() - 1));
  // rowAt gives -1 where no row lies. If the bottom edge is below the last row, the range is
  // capped at 200 rows past the top one and at the last row.
  if (top >= 0)
    for (int r = top; r <= (bottom >= 0 ? bottom : std::min(count - 1, top + 200)); ++r) take(r);
  const double step = static_cast<double>(count) / kMeasureSampledRows;
  for (int i = 0; i < kMeasureSampledRows; ++i) take(static_cast<int>(i * step));
  // The sample index is rounded down and can stop short of the end, so the last row is added by
  // itself.
  take(count - 1);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Returns the widest of the header and the measured cells, kept within the column's limits, and
// reports the lower limit through minimumWidth.
int DesktopTableBRV::MeasuredColumnWidth(int column, int& minimumWidth) {
  PicturePtr scratch = Picture::Create(1, 1);
  Graphics& g = scratch->GraphicsContext();
  g.FontName = mFontName;
  g.FontSize = mFontSize;
  g.Bold = Bold;
  const int offset = std::abs(ColumnAlignmentOffsetAt(column));
  double widest = 0;
  if (HasColumnHeader()) widest = g.TextWidth(ColumnHeaderAt(column)) + offset + 32;
  minimumWidth = std::max(1, ColumnMinWidthActual(column));
  for (int row : RowsToMeasure()) {
    const GraphicsState state = SaveState(g);
    g.Bold = CellBoldAt(row, column) ? true : Bold;
    mMeasuringItalic = CellItalicAt(row, column) ? true : Italic;
    double w = 0;
    try {
      w = CellContentWidthForSizing(g, row, column);
    } catch (...) {
      // The flag is a member and outlives this call, so it must be cleared before rethrowing or
      // later measurements would come out italic.
      mMeasuringItalic = false;
      RestoreState(g, state);
      throw;
    }
    mMeasuringItalic = false;
    RestoreState(g, state);
    widest = std::max(widest, w);
  }
  int result = std::max(minimumWidth, static_cast<int>(std::ceil(widest)));
  const int maximum = ColumnMaxWidthActual(column);
  // The minimum wins over a smaller maximum: content of 120 with minimum 80 and maximum 60 gives
  // 80. A maximum of 0 or less means no limit.
  if (maximum > 0) result = std::max(minimumWidth, std::min(result, maximum));
  return result;
}

// A cell with several lines needs the width of its longest line, not of the whole text. The
// owner's measurement competes with that width rather than adding to it.
double DesktopTableBRV::CellContentWidthForSizing(Graphics& g, int row, int column) {
  static const QRegularExpression lineEnds(QStringLiteral("\r\n|\r"));
  QString text = CellTextAt(row, column);
  text.replace(lineEnds, QStringLiteral("\n"));
  double textWidth = 0;
  if (!text.isEmpty())
    for (const QString& line : text.split(QLatin1Char('\n'))) textWidth = std::max(textWidth, TextWidthOf(g, line));
  double eventWidth = 0;
  if (Events.MeasureCellContentWidth) {
    // The callback receives g itself and may change its font or colour, so the state is put back
    // on both the normal and the throwing path.
    const GraphicsState state = SaveState(g);
    try {
      eventWidth = Events.MeasureCellContentWidth(g, row, column);
    } catch (...) {
      RestoreState(g, state);
      throw;
    }
    RestoreState(g, state);
  }
  double content = std::max(textWidth, eventWidth);
  if (mSourceListMode && mShowsBoxCounts && column == 0 && mBoxCountColumn <= LastColumnIndex()) {
    const QString count = CellTextAt(row, mBoxCountColumn);
    if (!count.isEmpty()) {
      const GraphicsState state = SaveState(g);
      g.FontSize = 11;
      g.Bold = true;
      // The count from another column is added to column 0's width. A count 15.2 wide gives 16 +
      // 12 = 28, plus 7 below; narrow counts still take 22.
      const double badge = std::max(22.0, std::ceil(g.TextWidth(count)) + 12);
      RestoreState(g, state);
      content += badge + 7;
    }
  }
  return SizingExtraWidth(row, column) + content + 16;
}

int DesktopTableBRV::SizingExtraWidth(int row, int column) {
  int extra = std::abs(CellAlignmentOffsetAt(row, column)) + std::abs(ColumnAlignmentOffsetAt(column));
  // The artwork column uses its own inset, so CellPictureSizes is not consulted for it.
  if (column == RowArtworkColumn()) {
    if (!mSourceListMode) extra += RowArtworkInset(row, column);
  } else if (mKeyed->CellPictureSizes && !mSourceListMode) {
    const int size = mKeyed->CellPictureSizes->Value(ColumnIdentifierAt(column), 0).toInt();
    if (size > 0) extra += size + 6;
  }
  if (column == 0) {
    if (PicturePtr image = RowImageAt(row)) extra += image->Width() + 4;
  }
  if (CellTypeAt(row, column) == TableCellType::CheckBox) extra += 22;
  // Indentation grows with depth, and depth 0 still takes one step: depth 2 adds 16 * 2 + 16 = 48.
  if (AllowExpandableRows && column == 0) extra += 16 * RowDepthAt(row) + 16;
  return extra;
}

int DesktopTableBRV::AvailableColumnWidth() const {
  int width = this->width() - (HasBorder() ? 2 : 0);
  const int height = this->height() - (HasBorder() ? 2 : 0) - (HasColumnHeader() ? HeaderHeight() : 0);
  // With auto-hide on, the scroller takes width only when the rows overflow: at height 300 and row
  // height 20, 15 rows fit and 16 do not.
  const bool scrollerShown =
      HasVerticalScrollbar &&
      (!AllowAutoHideScrollbars || static_cast<double>(height) < static_cast<double>(RowCount()) * mDefaultRowHeight);
  if (scrollerShown) width -= LegacyScrollerWidth();
  return std::max(0, width);
}

// Without allowShrink, current widths become the floors. fillLeadingColumn lets the first visible
// column grow even after a restored or user-adjusted layout, and fitToView takes excess width back
// from the columns.
void DesktopTableBRV::ApplyPreferredColumnWidthsBRV(bool allowShrink, bool fillLeadingColumn, bool fitToView) {
  if (mSizingColumns || ColumnCount() == 0) return;
  EnsureLeadingColumnMinimumBRV();
  std::vector<int> indexes, targets, floors;
  long long total = 0;
  // Preferred widths are matched by column index, so a list of another length is ignored and
  // current widths are used.
  const bool preferredInStep = static_cast<int>(mPreferredColumnWidths.size()) == ColumnCount();
  for (int c = 0; c < ColumnCount(); ++c) {
    if (!ColumnVisibleAt(c)) continue;
    int floorWidth = std::max(1, ColumnMinWidthActual(c));
    int target = ColumnWidthActual(c);
    if (ColumnUserResizable(c) && preferredInStep && mPreferredColumnWidths[static_cast<size_t>(c)] > 0)
      target = mPreferredColumnWidths[static_cast<size_t>(c)];
    if (!allowShrink) floorWidth = std::max(floorWidth, ColumnWidthActual(c));
    const int maximum = ColumnMaxWidthActual(c);
    if (maximum > 0) target = std::min(target, maximum);
    target = std::max(floorWidth, target);
    // A floor equal to the target leaves a fixed column nothing to give when excess is taken back.
    if (!ColumnUserResizable(c)) floorWidth = target;
    indexes.push_back(c);
    targets.push_back(target);
    floors.push_back(floorWidth);
    total += target;
  }
  if (indexes.empty()) return;
  const int available = AvailableColumnWidth();
  const int lead = indexes.front();
  if (total < available && ColumnUserResizable(lead) &&
      (fillLeadingColumn || !(mColumnLayoutRestored || mUserAdjustedColumns))) {
    // The leading column takes all spare width: with 600 available, a total of 500 and a target of
    // 120, it becomes 220, subject to its maximum.
    int grown = static_cast<int>(available - total + targets[0]);
    const int maximum = ColumnMaxWidthActual(lead);
    if (maximum > 0) grown = std::min(grown, maximum);
    targets[0] = std::max(floors[0], grown);
  }
  if (total > available && fitToView) {
    long long excess = total - available;
    // Columns give from last to first, each down to its floor. For an excess of 100, a last column
    // of 150 with floor 90 gives 60 and the one before it is asked for 40.
    for (int i = static_cast<int>(indexes.size()) - 1; i >= 0 && excess > 0; --i) {
      const long long give = std::min<long long>(excess, targets[i] - floors[i]);
      if (give <= 0) continue;
      targets[i] -= static_cast<int>(give);
      excess -= give;
    }
  }
  long long sum = 0;
  for (int t : targets) sum += t;
  if (indexes.size() > 1 || sum > available) SetHasHorizontalScrollbar(true);
  const QScopedValueRollback<bool> sizing(mSizingColumns, true);
  for (int i = static_cast<int>(indexes.size()) - 1; i >= 0; --i) {
    const QString text = QString::number(targets[i]);
    if (ColumnWidthExpression(indexes[i]) != text) SetColumnWidthExpression(indexes[i], text);
  }
}

void DesktopTableBRV::AdjustColumnWidths(bool allowShrink, bool fitToView) {
  if (ColumnCount() == 0 || mSizingColumns) return;
  EnsureLeadingColumnMinimumBRV();
  mPreferredColumnWidths.clear();
  for (int c = 0; c < ColumnCount(); ++c) {
    if (ColumnVisibleAt(c) && ColumnUserResizable(c)) {
      int floorWidth = 0;
      int measured = MeasuredColumnWidth(c, floorWidth);
      if (!allowShrink) measured = std::max(measured, ColumnWidthActual(c));
      mPreferredColumnWidths.push_back(measured);
    } else {
      // Hidden and fixed columns get an entry too, keeping the list as long as ColumnCount(),
      // which ApplyPreferredColumnWidthsBRV requires before using it.
      mPreferredColumnWidths.push_back(ColumnWidthActual(c));
    }
  }
  ApplyPreferredColumnWidthsBRV(allowShrink, true, fitToView);
  // An explicit adjustment stores the widths actually applied as the new preference. An automatic
  // fit keeps the measured ones, so columns squeezed to fit can widen again when reapplied with
  // more room.
  if (!mRestoringColumnLayout) {
    mUserAdjustedColumns = true;
    for (int c = 0; c < ColumnCount(); ++c)
      if (ColumnVisibleAt(c)) mPreferredColumnWidths[static_cast<size_t>(c)] = ColumnWidthActual(c);
  }
  if (fitToView) SetScrollPositionX(0);
  mInitialAutoFitCompleted = true;
  SaveColumnLayout();
}

void DesktopTableBRV::AutoFitColumnsIfUnsaved(bool fitToView) {
  if (ColumnCount() == 0 || mSizingColumns) return;
  // Once a layout was restored, adjusted or fitted, nothing is measured again; the known widths
  // are only shared out anew.
  if (mColumnLayoutRestored || mUserAdjustedColumns || mInitialAutoFitCompleted) {
    ApplyPreferredColumnWidthsBRV(true, false, fitToView);
    return;
  }
  // With several columns and no rows, the first fit is put off: mInitialAutoFitCompleted stays
  // false, so a later call can measure real cells.
  if (RowCount() == 0 && ColumnCount() >= 2) return;
  // Makes AdjustColumnWidths treat this as an automatic fit, leaving mUserAdjustedColumns unset.
  const QScopedValueRollback<bool> restoring(mRestoringColumnLayout, true);
  AdjustColumnWidths(true, fitToView);
}

// Gives one column what the other visible ones leave: 600 available and 450 used gives 150, within
// its limits.
void DesktopTableBRV::FillRemainingColumnWidthBRV(int column) {
  if (column < 0 || column >= ColumnCount() || mSizingColumns) return;
  EnsureLeadingColumnMinimumBRV();
  if (!ColumnVisibleAt(column) || !ColumnUserResizable(column)) return;
  int remaining = AvailableColumnWidth();
  for (int c = 0; c < ColumnCount(); ++c)
    if (c != column && ColumnVisibleAt(c)) remaining -= ColumnWidthActual(c);
  const int floorWidth = std::max(1, ColumnMinWidthActual(column));
  int target = std::max(floorWidth, remaining);
  const int maximum = ColumnMaxWidthActual(column);
  if (maximum > 0) target = std::max(floorWidth, std::min(target, maximum));
  // The column's floor can exceed the space left, as with 150 remaining and a minimum of 200, and
  // the table must then scroll sideways.
  if (remaining < target) SetHasHorizontalScrollbar(true);
  const QScopedValueRollback<bool> sizing(mSizingColumns, true);
  const QString text = QString::number(target);
  if (ColumnWidthExpression(column) != text) SetColumnWidthExpression(column, text);
}
