/*
 * Keeps rows in a combo box, with tag and image stored as item data and an optional custom view
 * held in a vector indexed by row number. The delegate looks that view up when a row is measured
 * or painted, and falls back to the style where there is none. A selection ends in the combo box's
 * own index change, which refreshes the views and emits SelectionChanged. Opening, closing and
 * hovering share the same refresh.
 */
#include "controls/PopupMenuBRV.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

constexpr int kImageRole = Qt::UserRole + 1;

// A row is numeric when it holds a number or a text that reads as one.
bool ReadsAsNumber(const QVariant& value, double& number) {
  // Tested before the type: a null variant may still carry a number type and would read as 0.
  if (!value.isValid() || value.isNull()) return false;
  switch (value.typeId()) {
    case QMetaType::Bool:
      return false;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
      number = value.toDouble();
      return true;
    // Text counts when all of it, less the spaces around it, is a number: " 12 " gives 12, while
    // "12 kg" fails.
    case QMetaType::QString: case QMetaType::QByteArray: {
      bool ok = false;
      number = value.toString().trimmed().toDouble(&ok);
      return ok;
    }
    default:
      return false;
  }
}

bool SameValue(const QVariant& a, const QVariant& b) {
  const bool aNull = !a.isValid() || a.isNull();
  const bool bNull = !b.isValid() || b.isNull();
  if (aNull || bNull) return aNull && bNull;
  return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) == 0;
}

// Numbers are compared as numbers only when both sides are numbers: a numeric value never
// matches a tag like "abc" through the text's numeric reading of 0.
bool TagMatches(const QVariant& tag, const QVariant& value) {
  double tagNumber = 0, valueNumber = 0;
  // The text "7.0" matches the number 7 here, though their texts differ; as soon as one side is no
  // number, the texts decide.
  if (ReadsAsNumber(tag, tagNumber) && ReadsAsNumber(value, valueNumber)) return tagNumber == valueNumber;
  return SameValue(tag, value);
}

// Rows with a custom view are drawn by it; other rows as the style draws them.
class PopupRowDelegate : public QStyledItemDelegate {
 public:
  explicit PopupRowDelegate(PopupMenuBRV* popup) : QStyledItemDelegate(popup), mPopup(popup) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (const BRVPopupMenuItemView* view = ViewFor(index)) return view->RowSize(option.font);
    return QStyledItemDelegate::sizeHint(option, index);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const BRVPopupMenuItemView* view = ViewFor(index);
    if (!view) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const bool enabled = (index.flags() & Qt::ItemIsEnabled) != 0;
    const bool highlighted = (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) != 0;
    view->Paint(*painter, option.rect, option.font, option.palette, enabled, highlighted,
                index.row() == mPopup->currentIndex());
  }

 private:
  const BRVPopupMenuItemView* ViewFor(const QModelIndex& index) const {
    const auto& views = mPopup->CustomViews();
    const size_t row = static_cast<size_t>(index.row());
    return index.row() >= 0 && row < views.size() ? views[row].get() : nullptr;
  }

  PopupMenuBRV* mPopup;
};

}  // namespace

PopupMenuBRV::PopupMenuBRV(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new PopupRowDelegate(this));
  // The view emits entered for plain mouse moves only with tracking on, and the highlight depends
  // on that signal.
  view()->setMouseTracking(true);
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { Event_SelectionChanged(index); });
  connect(view(), &QAbstractItemView::entered, this,
          [this](const QModelIndex& index) { BRV_MenuWillHighlight(index.row()); });
}

void PopupMenuBRV::AddRow(const QString& text) {
  // The list shows item texts literally; an ampersand needs no escaping here.
  addItem(text);
}

void PopupMenuBRV::RemoveAllRows() {
  // Views belong to rows by number alone, so views left behind would be drawn for the rows added
  // next.
  clear();
  BRV_ClearCustomMenuViews();
}

QVariant PopupMenuBRV::RowTag(int index) const { return itemData(index, Qt::UserRole); }

void PopupMenuBRV::SetRowTag(int index, const QVariant& tag) { setItemData(index, tag, Qt::UserRole); }

NativeImagePtr PopupMenuBRV::RowImage(int index) const {
  const QVariant image = itemData(index, kImageRole);
  return image.isValid() ? image.value<NativeImagePtr>() : nullptr;
}

