#pragma once

#include <QStyledItemDelegate>

class DesktopTableBRV;

// Paints every cell of a DesktopTableBRV through the table's own painting handlers: background
// first, then the disclosure triangle, the check box and the row image, then the text.
class DesktopTableDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit DesktopTableDelegate(DesktopTableBRV* table);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The in-place editor: a frameless line editor in the table's font.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Check boxes are the table's to toggle; the base would toggle them a second way.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  DesktopTableBRV* mTable;
};
