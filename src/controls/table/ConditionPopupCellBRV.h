#pragma once

#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QVariant>

#include "windows/ContainerBRV.h"

class ConditionTableBRV;
class QAction;
class QWheelEvent;

// The popup embedded in a field or operator cell of a ConditionTableBRV. It mirrors the choice
// menu the table's owner hands out for the cell and sends the user's pick back to the table.
// Each mirrored row carries the revision it was built under, so a pick from rows rebuilt since is
// dropped; the table itself drops picks from a cell that no longer shows that table cell.
class ConditionPopupCellBRV : public ContainerBRV {
  Q_OBJECT

 public:
  static constexpr char kPlaceholderText[] = "Choose…";

  explicit ConditionPopupCellBRV(QWidget* parent = nullptr);
  ~ConditionPopupCellBRV() override;

  QComboBox* popValue() const { return mPopValue; }

  void Configure(ConditionTableBRV* table, int row, const QString& columnIdentifier, QMenu* menu);
  void UseMenu(QMenu* menu);
  void RefreshChoices();
  // Sends the popup's row at that index to the table.
  void CommitChoice(int index);

  void popValue_SelectionChanged(int index);
  bool popValue_MouseDown(int x, int y);
  void popValue_FocusReceived();
  bool popValue_KeyDown(const QString& key);
  void Event_Closing();

  // State, for the table and tests.
  ConditionTableBRV* Owner() const;
  QString ColumnIdentifier() const { return mColumnIdentifier; }
  QVariant OriginalRowTag() const { return mOriginalRowTag; }
  qint64 Revision() const { return mRevision; }
  bool PopupOpened() const { return mPopupOpened; }
  QString Caption() const { return mCaption; }

 protected:
  void Opening() override;
  void Resized() override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Rename(const QString& name);
  void Describe(const ConditionTableBRV* table, int row);
  void ScrollTableBy(const QWheelEvent* wheel);

  QComboBox* mPopValue = nullptr;
  QPointer<ConditionTableBRV> mOwner;
  QString mColumnIdentifier;
  QVariant mOriginalRowTag;
  qint64 mRevision = 0;
  bool mConfiguring = false;
  QString mCaption;
  bool mPopupOpened = false;
  QPointer<QMenu> mPreparedMenu;
};
