// Cell and row painting: the order of the painting steps, separators, adornments, dark list
// colours, badges, muted cells and two-line rows.
#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

#include "controls/table/DesktopTableBRV.h"
#include "controls/table/TableCellMetadata.h"

using namespace TableCellMetadata;

namespace {

const QColor kDarkListBackground(38, 38, 40);
const QColor kDarkAlternatingRow(49, 49, 52);
const QColor kDarkGrid(66, 66, 70);
const QColor kDarkText(242, 242, 244);

}  // namespace

// ---- System colours, from the palette -------------------------------------------------------------

QColor DesktopTableBRV::SeparatorColor() const { return palette().color(QPalette::Active, QPalette::Mid); }

QColor DesktopTableBRV::SelectedContentBackgroundColor() const {
  return palette().color(QPalette::Active, QPalette::Highlight);
}

QColor DesktopTableBRV::UnemphasizedSelectedContentBackgroundColor() const {
  const QColor inactive = palette().color(QPalette::Inactive, QPalette::Highlight);
  const QColor active = SelectedContentBackgroundColor();
  if (inactive != active) return inactive;
  // A palette whose inactive selection is the active one (Fusion's) would show a table without
  // the focus as if it had it: its selection takes a third of the colour on the base instead.
  const QColor base = palette().color(QPalette::Active, QPalette::Base);
  // For each channel, a highlight of 60 on a base of 255 gives (60 + 510) / 3 = 190.
  return QColor((active.red() + 2 * base.red()) / 3, (active.green() + 2 * base.green()) / 3,
                (active.blue() + 2 * base.blue()) / 3);
}

QColor DesktopTableBRV::SecondaryLabelColor() const {
  return palette().color(QPalette::Active, QPalette::PlaceholderText);
}

QColor DesktopTableBRV::UnemphasizedSelectedTextColor() const {
  // This makes the same comparison as UnemphasizedSelectedContentBackgroundColor, so text and
  // background switch to their substitutes together.
  const QColor inactive = palette().color(QPalette::Inactive, QPalette::HighlightedText);
  // On the lightened selection above the regular text colour reads.
  return palette().color(QPalette::Inactive, QPalette::Highlight) != SelectedContentBackgroundColor() ? inactive
                                                                                                      : TextColor();
}

QColor DesktopTableBRV::TextColor() const { return palette().color(QPalette::Active, QPalette::Text); }

QColor DesktopTableBRV::SelectedTextColor() const {
  return palette().color(QPalette::Active, QPalette::HighlightedText);
}

QColor DesktopTableBRV::DisabledTextColor() const { return palette().color(QPalette::Disabled, QPalette::Text); }

QColor DesktopTableBRV::AccentThemeColor() const { return palette().color(QPalette::Active, QPalette::Highlight); }

// ---- Painting -------------------------------------------------------------------------------------

void DesktopTableBRV::DrawTextLine(Graphics& g, const QString& text, double x, double y, double width) const {
  // In a narrow cell the callers' width can be negative: 20 wide with text at 30 and a margin of 4
  // gives -14. It is raised to 1 here.
  g.DrawText(text, x, y, std::max(1.0, width), true);
}

// Paints by the first step that applies; true means the cell's text is done, false leaves it to
// the caller. The order matters, as each step hides those after it.
bool DesktopTableBRV::Event_PaintCellText(Graphics& g, int row, int column, int x, int y) {
  if (row < 0 || row >= RowCount()) return false;
  bool pictured = false;
  // The row picture comes before the owner's handler, so it is there even when the handler draws
  // the text. Source lists skip this step and go to PaintSourceListRow.
  if (!mSourceListMode) pictured = PaintRowPicture(g, row, column, x);
  if (Events.PaintCellText && Events.PaintCellText(g, row, column, x, y)) return true;
  if (mSourceListMode) return PaintSourceListRow(g, row, column, x, y);
  if (IsMarker(CellTagAt(row, column), kSeparatorMarker)) {
    if (RowSelectedAt(row))
      g.DrawingColor = IsFocusedSelection(row) ? SelectedTextColor() : TextColor();
    else
      g.DrawingColor = SeparatorColor();
    // Only the outer ends are inset, so the pieces join into one line across the row. Three
    // columns of 100 draw 6 to 100, 0 to 100 and 0 to 94.
    const double left = column == 0 ? 6 : 0;
    const double right = std::floor(column == LastColumnIndex() ? g.Width() - 6.0 : g.Width());
    g.DrawLine(left, g.Height() / 2.0, right, g.Height() / 2.0);
    return true;
  }
  if (PaintRowAdornments(g, row, column, x, y)) return true;
  // Selected rows are passed over here, because the dark background is not painted for them
  // either.
  if (mDarkListMode && !RowSelectedAt(row)) {
    g.DrawingColor = kDarkText;
    DrawTextLine(g, CellTextAt(row, column), x, y, g.Width() - x - 4);
    return true;
  }
  // With a picture in the cell the text is drawn here too, and the colour is left as the caller
  // set it.
  if (pictured) {
    DrawTextLine(g, CellTextAt(row, column), x, y, g.Width() - x - 4);
    return true;
  }
  return false;
}

