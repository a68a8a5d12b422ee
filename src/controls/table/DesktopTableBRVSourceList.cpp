// Source-list look: headings, icon rows, counts, a drop target and the shared badge drawing.
#include <algorithm>
#include <cmath>

#include "controls/table/DesktopTableBRV.h"
#include "controls/table/DesktopTableBRVKeyed.h"
#include "controls/table/TableCellMetadata.h"

using namespace TableCellMetadata;

void DesktopTableBRV::SetSourceListMode(bool enabled, bool largeIcons, bool bordered) {
  // The look is recorded just on the way in. Calling again with other options while the mode is on
  // would otherwise save the source-list look as the one to return to.
  if (enabled && !mSourceListMode) {
    Dictionary record;
    record.SetValue(QStringLiteral("header"), HasColumnHeader());
    record.SetValue(QStringLiteral("horizontal"), HasHorizontalScrollbar());
    record.SetValue(QStringLiteral("border"), HasBorder());
    record.SetValue(QStringLiteral("alternating"), HasAlternatingRowColors());
    record.SetValue(QStringLiteral("translucent"), HasTranslucentBackground);
    record.SetValue(QStringLiteral("height"), DefaultRowHeight());
    record.SetValue(QStringLiteral("font"), FontName());
    record.SetValue(QStringLiteral("fontSize"), FontSize());
    record.SetValue(QStringLiteral("widths"), ColumnWidths());
    mKeyed->SourceListPreviousAppearance = record;
  }
  mSourceListMode = enabled;
  mSourceListDropTarget = -1;
  mSourceListDropCaption.clear();
  if (enabled) {
    SetHasColumnHeader(false);
    AllowFocusRing = false;
    SetHasHorizontalScrollbar(false);
    SetHasBorder(bordered);
    SetHasAlternatingRowColors(false);
    HasTranslucentBackground = true;
    SetFontName(QStringLiteral("System"));
    SetFontSize(0);
    if (ColumnCount() == 1) SetColumnWidths(QStringLiteral("*"));
    // This has to follow the assignment of mSourceListMode, because SetLargeIcons lays out rows
    // only while the mode is on.
    SetLargeIcons(largeIcons);
  } else if (mKeyed->SourceListPreviousAppearance) {
    // The count column was hidden by SetSourceListBoxCount, so its earlier visibility is put back
    // before the column is forgotten.
    if (mBoxCountColumn > 0 && mBoxCountColumn <= LastColumnIndex()) SetColumnVisibleAt(mBoxCountColumn, mBoxCountWasVisible);
    mBoxCountColumn = 0;
    mShowsBoxCounts = false;
    const Dictionary& r = *mKeyed->SourceListPreviousAppearance;
    SetHasColumnHeader(r.Value(QStringLiteral("header")).toBool());
    SetHasHorizontalScrollbar(r.Value(QStringLiteral("horizontal")).toBool());
    SetHasBorder(r.Value(QStringLiteral("border")).toBool());
    SetHasAlternatingRowColors(r.Value(QStringLiteral("alternating")).toBool());
    HasTranslucentBackground = r.Value(QStringLiteral("translucent")).toBool();
    SetDefaultRowHeight(r.Value(QStringLiteral("height")).toInt());
    SetFontName(r.Value(QStringLiteral("font")).toString());
    SetFontSize(r.Value(QStringLiteral("fontSize")).toFloat());
    SetColumnWidths(r.Value(QStringLiteral("widths")).toString());
    // Row heights and caption offsets were set row by row in LayoutSourceListRow; restoring the
    // default height alone would not undo them.
    for (int row = 0; row <= LastRowIndex(); ++row) {
      SetRowHeightAt(row, DefaultRowHeight());
      if (ColumnCount() >= 1) SetCellAlignmentOffsetAt(row, 0, 0);
    }
    // r refers to this record, so it may go only after the last read. With it gone, switching off
    // a second time restores nothing.
    mKeyed->SourceListPreviousAppearance.reset();
  }
  Refresh();
}

