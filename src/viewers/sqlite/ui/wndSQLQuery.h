#pragma once

#include <QString>

#include <functional>
#include <utility>

#include "windows/WindowBRV.h"

class QPushButton;
class TextAreaUndo;

// The SQL text dialog of a database window: the editor in which one SELECT is typed, or the
// read-only viewer of a table's specification with Copy and Export. It runs nothing itself: it
// hands back the button that closed it and the final text.
class wndSQLQuery : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndSQLQuery(QWidget* parent = nullptr);

  bool CanBrowseTable = false;
  QString ChosenAction;  // "run", "browse", "export" or empty
  QString FinalValue;
  QString InitialValue;
  bool ReadOnlyMode = false;

  // Shows the dialog modally over parent and waits; left is the action, right the final text.
  static std::pair<QString, QString> Present(QWidget* parent, const QString& title, const QString& text, bool readOnly,
                                             bool canBrowse);
  // Tests answer the dialog instead of a person: called once it is filled, before it waits.
  static std::function<void(wndSQLQuery& dialog)> TestDriver;

  TextAreaUndo* txtSQL() const { return mText; }
  QPushButton* btnOK() const { return mOK; }
  QPushButton* btnCancel() const { return mCancel; }
  QPushButton* btnCopy() const { return mCopy; }
  QPushButton* btnExport() const { return mExport; }

  void btnOK_Pressed();
  void btnCancel_Pressed();
  void btnCopy_Pressed();
  void btnExport_Pressed();

 protected:
  void Opening() override;
  void Resized() override;

 private:
  void Relayout();

  TextAreaUndo* mText = nullptr;
  QPushButton* mCancel = nullptr;
  QPushButton* mOK = nullptr;
  QPushButton* mCopy = nullptr;
  QPushButton* mExport = nullptr;
};
