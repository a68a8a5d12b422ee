#include "controls/table/DesktopTableDelegate.h"

#include <cmath>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include "controls/table/DesktopTableBRV.h"
#include "windows/FieldLength.h"

DesktopTableDelegate::DesktopTableDelegate(DesktopTableBRV* table) : QStyledItemDelegate(table), mTable(table) {}

void DesktopTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const int row = index.row();
  const int column = index.column();
  const QRect rect = option.rect;
  QStyleOptionViewItem panel = option;
  initStyleOption(&panel, index);
  panel.text.clear();
  panel.icon = QIcon();
  if (mTable->AlternatingRowColor) panel.palette.setColor(QPalette::AlternateBase, *mTable->AlternatingRowColor);
  QStyle* style = mTable->style();

  painter->save();
  painter->translate(rect.topLeft());
  painter->setClipRect(QRect(0, 0, rect.width(), rect.height()));
  Graphics g(painter, rect.width(), rect.height());
  g.FontName = mTable->FontName();
  g.FontSize = mTable->FontSize();
  g.Bold = mTable->CellBoldAt(row, column) || mTable->Bold;
  const bool selected = mTable->RowSelectedAt(row);
  // The selection is in the active colour only while the table has the focus: the keys'
  // place is seen at a glance.
  const bool focused = mTable->IsFocusedTable();
  if (selected && !focused) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
      panel.palette.setColor(group, QPalette::Highlight, mTable->UnemphasizedSelectedContentBackgroundColor());
  }
  g.DrawingColor = !selected ? mTable->TextColor()
                   : focused ? mTable->SelectedTextColor()
                             : mTable->UnemphasizedSelectedTextColor();

  bool backgroundDone = mTable->Event_PaintCellBackground(g, row, column);
  if (!backgroundDone) {
    painter->save();
    painter->translate(-rect.topLeft());
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, mTable);
    painter->restore();
  }
  if (focused && !selected && (option.state & QStyle::State_HasFocus)) {
    // The current cell of a focused table with nothing selected still shows where the keys are.
    QStyleOptionFocusRect frame;
    frame.rect = QRect(0, 0, rect.width(), rect.height());
    frame.palette = option.palette;
    // Drawn whether the focus came by key or by click (the style would draw it only for keys).
    frame.state = option.state | QStyle::State_KeyboardFocusChange;
    frame.backgroundColor = option.palette.color(QPalette::Base);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, mTable);
  }

  int x = 4 + mTable->CellAlignmentOffsetAt(row, column) + mTable->ColumnAlignmentOffsetAt(column);
  if (column == 0 && mTable->AllowExpandableRows) {
    const int indent = 16 * mTable->RowDepthAt(row);
    if (mTable->RowExpandableAt(row)) {
      // Disclosure triangle, pointing right when collapsed and down when expanded.
      QPainterPath path;
      const double cx = indent + 8;
      const double cy = rect.height() / 2.0;
      if (mTable->RowExpandedAt(row)) {
        path.moveTo(cx - 4, cy - 2);
        path.lineTo(cx + 4, cy - 2);
        path.lineTo(cx, cy + 3);
      } else {
        path.moveTo(cx - 2, cy - 4);
        path.lineTo(cx + 3, cy);
        path.lineTo(cx - 2, cy + 4);
      }
      path.closeSubpath();
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->fillPath(path, g.DrawingColor);
      painter->restore();
    }
    x += indent + 16;
  }
  if (column == 0) {
    if (PicturePtr image = mTable->RowImageAt(row)) {
      g.DrawPicture(image, x, (rect.height() - image->Height()) / 2.0);
      x += image->Width() + 4;
    }
  }
  if (mTable->CellTypeAt(row, column) == TableCellType::CheckBox) {
    QStyleOptionButton box;
    box.rect = QRect(x, (rect.height() - 16) / 2, 16, 16);
    box.state = (mTable->CellCheckBoxValueAt(row, column) ? QStyle::State_On : QStyle::State_Off) |
                (mTable->isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, mTable);
    x += 22;
  }

  const double ascent = g.TextAscent();
  const int y = static_cast<int>((rect.height() - g.TextHeight()) / 2.0 + ascent);
  if (!mTable->Event_PaintCellText(g, row, column, x, y)) {
    const QString text = mTable->CellTextAt(row, column);
    if (!text.isEmpty()) {
      const int room = std::max(1, rect.width() - x - 4);
      const Qt::Alignment alignment = mTable->ColumnAlignmentAt(column);
      if (alignment & (Qt::AlignRight | Qt::AlignHCenter)) {
        // A text narrower than the cell moves right (or to the middle); a wider one is cut as
        // a left-aligned one is.
        const int width = static_cast<int>(std::ceil(g.TextWidth(text)));
        if (width < room) x += (alignment & Qt::AlignRight) ? room - width : (room - width) / 2;
      }
      g.DrawText(text, x, y, std::max(1, rect.width() - x - 4), true);
    }
  }
  painter->restore();
}

QSize DesktopTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QFontMetrics metrics(option.font);
  return QSize(metrics.horizontalAdvance(mTable->CellTextAt(index.row(), index.column())) + 16,
               mTable->RowHeightAt(index.row()));
}

QWidget* DesktopTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
  auto* editor = new QLineEdit(parent);
  // A reader hears which column the field edits; the header's text is what a sighted user reads.
  // In a form the row is the field, and its first cell says which.
  QString name;
  if (mTable->RowsAreFields) {
    for (int c = 0; c < mTable->ColumnCount(); ++c) {
      if (!mTable->ColumnVisibleAt(c)) continue;
      if (c != index.column()) name = mTable->CellTextAt(index.row(), c);
      break;
    }
  } else if (mTable->AllowExpandableRows) {
    // In a tree every row has the column: its item says whose ("Value of port").
    const int item = mTable->TreeItemColumn();
    const QString header = mTable->ColumnHeaderAt(index.column());
    const QString row = item >= 0 && item != index.column() ? mTable->CellTextAt(index.row(), item) : QString();
    if (!header.isEmpty() && !row.isEmpty()) name = header + QStringLiteral(" of ") + row;
  }
  if (name.isEmpty()) name = mTable->ColumnHeaderAt(index.column());
  if (name.isEmpty()) name = mTable->ColumnIdentifierAt(index.column());
  editor->setAccessibleName(name);
  FieldLength::Unlimit(editor);
  editor->setFrame(false);
  editor->setFont(mTable->TableFont());
  mTable->mCellEditor = editor;
  return editor;
}

bool DesktopTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  if (index.isValid() && mTable->CellTypeAt(index.row(), index.column()) == TableCellType::CheckBox) return false;
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}