void DesktopTableBRV::SetLargeIcons(bool large) {
  const int ordinary = large ? 40 : SourceListSmallRowHeight();
  // An unchanged flag is not enough to stop here: on entering the mode the flag may already match
  // while the default row height is still the ordinary table's.
  if (large == mSourceListLargeIcons && (!mSourceListMode || DefaultRowHeight() == ordinary)) return;
  mSourceListLargeIcons = large;
  if (!mSourceListMode) return;
  SetDefaultRowHeight(ordinary);
  for (int row = 0; row <= LastRowIndex(); ++row) LayoutSourceListRow(row);
  Refresh();
}

void DesktopTableBRV::LayoutSourceListRow(int row) {
  if (!mSourceListMode || row < 0 || row >= RowCount()) return;
  if (IsSourceListHeading(row)) {
    SetCellAlignmentOffsetAt(row, 0, 0);
    SetRowHeightAt(row, 28);
    return;
  }
  // The offset is made of the 12 point leading edge, the icon and the 8 point gap that
  // DrawSourceListCaption uses. A 32 point icon gives 52, a value PaintSourceListRow tests for.
  SetCellAlignmentOffsetAt(row, 0, SourceListIconSize() + 20);
  SetRowHeightAt(row, mSourceListLargeIcons ? 40 : SourceListSmallRowHeight());
}

// A heading is either a section header or a row whose column 0 tag is the marker, so replacing
// that tag makes a marked heading an ordinary row.
bool DesktopTableBRV::IsSourceListHeading(int row) const {
  if (row < 0 || row > LastRowIndex()) return false;
  if (SectionHeaderAt(row)) return true;
  return IsMarker(CellTagAt(row, 0), kScrollingHeadingMarker);
}

// Flat lists start at a fixed 12 points. With expandable rows the natural left edge is kept, so
// that nested rows stay indented, but never below 0.
int DesktopTableBRV::SourceListLeadingEdge(int naturalLeft) const {
  if (!AllowExpandableRows) return 12;
  return std::max(0, naturalLeft);
}

void DesktopTableBRV::AddSourceListHeading(const QString& caption) {
  AddRow({caption});
  const int row = LastAddedRowIndex();
  // The marker must be in place before the layout call, which would otherwise give the row the
  // height and offset of an ordinary one.
  SetCellTagAt(row, 0, kScrollingHeadingMarker);
  LayoutSourceListRow(row);
}

void DesktopTableBRV::AddSourceListRow(const QString& caption, bool sectionHeader, const QVariant& rowTag,
                                       const PictureBRVPtr& picture) {
  AddRow({caption});
  const int row = LastAddedRowIndex();
  SetRowTagAt(row, rowTag);
  SetSectionHeaderAt(row, sectionHeader);
  // The picture is stored as a bare tag without size or inset, a form RowPictureBRV accepts when
  // column 0 is the artwork column.
  SetCellTagAt(row, 0, FromPictureBRV(picture));
  if (mBoxCountColumn > 0) SetCellTooltipAt(row, 0, caption);
  LayoutSourceListRow(row);
}

// A negative row clears the target. The new target is stored before both rows are refreshed, so
// the old one is redrawn plain. The caption belonged to the old target and is dropped; set a new
// one after this call.
void DesktopTableBRV::SetDropTarget(int row) {
  if (row == mSourceListDropTarget) return;
  const int old = mSourceListDropTarget;
  mSourceListDropTarget = row;
  mSourceListDropCaption.clear();
  if (old >= 0 && old < RowCount()) RefreshCellAt(old, -1);
  if (row >= 0 && row < RowCount()) RefreshCellAt(row, -1);
}

void DesktopTableBRV::SetSourceListDropCaption(const QString& caption) {
  if (mSourceListDropTarget < 0 || mSourceListDropTarget >= RowCount()) return;
  if (caption.compare(mSourceListDropCaption, Qt::CaseInsensitive) == 0) return;
  mSourceListDropCaption = caption;
  RefreshCellAt(mSourceListDropTarget, 0);
}

