// Row pictures, template row images and cell pictures: what the cells keep and how it is drawn.
#include <algorithm>
#include <cmath>

#include "controls/table/DesktopTableBRV.h"
#include "controls/table/DesktopTableBRVKeyed.h"
#include "controls/table/TableCellMetadata.h"

using namespace TableCellMetadata;

namespace {

// A request of 0 or less becomes 1 and one of 200 becomes 128, so sizes kept through this stay
// between 1 and 128.
int ClampPoints(int points) { return std::max(1, std::min(points, 128)); }

// The artwork cell's metadata to change; a plain tag there is its sort value, and is kept as one.
Dictionary ArtworkCellMeta(const DesktopTableBRV& table, int row, int column) {
  const QVariant tag = table.CellTagAt(row, column);
  Dictionary meta;
  if (IsDictionary(tag))
    meta = ToDictionary(tag);
  else if (table.ColumnUsesSortValueBRV(column))
    meta.SetValue(DesktopTableBRV::kSortValueKey, tag);
  // A plain tag in a column without sort values is not carried over: the dictionary comes back
  // empty, and the caller's write then replaces that tag.
  return meta;
}

}  // namespace

// An unmatched identifier falls back to column 0, which exists only if the table has columns;
// RowPictureBRV and the setters test ColumnCount() first for that reason.
int DesktopTableBRV::RowArtworkColumn() const {
  const int c = ColumnForIdentifier(mIconColumnIdentifier);
  return c >= 0 ? c : 0;
}

// Accepts a bare picture tag, then kRowPictureKey, then kLegacyPictureKey in a dictionary. A
// template image is not reported here, so null does not mean that the row has no artwork.
PictureBRVPtr DesktopTableBRV::RowPictureBRV(int row) const {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) return nullptr;
  const QVariant tag = CellTagAt(row, RowArtworkColumn());
  if (IsPictureBRV(tag)) return ToPictureBRV(tag);
  if (IsDictionary(tag)) {
    const Dictionary meta = ToDictionary(tag);
    if (PictureBRVPtr p = ToPictureBRV(meta.Value(kRowPictureKey))) return p;
    return ToPictureBRV(meta.Value(kLegacyPictureKey));
  }
  return nullptr;
}

void DesktopTableBRV::SetRowPictureBRV(int row, const PictureBRVPtr& picture, int points) {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) return;
  // A scrolling heading is recognised by the marker in its column 0 tag; writing picture metadata
  // over that tag would turn it into an ordinary row.
  if (mSourceListMode && IsSourceListHeading(row)) return;
  const int column = RowArtworkColumn();
  Dictionary meta = ArtworkCellMeta(*this, row, column);
  // Both kinds of artwork are removed first, because PaintRowPicture prefers a template and a
  // leftover one would hide the new picture. Other keys, such as the sort value, survive, also
  // when a null picture clears the row.
  for (const QString& key : {kLegacyPictureKey, kTemplateRowImageKey, kTemplatePointsKey, kRowPictureKey,
                             kRowPicturePointsKey, kPictureInsetKey})
    meta.Remove(key);
  if (picture) {
    // Without a given size a row 40 or more high gets 32 points, a lower one 16; the insets stored
    // below are then 38 and 22.
    if (points < 1) points = RowHeightAt(row) >= 40 ? 32 : 16;
    points = ClampPoints(points);
    meta.SetValue(kRowPictureKey, FromPictureBRV(picture));
    meta.SetValue(kRowPicturePointsKey, points);
    meta.SetValue(kPictureInsetKey, points + 6);
  }
  SetRowImageAt(row, nullptr);
  // An empty dictionary is stored as an invalid variant, so the cell counts as untagged and, in a
  // sort, as having no value.
  SetCellTagAt(row, column, meta.IsEmpty() ? QVariant() : meta.ToVariant());
  if (mSourceListMode) LayoutSourceListRow(row);
  RefreshCellAt(row, column);
}

void DesktopTableBRV::SetTemplateRowImage(int row, const PicturePtr& picture, int points) {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) return;
  if (!picture) {
    ClearTemplateRowImage(row);
    return;
  }
  // The picture's own width is the default size: one 200 wide is clamped to 128 and gets an inset
  // of 134.
  if (points < 1) points = picture->Width();
  points = ClampPoints(points);
  const int column = RowArtworkColumn();
  Dictionary meta = ArtworkCellMeta(*this, row, column);
  for (const QString& key : {kLegacyPictureKey, kRowPictureKey, kRowPicturePointsKey}) meta.Remove(key);
  meta.SetValue(kTemplateRowImageKey, FromPicture(picture));
  meta.SetValue(kTemplatePointsKey, points);
  meta.SetValue(kPictureInsetKey, points + 6);
  SetRowImageAt(row, nullptr);
  SetCellTagAt(row, column, meta.ToVariant());
  if (mSourceListMode) LayoutSourceListRow(row);
  RefreshCellAt(row, column);
}

void DesktopTableBRV::ClearTemplateRowImage(int row) {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) return;
  const int column = RowArtworkColumn();
  const QVariant tag = CellTagAt(row, column);
  if (!IsDictionary(tag)) return;
  Dictionary meta = ToDictionary(tag);
  // The inset key is shared with ordinary row pictures. Leaving here when there is no template
  // keeps a row picture from losing its inset.
  if (!meta.HasKey(kTemplateRowImageKey)) return;
  for (const QString& key : {kTemplateRowImageKey, kTemplatePointsKey, kPictureInsetKey}) meta.Remove(key);
  SetCellTagAt(row, column, meta.IsEmpty() ? QVariant() : meta.ToVariant());
  RefreshCellAt(row, column);
}

