#pragma once

#include <QLabel>
#include <QStringList>

// A label for a message of the program's own in a strip of fixed size: what does not fit is
// shortened with an ellipsis, on its one line or on the last line its height holds when it
// wraps, and never cut off at the edge. The label keeps the whole text: text() and the name a
// screen reader reads are all of it, and where part is hidden its tooltip shows all of it (a
// tooltip of its own set on the label stands instead).
class StatusLabel : public QLabel {
  Q_OBJECT
 public:
  explicit StatusLabel(QWidget* parent = nullptr) : StatusLabel(QString(), parent) {}
  StatusLabel(const QString& text, QWidget* parent);

  // The lines drawn at the label's present size and font.
  QStringList ShownLines() const;
  // Whether those lines hold the whole text.
  bool ShowsWholeText() const;
  // The tooltip a pointer resting on the label gets: its own, else the whole text where part of
  // it is hidden, else none.
  QString EffectiveToolTip() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The rectangle the text is drawn in.
  QRect TextRect() const;
  struct Shown {
    QStringList lines;
    bool whole = true;
  };
  Shown LayOut() const;
};
