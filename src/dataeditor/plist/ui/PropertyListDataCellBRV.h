#pragma once

#include <QPointer>

#include "windows/ContainerBRV.h"

class QPushButton;
class ctnPropertyListEditorBRV;

// The value cell of a Data row: a Modify button that hands the cell to the editor that handed
// the cell out last. The cell never keeps that editor alive.
class PropertyListDataCellBRV : public ContainerBRV {
  Q_OBJECT

 public:
  static inline const QString kReuseKey = QStringLiteral("PropertyListDataCellBRV");
  // The cell lies over its whole table cell; the row's own text (the byte count) is drawn from
  // here on, past the Modify button.
  static constexpr int kValueTextLeft = 88;

  explicit PropertyListDataCellBRV(QWidget* parent = nullptr);

  QPushButton* btnModify() const { return mModify; }
  void btnModify_Pressed();
  void Configure(ctnPropertyListEditorBRV* editor);
  ctnPropertyListEditorBRV* Editor() const { return mEditor.data(); }

 private:
  QPushButton* mModify = nullptr;
  QPointer<ctnPropertyListEditorBRV> mEditor;
};