void DesktopTableBRV::SetCellPictureColumnBRV(const QString& identifier, int points) {
  if (identifier.isEmpty()) return;
  if (!mKeyed->CellPictureSizes) mKeyed->CellPictureSizes = Dictionary();
  // A size below 1 takes the column out of the set, and PaintRowPicture then no longer asks for
  // its cell pictures.
  if (points < 1)
    mKeyed->CellPictureSizes->Remove(identifier);
  else
    mKeyed->CellPictureSizes->SetValue(identifier, std::min(points, 128));
}

// Zero means that no inset is known, not that there is no artwork: a dictionary holding just a
// legacy picture also gives 0. PaintRowPicture relies on this to find forms it must store again.
int DesktopTableBRV::RowArtworkInset(int row, int column) const {
  const QVariant tag = CellTagAt(row, column);
  if (IsPictureBRV(tag)) return RowHeightAt(row) >= 40 ? 38 : 22;
  if (IsDictionary(tag)) {
    const Dictionary meta = ToDictionary(tag);
    if (meta.HasKey(kPictureInsetKey)) return meta.Value(kPictureInsetKey).toInt();
    if (meta.HasKey(kTemplateRowImageKey)) return meta.Value(kTemplatePointsKey, 16).toInt() + 6;
  }
  return 0;
}

PictureBRVPtr DesktopTableBRV::CellArtworkForDisplay(const PictureBRVPtr& picture, int, int, Graphics&) {
  return picture;
}

// Without artwork it returns false and leaves x alone. Once a picture is found, x moves past the
// inset even if the image turns out to be empty and the result is false.
bool DesktopTableBRV::PaintRowPicture(Graphics& g, int row, int column, int& x) {
  int size = 0;
  int inset = 0;
  PicturePtr templateImage;
  PictureBRVPtr picture;
  // Outside the artwork column a picture needs both a registered size and a handler that supplies
  // one. Nothing is written to the cell.
  if (column != RowArtworkColumn()) {
    if (!mKeyed->CellPictureSizes) return false;
    size = mKeyed->CellPictureSizes->Value(ColumnIdentifierAt(column), 0).toInt();
    if (size < 1) return false;
    picture = Events.CellPictureRequested ? Events.CellPictureRequested(row, column) : nullptr;
    if (!picture) return false;
    inset = size + 6;
  } else {
    const QVariant tag = CellTagAt(row, column);
    const bool hasMeta = IsDictionary(tag);
    Dictionary meta = hasMeta ? ToDictionary(tag) : Dictionary();
    templateImage = hasMeta ? ToPicture(meta.Value(kTemplateRowImageKey)) : nullptr;
    picture = RowPictureBRV(row);
    if (templateImage || picture) {
      inset = RowArtworkInset(row, column);
      // The row height gives a starting size, which stored points override, so a picture set at 24
      // points stays at 24 in a row of any height.
      size = RowHeightAt(row) >= 40 ? 32 : 16;
      if (hasMeta) {
        if (meta.HasKey(kRowPicturePointsKey))
          size = meta.Value(kRowPicturePointsKey).toInt();
        else if (meta.HasKey(kTemplatePointsKey))
          size = meta.Value(kTemplatePointsKey).toInt();
      }
      if (inset == 0) {
        // An older or partial form: store it again in full, so that fitting sees its inset.
        if (templateImage)
          SetTemplateRowImage(row, templateImage, size);
        else
          SetRowPictureBRV(row, picture, size);
        inset = RowArtworkInset(row, column);
      }
    } else {
      // The supplied picture is not stored, just its size and inset, so the handler is asked again
      // at the next paint.
      picture = Events.RowPictureRequested ? Events.RowPictureRequested(row) : nullptr;
      if (!picture) return false;
      size = RowHeightAt(row) >= 40 ? 32 : 16;
      inset = size + 6;
      QVariant current = CellTagAt(row, column);
      bool write = hasMeta;
      if (!current.isValid()) {
        meta = Dictionary();
        write = true;
      }
      // A plain tag, such as a sort value, leaves write false and is not overwritten; this paint
      // still uses the local size and inset.
      if (write) {
        meta.SetValue(kRowPicturePointsKey, size);
        meta.SetValue(kPictureInsetKey, size + 6);
        SetCellTagAt(row, column, meta.ToVariant());
      }
    }
  }
  const int x0 = x;
  x = x0 + inset;

  PicturePtr image;
  if (templateImage) {
    QColor tint;
    if (RowSelectedAt(row))
      tint = IsFocusedSelection(row) ? SelectedTextColor() : UnemphasizedSelectedTextColor();
    else if (isEnabled())
      tint = mDarkListMode ? QColor(242, 242, 244) : g.DrawingColor;
    else
      tint = DisabledTextColor();
    image = PictureBRV::TintedTemplate(templateImage, tint, size);
  } else {
    const PictureBRVPtr art = CellArtworkForDisplay(picture, row, column, g);
    if (art) {
      image = art->Pic;
      if (ScaleFactor() > 1 && art->Pic2x) image = art->Pic2x;
    }
  }
  if (!image || image->Width() < 1 || image->Height() < 1) return false;
  const double w = image->Width();
  const double h = image->Height();
  // The smaller ratio keeps the proportions inside a square of the given size. A 64 by 32 image at
  // 16 points scales by 0.25 to 16 by 8 and is centred; smaller images are enlarged.
  const double scale = std::min(size / w, size / h);
  g.DrawPicture(image, x0 + (size - w * scale) / 2, (g.Height() - h * scale) / 2, w * scale, h * scale, 0, 0, w, h);
  return true;
}
