/*
 * Builds a cell around one button and passes the cell to the editor set last through Configure. A
 * click does nothing before Configure or once that editor has been destroyed.
 */
#include "dataeditor/plist/ui/PropertyListDataCellBRV.h"

#include <QPushButton>

#include "controls/table/ConditionTableBRV.h"
#include "dataeditor/plist/ui/ctnPropertyListEditorBRV.h"

PropertyListDataCellBRV::PropertyListDataCellBRV(QWidget* parent) : ContainerBRV(parent) {
  setProperty(ConditionTableBRV::kReuseKeyProperty, kReuseKey);
  setAttribute(Qt::WA_TranslucentBackground);
  resize(90, 24);
  mModify = new QPushButton(QStringLiteral("Modify"), this);
  mModify->setGeometry(2, 2, 78, 20);
  // Keeps Enter in a dialog from pressing Modify.
  mModify->setAutoDefault(false);
  mModify->setDefault(false);
  connect(mModify, &QPushButton::clicked, this, &PropertyListDataCellBRV::btnModify_Pressed);
}

void PropertyListDataCellBRV::btnModify_Pressed() {
  if (ctnPropertyListEditorBRV* editor = mEditor.data()) editor->ModifyData(this);
}

void PropertyListDataCellBRV::Configure(ctnPropertyListEditorBRV* editor) { mEditor = editor; }