bool DesktopTableBRV::PaintRowAdornments(Graphics& g, int row, int column, int x, int y) {
  const QVariant tag = CellTagAt(row, column);
  // Badges and muting exist only in a metadata Dictionary; a cell with a plain tag goes on to the
  // later steps.
  if (!IsDictionary(tag)) return false;
  const Dictionary meta = ToDictionary(tag);
  const QString badge = meta.Value(kBadgeKey).toString();
  if (!badge.isEmpty()) {
    const QColor colour = IsFocusedSelection(row) ? SelectedTextColor() : TextColor();
    // The returned limit bounds the text on the right, with a gap of 6 before it, so the badge has
    // to be drawn first. A cell with a badge returns here, and its muted mark is not looked at.
    const double limit = DrawSourceListBadge(g, badge, x + 24, g.Width() - 8, colour, RowSelectedAt(row));
    g.DrawingColor = colour;
    DrawTextLine(g, CellTextAt(row, column), x, y, std::floor(limit) - x - 6);
    return true;
  }
  if (!meta.Value(kMutedKey).toBool()) return false;
  const TableCellType type = CellTypeAt(row, column);
  // These cells show more than text, so they are left to the caller instead of being replaced by a
  // line of text.
  if (type == TableCellType::CheckBox || type == TableCellType::Container) return false;
  g.DrawingColor = RowSelectedAt(row) ? SelectedTextColor() : DisabledTextColor();
  DrawTextLine(g, CellTextAt(row, column), x, y, g.Width() - x - 4);
  return true;
}

bool DesktopTableBRV::Event_PaintCellBackground(Graphics& g, int row, int column) {
  if (Events.PaintCellBackground && Events.PaintCellBackground(g, row, column)) return true;
  if (mDarkListMode && row >= 0) {
    // Row numbers past the last row get the dark stripes as well, so the row is compared with
    // RowCount before its selection is asked for. A selected row returns false and keeps the
    // caller's background.
    if (row < RowCount() && RowSelectedAt(row)) return false;
    g.DrawingColor = HasAlternatingRowColors() && row % 2 == 1 ? kDarkAlternatingRow : kDarkListBackground;
    g.FillRectangle(0, 0, g.Width(), g.Height());
    return true;
  }
  if (!mSourceListMode) return false;
  if (row < 0 || row >= RowCount() || IsSourceListHeading(row)) return false;
  // The drop target is filled like a focused selection, even when the row is not selected or the
  // table lacks the focus.
  const bool dropTarget = row == mSourceListDropTarget;
  if (!RowSelectedAt(row) && !dropTarget) return false;
  g.DrawingColor = IsFocusedSelection(row) || dropTarget ? SelectedContentBackgroundColor()
                                                         : UnemphasizedSelectedContentBackgroundColor();
  // Both cases end 6 short of the right edge: in a cell 200 wide, left 6 gives a width of 188 and
  // left 1 gives 193, both ending at 194. A cell too small for this gets no shape but still counts
  // as painted.
  const int left = RowExpandableAt(row) ? 1 : 6;
  if (g.Width() > left + 6 && g.Height() > 2) g.FillRoundRectangle(left, 1, g.Width() - left - 6, g.Height() - 2, 8, 8);
  return true;
}

void DesktopTableBRV::Event_PaintBackground(Graphics& g) {
  // The dark fill goes first, so that what the owner's handler paints lies on top of it.
  if (mDarkListMode) {
    g.DrawingColor = kDarkListBackground;
    g.FillRectangle(0, 0, g.Width(), g.Height());
  }
  if (Events.PaintBackground) Events.PaintBackground(g);
}

void DesktopTableBRV::SetDarkListMode(bool enabled) {
  // Without this return, switching on twice would save the dark colours as the regular ones, and
  // switching off could not bring those back.
  if (enabled == mDarkListMode) return;
  mDarkListMode = enabled;
  if (enabled) {
    mRegularAlternatingColor = AlternatingRowColor;
    mRegularGridColor = GridColor;
    AlternatingRowColor = kDarkAlternatingRow;
    GridColor = kDarkGrid;
  } else {
    // The colours saved on switching on replace the present ones, so a colour assigned during dark
    // mode does not outlast it.
    AlternatingRowColor = mRegularAlternatingColor;
    GridColor = mRegularGridColor;
    mRegularAlternatingColor.reset();
    mRegularGridColor.reset();
  }
  Refresh();
}

