#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// The text editor's find bar: its field, previous and next, and Done. It searches nothing itself:
// the window reads the field and moves the selection. In the field Return finds the next match,
// Shift+Return the previous one, and Escape closes the bar.
class TextEditorFindBar : public QWidget {
  Q_OBJECT
 public:
  explicit TextEditorFindBar(QWidget* parent);
  QLineEdit* Field() const { return mField; }
  // The count shown beside the field ("3 matches"; empty for none asked), also the field's
  // description, so a screen reader tells it with the field.
  void SetMatchCount(const QString& text);
  QString MatchCount() const;

 Q_SIGNALS:
  // The field's text was typed or cut by the user.
  void Edited();
  void NextWanted();
  void PreviousWanted();
  void DoneWanted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* mField = nullptr;
  QLabel* mCount = nullptr;
};