void DesktopTableBRV::SetSourceListBoxCount(int column, bool show) {
  if (!mSourceListMode || column <= 0 || column > LastColumnIndex()) return;
  // Nothing to do if the same column is already in use, in the same state and still hidden; a
  // column made visible in the meantime is hidden again below.
  if (column == mBoxCountColumn && show == mShowsBoxCounts && !ColumnVisibleAt(column)) return;
  if (column != mBoxCountColumn) {
    // When the count moves to another column, the previous one gets its visibility back. The new
    // column's own state is saved before it is hidden, for the same purpose later.
    if (mBoxCountColumn > 0 && mBoxCountColumn <= LastColumnIndex()) SetColumnVisibleAt(mBoxCountColumn, mBoxCountWasVisible);
    mBoxCountWasVisible = ColumnVisibleAt(column);
    mBoxCountColumn = column;
  }
  if (ColumnVisibleAt(column)) SetColumnVisibleAt(column, false);
  // With two columns and the second hidden, the caption column takes the full width.
  if (ColumnCount() == 2 && ColumnWidthExpression(0) != QLatin1String("*"))
    SetColumnWidthExpression(0, QStringLiteral("*"));
  mShowsBoxCounts = show;
  Refresh();
}

// The count lives in the text of the hidden column, but its badge is drawn in column 0, so that is
// the cell to refresh.
void DesktopTableBRV::SetSourceListRowCount(int row, const QString& count) {
  if (mBoxCountColumn <= 0 || mBoxCountColumn > LastColumnIndex() || row < 0 || row > LastRowIndex()) return;
  if (CellTextAt(row, mBoxCountColumn).compare(count, Qt::CaseInsensitive) == 0) return;
  SetCellTextAt(row, mBoxCountColumn, count);
  if (mShowsBoxCounts) RefreshCellAt(row, 0);
}

bool DesktopTableBRV::PaintSourceListRow(Graphics& g, int row, int column, int x, int y) {
  if (column != 0) return PaintRowAdornments(g, row, column, x, y);
  // Taking the caption offset off x gives the natural left edge: with expandable rows, x 70 and
  // offset 52 yield 18. Flat lists get 12 whatever x is.
  const int leading = SourceListLeadingEdge(x - CellAlignmentOffsetAt(row, 0));
  if (IsSourceListHeading(row)) {
    const GraphicsState state = SaveState(g);
    g.FontName = QStringLiteral("System");
    g.FontSize = 11;
    g.Bold = true;
    g.DrawingColor = SecondaryLabelColor();
    // The width stays at least 1 even if the column is narrower than the leading edge and the 8
    // point margin.
    const double w = std::max(1, g.Width() - leading - 8);
    const QString text = CellTextAt(row, 0);
    const double th = g.TextHeight(text, w);
    const double top = std::floor((g.Height() - th) / 2);
    g.DrawText(text, leading, top + g.TextAscent(), w, true);
    RestoreState(g, state);
    return true;
  }
  const bool dropTarget = row == mSourceListDropTarget;
  QColor tint = AccentThemeColor();
  if (RowSelectedAt(row)) tint = IsFocusedSelection(row) ? SelectedTextColor() : UnemphasizedSelectedTextColor();
  // Comes last so that a drop target overrides the selection, and both override the accent colour.
  if (dropTarget) tint = SelectedTextColor();
  const bool highlighted = RowSelectedAt(row) || dropTarget;
  int size = SourceListIconSize();
  // A row 40 high with an offset of 52 was laid out for a 32 point icon, so the icon is drawn at
  // that size even if SourceListIconSize() gives less.
  if (size < 32 && RowHeightAt(row) == 40 && CellAlignmentOffsetAt(row, 0) == 52) size = 32;
  // The handler comes first, then a template image tinted for the row's state, then the stored row
  // picture, which keeps its own colours.
  PictureBRVPtr icon = Events.SourceListIcon ? Events.SourceListIcon(row, size, tint) : nullptr;
  if (!icon) {
    const QVariant tag = CellTagAt(row, 0);
    if (IsDictionary(tag)) {
      if (PicturePtr t = ToPicture(ToDictionary(tag).Value(kTemplateRowImageKey))) {
        if (PicturePtr tinted = PictureBRV::TintedTemplate(t, tint, size)) {
          // Representation 0 serves as the ordinary image and 1 as the one for denser screens.
          PicturePtr one = tinted->IsMultiRepresentation() ? tinted->Representation(0) : tinted;
          PicturePtr two = tinted->IsMultiRepresentation() ? tinted->Representation(1) : nullptr;
          if (one || two) icon = std::make_shared<PictureBRV>(one, two);
        }
      }
    }
  }
  if (!icon) icon = RowPictureBRV(row);
  if (icon) {
    PicturePtr bitmap = ScaleFactor() > 1 && icon->Pic2x ? icon->Pic2x : icon->Pic;
    if (bitmap && bitmap->Width() >= 1 && bitmap->Height() >= 1) {
      const double w = bitmap->Width();
      const double h = bitmap->Height();
      const double s = std::min(size / w, size / h);
      g.DrawPicture(bitmap, leading + (size - w * s) / 2, (g.Height() - h * s) / 2, w * s, h * s, 0, 0, w, h);
    }
  }
  // The caption is placed by the icon size even when no icon was found, so captions line up from
  // row to row.
  DrawSourceListCaption(g, row, leading, size, y, highlighted, tint);
  return true;
}