void DesktopTableBRV::MarkSeparator(int row) {
  if (row < 0 || row >= RowCount()) return;
  SetRowHeightAt(row, 20);
  // The marker replaces each cell's whole tag, including a badge or muted mark. Painting and
  // type-to-select both test for it, the latter to skip the row.
  for (int c = 0; c <= LastColumnIndex(); ++c) SetCellTagAt(row, c, kSeparatorMarker);
  RefreshCellAt(row, -1);
}

void DesktopTableBRV::DrawPaneBorder(Graphics* g, double x, double y, double width, double height, bool bottom,
                                     bool right) {
  if (!g || width < 1 || height < 1) return;
  const double left = std::floor(x);
  const double top = std::floor(y);
  const double rightColumn = std::floor(x + width) - 1;
  const double bottomRow = std::floor(y + height) - 1;
  const QColor saved = g->DrawingColor;
  // QApplication::palette needs a running application, so plain gray is used without one.
  g->DrawingColor = qApp ? QApplication::palette().color(QPalette::Active, QPalette::Mid) : QColor(Qt::gray);
  if (bottom) g->FillRectangle(left, bottomRow, rightColumn - left + 1, 1);
  if (right) g->FillRectangle(rightColumn, top, 1, bottomRow - top + 1);
  g->DrawingColor = saved;
}

// ---- Badges, muted cells, two-line rows ------------------------------------------------------------

namespace {

// The cell's metadata Dictionary, made from a plain tag when needed: a bare row picture moves under
// its key, any other plain value is dropped.
Dictionary MarkMetadata(const QVariant& tag) {
  if (IsDictionary(tag)) return ToDictionary(tag);
  Dictionary meta;
  if (IsPictureBRV(tag)) meta.SetValue(DesktopTableBRV::kRowPictureKey, tag);
  return meta;
}

}  // namespace

void DesktopTableBRV::SetCellBadgeBRV(int row, int column, const QString& text) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return;
  Dictionary meta = MarkMetadata(CellTagAt(row, column));
  // Empty text removes the badge, but the tag stays a Dictionary, so a row picture or muted mark
  // in it is kept.
  if (!text.isEmpty())
    meta.SetValue(kBadgeKey, text);
  else
    meta.Remove(kBadgeKey);
  SetCellTagAt(row, column, meta.ToVariant());
  RefreshCellAt(row, column);
}

void DesktopTableBRV::SetCellMutedBRV(int row, int column, bool muted) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return;
  Dictionary meta = MarkMetadata(CellTagAt(row, column));
  meta.SetValue(kMutedKey, muted);
  SetCellTagAt(row, column, meta.ToVariant());
}

void DesktopTableBRV::DrawTwoLineCellBRV(Graphics& g, int row, const QString& title, const QString& subtitle,
                                         double x, double right) {
  if (row < 0 || row >= RowCount()) return;
  // The font and colour changes below must not reach the next cell, so both ways out restore this
  // state.
  const GraphicsState state = SaveState(g);
  g.FontName = QStringLiteral("System");
  g.Bold = false;
  g.FontSize = 13;
  const double titleHeight = g.TextHeight();
  const double titleAscent = g.TextAscent();
  // Each line break character becomes a space of its own, which keeps the text on one line; a
  // carriage return with a line feed leaves two spaces.
  auto oneLine = [](QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
  };
  const QString t = oneLine(title);
  const QString s = oneLine(subtitle);
  const double width = std::max(1.0, right - x);
  if (s.trimmed().isEmpty()) {
    // A title alone is centred by its own height. The ascent is added because the text is placed
    // by its baseline, not its top.
    g.DrawText(t, x, (g.Height() - titleHeight) / 2 + titleAscent, width, true);
    RestoreState(g, state);
    return;
  }
  // Text is measured in the current font size, so the size changes to 11 for the subtitle's
  // measures and back to 13 before the title is drawn.
  g.FontSize = 11;
  const double subtitleHeight = g.TextHeight();
  const double subtitleAscent = g.TextAscent();
  g.FontSize = 13;
  // Both lines are centred as one block: in a row 40 high, heights of 16 and 14 put the top at 5
  // and the subtitle's top at 21.
  const double top = (g.Height() - titleHeight - subtitleHeight) / 2;
  g.DrawText(t, x, top + titleAscent, width, true);
  g.FontSize = 11;
  // On a selected row the subtitle keeps the title's colour, which the caller chose.
  if (!RowSelectedAt(row)) g.DrawingColor = SecondaryLabelColor();
  g.DrawText(s, x, top + titleHeight + subtitleAscent, width, true);
  RestoreState(g, state);
}
