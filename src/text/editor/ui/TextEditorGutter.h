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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  wndTextEditor* mEditor;
};