// Appends the row first: tag, icon and view are stored under its number, which is count() - 1 only
// after that.
void PopupMenuBRV::AddRowWithTagBRV(const QString& text, const QVariant& tag, const PictureBRVPtr& icon,
                                    const QString& secondary) {
  const QString trimmed = secondary.trimmed();
  AddRow(text);
  const int row = count() - 1;
  SetRowTag(row, tag);

  NativeImagePtr image;
  if (icon) {
    const bool retina = devicePixelRatioF() >= 1.5;
    // At a ratio of 2.0 Pic2x is taken if there is one, at 1.25 Pic; both are shown at 18 points,
    // so the row's layout does not depend on the choice.
    const PicturePtr picture = retina && icon->Pic2x ? icon->Pic2x : icon->Pic;
    if (picture) image = std::make_shared<NativeImage>(picture->ToImage(), QSizeF(kImagePoints, kImagePoints),
                                                       QString(), false);
  }
  PopMenuIconBRV(row, image);

  // Rows from plain AddRow calls do not lengthen the vector: after two of them this row is 2, and
  // the size goes from 0 to 3 with null at 0 and 1.
  if (static_cast<int>(mBRVViews.size()) <= row) mBRVViews.resize(static_cast<size_t>(row) + 1);
  if (trimmed.isEmpty()) {
    setItemData(row, QVariant(), Qt::ToolTipRole);
    mBRVViews[static_cast<size_t>(row)] = nullptr;
    return;
  }
  setItemData(row, trimmed, Qt::ToolTipRole);
  mBRVViews[static_cast<size_t>(row)] =
      std::make_shared<BRVPopupMenuItemView>(text, trimmed, image, row, std::max<double>(width(), kMinimumViewWidth));
}

// Searches for the value first; on a miss the fallback is a second value to search for or a row
// number, depending on useFallback. The first matching row wins, and a miss in both searches
// clears the selection.
void PopupMenuBRV::SetPopupSelectionBRV(const QVariant& value, bool byTag, const QVariant& fallback,
                                        bool useFallback) {
  const auto find = [this, byTag](const QVariant& wanted, bool skipNullTags) {
    for (int row = 0; row < count(); ++row) {
      if (!byTag) {
        if (QString::compare(itemText(row), wanted.toString(), Qt::CaseInsensitive) == 0) return row;
        continue;
      }
      const QVariant tag = RowTag(row);
      // Two nulls match, so without this a null value would pick the first untagged row. The
      // fallback search allows that match.
      if (skipNullTags && (!tag.isValid() || tag.isNull())) continue;
      if (TagMatches(tag, wanted)) return row;
    }
    return -1;
  };
  int row = find(value, true);
  if (row < 0 && useFallback) row = find(fallback, false);
  if (row < 0 && !useFallback) {
    // -2 stands for no selection and becomes -1; a fallback that does not convert to a number
    // gives 0, the first row.
    const int index = fallback.toInt();
    row = index == -2 ? -1 : index;
  }
  setCurrentIndex(row);
}

void PopupMenuBRV::PopMenuIconBRV(int index, const NativeImagePtr& image) {
  if (index < 0 || index >= count()) return;
  if (image) {
    // RowImage returns this resized copy, not the pointer passed in; description and template flag
    // are carried over.
    auto shown = std::make_shared<NativeImage>(image->Bitmap(), QSizeF(kImagePoints, kImagePoints),
                                               image->AccessibilityDescription(), image->IsTemplate());
    setItemData(index, QVariant::fromValue(shown), kImageRole);
    setItemIcon(index, shown->ToIcon(palette()));
  } else {
    setItemData(index, QVariant(), kImageRole);
    setItemIcon(index, QIcon());
  }
}

void PopupMenuBRV::BRV_RefreshCustomMenuViews() {
  for (const BRVPopupMenuItemViewPtr& itemView : mBRVViews)
    if (itemView) itemView->NeedsDisplay = true;
  if (view()) view()->viewport()->update();
}

void PopupMenuBRV::BRV_ClearCustomMenuViews() { mBRVViews.clear(); }

void PopupMenuBRV::BRV_MenuWillOpen() { BRV_RefreshCustomMenuViews(); }

void PopupMenuBRV::BRV_MenuDidClose() { BRV_RefreshCustomMenuViews(); }

void PopupMenuBRV::BRV_MenuWillHighlight(int index) {
  mBRVHighlightedIndex = index >= 0 && index < count() ? index : -1;
  BRV_RefreshCustomMenuViews();
}

void PopupMenuBRV::BRV_CommitSelection(int index) {
  // Handlers of SelectionChanged or activated may call back into here; the nested call returns at
  // once. Clear resets the flag on every way out, an exception included.
  if (mBRVCommitBusy || index < 0 || index >= count()) return;
  mBRVCommitBusy = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clearBusy{mBRVCommitBusy};
  setCurrentIndex(index);
  Q_EMIT activated(index);
  hidePopup();
}

void PopupMenuBRV::showPopup() {
  BRV_MenuWillOpen();
  // Rows with a secondary line need room for it: at least the view width they were made for.
  int wanted = width();
  // A box 200 wide with a view of 320 opens a list at least 320 wide. The minimum is worked out
  // anew at each opening, so it shrinks again once the views are gone.
  for (const BRVPopupMenuItemViewPtr& itemView : mBRVViews)
    if (itemView) wanted = std::max(wanted, static_cast<int>(itemView->Width));
  view()->setMinimumWidth(wanted);
  QComboBox::showPopup();
}

void PopupMenuBRV::hidePopup() {
  QComboBox::hidePopup();
  BRV_MenuDidClose();
}

void PopupMenuBRV::Event_SelectionChanged(int index) {
  // An override has to call this method, or SelectionChanged is not emitted.
  BRV_RefreshCustomMenuViews();
  Q_EMIT SelectionChanged(index);
}