void DesktopTableBRV::DrawSourceListCaption(Graphics& g, int row, int leadingEdge, int iconSize, int baseline,
                                            bool highlighted, const QColor& colour) {
  const double tx = leadingEdge + iconSize + 8;
  double r = g.Width() - 12;
  QColor c = highlighted ? colour : TextColor();
  const QVariant tag = CellTagAt(row, 0);
  const bool hasMeta = IsDictionary(tag);
  const Dictionary meta = hasMeta ? ToDictionary(tag) : Dictionary();
  QString badge;
  // The count comes first, and the badge from the metadata fills in when it is empty. A drop
  // caption on the target row replaces either.
  if (mShowsBoxCounts && mBoxCountColumn <= LastColumnIndex()) badge = CellTextAt(row, mBoxCountColumn);
  if (badge.isEmpty() && hasMeta) badge = meta.Value(kBadgeKey).toString();
  if (row == mSourceListDropTarget && !mSourceListDropCaption.isEmpty()) badge = mSourceListDropCaption;
  // Muting is ignored on highlighted rows, whose text needs the colour chosen for the highlight.
  if (!highlighted && hasMeta && meta.Value(kMutedKey).toBool()) c = DisabledTextColor();
  if (!badge.isEmpty()) r = DrawSourceListBadge(g, badge, tx, r, c, highlighted);
  g.DrawingColor = c;
  // The badge has moved r to the left, so a long caption ends before it; with no room left the
  // caption is skipped.
  if (r > tx) g.DrawText(CellTextAt(row, 0), tx, baseline, r - tx, true);
}

// Returns the right edge left for the caption: 7 points before the badge, or the unchanged edge if
// there was no room to draw one.
double DesktopTableBRV::DrawSourceListBadge(Graphics& g, const QString& text, double leftLimit, double rightEdge,
                                            const QColor& colour, bool selected) {
  const GraphicsState state = SaveState(g);
  g.FontSize = 11;
  g.Bold = true;
  const double tw = g.TextWidth(text);
  // Keeps 24 points for the caption. From 36 to 188 there is room for 128; a text 20.4 wide asks
  // for 33, so the badge starts at 155 and the caption ends at 148.
  const double room = std::max(0.0, rightEdge - leftLimit - 24);
  const double wanted = std::max(22.0, std::ceil(tw) + 12);
  const double bw = std::min(room, wanted);
  // With a left limit of 36, a right edge below 82 leaves less than the minimum of 22, and no
  // badge is drawn.
  if (bw < 22) {
    RestoreState(g, state);
    return rightEdge;
  }
  const double textHeight = g.TextHeight(text, std::max(1.0, tw + 2));
  const double bh = std::max(18.0, std::ceil(textHeight) + 2);
  const double top = std::floor((g.Height() - bh) / 2);
  const double bl = rightEdge - bw;
  QColor fill = colour;
  // Transparency 205 or 228 of 255: about 20 % and 11 % opaque.
  fill.setAlpha(selected ? 255 - 205 : 255 - 228);
  g.DrawingColor = fill;
  g.FillRoundRectangle(bl, top, bw, bh, bh, bh);
  g.DrawingColor = colour;
  // A squeezed badge limits its text to 8 points less than its width, which leaves 4 on each side.
  const double tw2 = std::min(bw - 8, tw);
  g.DrawText(text, bl + (bw - tw2) / 2, top + (bh - textHeight) / 2 + g.TextAscent(), std::max(1.0, tw2 + 1), true);
  // The small bold font must not reach the caption, which is drawn next.
  RestoreState(g, state);
  return bl - 7;
}
