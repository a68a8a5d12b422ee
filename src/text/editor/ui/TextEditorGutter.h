#pragma once

#include <QWidget>

class wndTextEditor;

// The line-number gutter beside the text view. It walks only the visible blocks: each line's
// number on its first visible fragment (the caret's line bold), "↳" beside wrapped fragments.
// A click selects the whole line at that height.
class TextEditorGutter : public QWidget {
  Q_OBJECT
 public:
  explicit TextEditorGutter(wndTextEditor* editor, QWidget* parent);
  // The font of the numbers; the caret's line is bold.
  QFont NumberFont(bool bold) const;
  // The width the widest number of a text of this many lines needs, in this font, with the
  // gutter's margins.
  int WidthForLines(qint64 lineCount) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  wndTextEditor* mEditor;
};
