#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <memory>

#include "graphics/NativeImage.h"

class QPainter;
class QPalette;

// The custom view of one popup row inside the open list: a check mark for the selected row, an
// optional 18-point icon, the title and a smaller secondary line, both cut short at the tail.
class BRVPopupMenuItemView {
 public:
  static constexpr int kMinimumWidth = 260;
  static constexpr int kIconBox = 18;

  BRVPopupMenuItemView(QString title, QString subtitle, NativeImagePtr icon, int index, double width);

  // The system font's line height, rounded up, and the secondary line's font (2 points smaller,
  // never below 10).
  static int LineHeight(const QFont& font);
  static QFont SmallFont(const QFont& font);

  // Row size for the given main font: 4 + title line + 1 + secondary line + 4 high, at least
  // 260 points wide (284 with an icon).
  QSize RowSize(const QFont& font) const;
  int TextLeft() const { return Icon ? 54 : 30; }

  // Draws the whole row. A disabled row is never highlighted.
  void Paint(QPainter& painter, const QRect& bounds, const QFont& font, const QPalette& palette, bool enabled,
             bool highlighted, bool selected) const;

  QString TitleText;
  QString SubTitleText;
  NativeImagePtr Icon;
  int ItemIndex = -1;
  double Width = 0;
  bool NeedsDisplay = false;
};
using BRVPopupMenuItemViewPtr = std::shared_ptr<BRVPopupMenuItemView>;
