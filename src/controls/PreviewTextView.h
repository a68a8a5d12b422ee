#pragma once

#include <QPlainTextEdit>

// A read-only preview pane that is a Tab stop: it frames itself in the active selection colour
// while it has the focus, since a read-only text shows no caret to tell a keyboard user that
// the keys are there.
class PreviewTextView : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit PreviewTextView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};
