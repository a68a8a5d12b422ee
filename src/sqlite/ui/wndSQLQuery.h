#pragma once

#include <QString>

#include <QLabel>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

#include "core/Dictionary.h"
#include "windows/WindowBRV.h"

class ConditionTableBRV;
class QPushButton;
class TextAreaUndo;
class wndSQLDatabase;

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

  // Record mode: the record form sheet of a database window. One row per column of the table,
  // with its storage kind in a popup and its value in an editable cell.
  void ConfigureRecord(wndSQLDatabase* owner, const QString& table, bool isNew, const QList<Dictionary>& rows);
  void PresentRecordSheet(wndSQLDatabase* owner);
  void CloseRecordForm();
  // The changes after a successful submission; nullopt until then.
  const std::optional<Dictionary>& RecordChanges() const { return mRecordChanges; }
  // The rows as the user left them, so a refused save can reopen the form with them.
  const QList<Dictionary>& RecordRows() const { return mRecordFields; }
  bool IsRecordMode() const { return mRecordMode; }
  // True when a field holds a kind or value other than the one the form opened with, the cell
  // being edited included.
  bool HasRecordChanges() const;
  // How Escape asks before it drops the form's changes (tests answer): true drops them.
  std::function<bool()> DiscardQuestion;
  void SubmitRecord();
  void StoreRecordValue(int row, const QString& text);
  QMenu* PopupMenuForCell(int row, const QString& columnIdentifier);
  void PopupMenuSelected(int row, const QString& columnIdentifier, QAction* item, const QVariant& rowTag);
  // The typed value of a kind ("text", "integer", "real", "blob", "null"); raises with the
  // message the user reads when the input cannot be stored as that kind.
  static Dictionary MakeRecordValue(const QString& kind, const QString& input);
  ConditionTableBRV* lstRecordFields() const { return mFields; }
  QLabel* lblRecordHeading() const { return mHeading; }
  // How a refused value is reported (tests record it).
  std::function<void(const QString&)> MessageShower;
  void btnCopy_Pressed();
  void btnExport_Pressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void Opening() override;
  void Resized() override;
  void Closing() override;

 private:
  void Relayout();
  void ShowRecordControls();
  void EndRecordSheet();
  void NotifyRecordOwner();
  Dictionary* RecordFieldAt(int row);

  TextAreaUndo* mText = nullptr;
  QPushButton* mCancel = nullptr;
  QPushButton* mOK = nullptr;
  QPushButton* mCopy = nullptr;
  QPushButton* mExport = nullptr;
  ConditionTableBRV* mFields = nullptr;
  QLabel* mHeading = nullptr;

  bool mRecordMode = false;
  QPointer<wndSQLDatabase> mRecordOwner;
  bool mRecordInserting = false;
  QList<Dictionary> mRecordFields;
  std::optional<Dictionary> mRecordChanges;
  int mEditingField = -1;
  bool mReportedRecordClose = false;
  bool mRecordControlsReady = false;
};
